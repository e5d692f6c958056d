/*
 * Shows one video on a black page under a bar with close, title and menu. A local file plays at
 * once, a web address is downloaded through the shared manager and then played from its local
 * copy, and anything else fails. Player signals, the download and fail() change the state, from
 * which refresh() decides whether spinner, failure text or progress is visible. Frames are kept in
 * m_frame and drawn by paintEvent(). A failure is final for the life of the page.
 */
#include "features/messages/presentation/widgets/video_player_page.h"

#include "core/observability/app_errors.h"
#include "core/design_system/halvix_text_scale.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/i18n/locale_controller.h"
#include "core/runtime/async.h"
#include "features/messages/data/attachment_download_manager.h"
#include "features/messages/presentation/widgets/media_gallery_saver.h"
#include "features/messages/presentation/widgets/media_spinner.h"
#include "l10n/keys/common.h"
#include "l10n/keys/msg.h"
#include "platform/media_player.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace {

// Fits the 44 pixel buttons plus the bar layout's margins of 6 above and below.
constexpr int kBarHeight = 56;

// The title on one line, ellipsised at the trailing end.
class ElidedTitle : public QWidget {
public:
  ElidedTitle(QString text, QWidget* parent) : QWidget(parent), m_text(std::move(text)) {
    // With the Ignored policy a long title cannot widen the bar; it takes the space left between
    // the buttons and is elided to that. The accessible name keeps the full text.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setAccessibleName(m_text);
  }
  QString text() const { return m_text; }
  QString shownText() const { return fontMetrics().elidedText(m_text, Qt::ElideRight, width()); }
  QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(m_text), fontMetrics().height()}; }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(Qt::white);
    // visualAlignment turns left into right under a right-to-left layout.
    p.drawText(rect(), int(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter)), shownText());
  }

private:
  QString m_text;
};

QToolButton* barButton(QWidget* parent, const QString& key, const QPixmap& icon) {
  auto* b = new QToolButton(parent);
  b->setObjectName(key);
  b->setFixedSize(44, 44);
  b->setIconSize(QSize(24, 24));
  b->setIcon(QIcon(icon));
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; }"));
  return b;
}

QPixmap moreIcon(qreal dpr) {
  // Allocated in device pixels but drawn in logical ones: at a ratio of 2 the pixmap is 48 by 48,
  // while the dots still sit at y 5, 12 and 19.
  QPixmap pm(QSize(24, 24) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(12, 5 + i * 7), 2.1, 2.1);
  return pm;
}

// Only an http(s) address with a host names something to fetch.
bool isWebAddress(const std::optional<QString>& url) {
  if (!url || url->trimmed().isEmpty()) return false;
  const QUrl parsed(url->trimmed(), QUrl::StrictMode);
  const QString scheme = parsed.scheme().toLower();
  return parsed.isValid() && !parsed.host().isEmpty() && (scheme == u"https" || scheme == u"http");
}

}  // namespace

VideoPlayerPage::VideoPlayerPage(std::optional<QString> file, std::optional<QString> url, QString title,
                                 std::optional<QString> localPath, std::optional<ChatMediaActions> actions,
                                 std::function<void()> close, QWidget* parent)
    : QWidget(parent),
      m_localPath(file ? std::move(localPath) : std::nullopt),
      m_fileName(title),
      m_actions(std::move(actions)),
      m_close(std::move(close)) {
  setObjectName(QStringLiteral("fullscreen-video-page"));
  const qreal dpr = devicePixelRatioF();
  m_bar = new QWidget(this);
  m_bar->setObjectName(QStringLiteral("fullscreen-video-bar"));
  auto* row = new QHBoxLayout(m_bar);
  row->setContentsMargins(4, 6, 4, 6);
  row->setSpacing(4);
  m_closeButton = barButton(m_bar, QStringLiteral("fullscreen-video-close"),
                            HalvixGlyphs::pixmap(HalvixGlyph::close, 24, Qt::white, dpr));
  auto* titleView = new ElidedTitle(title, m_bar);
  titleView->setObjectName(QStringLiteral("fullscreen-video-title"));
  QFont titleFont = titleView->font();
  HalvixTextScale::apply(titleFont, 17);
  titleFont.setWeight(QFont::Medium);
  titleView->setFont(titleFont);
  m_title = titleView;
  m_menuButton = barButton(m_bar, QStringLiteral("fullscreen-video-menu"), moreIcon(dpr));
  // A page opened from an address has no local path yet, so without actions the menu stays hidden
  // until the download is done.
  m_menuButton->setVisible(m_actions.has_value() || canSave());
  row->addWidget(m_closeButton);
  row->addWidget(m_title, 1);
  row->addWidget(m_menuButton);
  connect(m_closeButton, &QToolButton::clicked, this, [this] {
    if (m_close) m_close();
  });
  connect(m_menuButton, &QToolButton::clicked, this, &VideoPlayerPage::openMenu);

  m_spinner = new MediaSpinner(36, 3, this);
  m_spinner->setObjectName(QStringLiteral("fullscreen-video-spinner"));
  m_failure = new QLabel(this);
  m_failure->setObjectName(QStringLiteral("fullscreen-video-failed"));
  m_failure->setAlignment(Qt::AlignCenter);
  m_failure->setWordWrap(true);
  QPalette dim = m_failure->palette();
  dim.setColor(QPalette::WindowText, QColor(255, 255, 255, 179));
  m_failure->setPalette(dim);
  m_failure->hide();
  m_progress = new QLabel(this);
  m_progress->setObjectName(QStringLiteral("fullscreen-video-progress"));
  m_progress->setAlignment(Qt::AlignCenter);
  m_progress->setPalette(dim);
  m_progress->hide();
  setFocusPolicy(Qt::StrongFocus);
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);
  setAutoFillBackground(true);
  applyTexts();
  connect(&LocaleController::instance(), &LocaleController::localeChanged, this, [this] { applyTexts(); });
  // Comes last because start() can fail at once, and fail() reaches refresh(), which uses the
  // spinner and both labels.
  start(file, url);
}

VideoPlayerPage::~VideoPlayerPage() {
  // Released first, so no signal of the player reaches a half-gone page.
  if (m_player) m_player->disconnect(this);
  m_player.reset();
}

void VideoPlayerPage::start(const std::optional<QString>& file, const std::optional<QString>& url) {
  // The file wins over the address; a blank file counts as none.
  if (file && !file->trimmed().isEmpty()) {
    play(QUrl::fromLocalFile(*file));
  } else if (isWebAddress(url)) {
    fireAndForget(fetchThenPlay(*url), QStringLiteral("VideoPlayerPage.fetch"));
  } else {
    fail();
  }
}

QCoro::Task<> VideoPlayerPage::fetchThenPlay(QString url) {
  // The page can be destroyed while the download is awaited, so no member may be touched after the
  // co_await until this pointer has been checked.
  QPointer<VideoPlayerPage> self(this);
  AttachmentDownloadManager& manager = AttachmentDownloadManager::instance();
  m_fetching = true;
  connect(&manager.stateFor(url), &ChangeNotifier::changed, this, [this, url] {
    // The connection outlives the download, so later changes of the same state are ignored here.
    if (!m_fetching) return;
    const AttachmentDownloadState state = AttachmentDownloadManager::instance().stateFor(url).value();
    // A progress of 0.426 reads as 43 percent. Before the first progress the text is empty, which
    // keeps the label hidden in refresh().
    m_progress->setText(state.phase == AttachmentDownloadPhase::downloading && state.progress > 0
                            ? AppLocalizations::of(this).text(tx::msgDownloadingPercent, int(std::lround(state.progress * 100)))
                            : QString());
    refresh();
  });
  const std::optional<QString> name = m_fileName.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(m_fileName);
  // The download belongs to the manager: leaving the page lets it finish
  // for the bubble and the next opening.
  const std::optional<QString> path = co_await manager.download(url, name);
  if (!self) co_return;
  // Reset before either outcome, since both end in refresh(), which would otherwise still treat
  // the page as fetching.
  m_fetching = false;
  m_progress->clear();
  if (!path) {
    fail();
    co_return;
  }
  // The copy is on this computer now, so it can be saved too.
  m_localPath = path;
  m_menuButton->setVisible(m_actions.has_value() || canSave());
  play(QUrl::fromLocalFile(*path));
}

void VideoPlayerPage::play(const QUrl& source) {
  // An exception from making or starting the player ends in the same failure view as its failed
  // signal.
  try {
    std::unique_ptr<MediaPlayer> player = MediaPlayer::create();
    if (!player) {
      fail();
      return;
    }
    MediaPlayer* p = player.get();
    // Connected before play(), so a failure or frame that arrives early is not missed.
    connect(p, &MediaPlayer::failed, this, [this] { fail(); });
    connect(p, &MediaPlayer::stateChanged, this, [this] { refresh(); });
    connect(p, &MediaPlayer::videoFrame, this, [this](const QImage& frame) {
      m_frame = frame;
      update(body());
    });
    p->enableVideo();
    // Stored before play() is called, so a failure signalled during that call finds the player in
    // m_player and can pause it.
    m_player = std::move(player);
    m_player->play(source);
  } catch (const std::exception&) {
    fail();
    return;
  }
  refresh();
}

void VideoPlayerPage::fail() {
  // The first failure does the work; repeats, such as a failed signal followed by an exception,
  // change nothing.
  if (m_failed) return;
  m_failed = true;
  // The page keeps no half-working player: leaving and coming back starts afresh.
  if (m_player) {
    // Disconnected before pausing, so the pause cannot call back into refresh(). The player is not
    // deleted here because fail() may be running inside one of its own signals; the destructor
    // releases it.
    m_player->disconnect(this);
    try {
      m_player->pause();
    } catch (const std::exception&) {
      AppErrors::reportCaught(QStringLiteral("video_player_page.fail"));
    }
  }
  // Dropping the last frame leaves plain black behind the failure text.
  m_frame = QImage();
  refresh();
}

bool VideoPlayerPage::canSave() const { return isUsableLocalFile(m_localPath); }

void VideoPlayerPage::refresh() {
  const bool playing = !m_failed && m_player && m_player->state() == MediaPlayer::State::playing;
  m_failure->setVisible(m_failed);
  // During a download there is no player yet, so the spinner shows then as well as while the
  // player is starting.
  m_spinner->setVisible(!m_failed && !playing);
  m_progress->setVisible(m_fetching && !m_progress->text().isEmpty());
  update();
}

void VideoPlayerPage::openMenu() { fireAndForget(showMenu(), QStringLiteral("VideoPlayerPage.menu")); }

QCoro::Task<> VideoPlayerPage::showMenu() {
  // The page may close while its menu is open, so the callbacks hold this guarded pointer and
  // check it before use.
  QPointer<VideoPlayerPage> self(this);
  std::function<void()> onSave;
  if (canSave()) {
    onSave = [self] {
      // Asked again at the moment of saving, as the answer may have changed since the menu opened.
      if (!self || !self->canSave()) return;
      const bool saved = GallerySaverPlatform::saveVideoFile(*self->m_localPath, self->m_fileName);
      if (self) MediaGallerySaver::showSavedToast(self, saved);
    };
  }
  // The video viewer never offers a sticker.
  auto menu = MediaActionMenu::show(this, m_actions, std::move(onSave), {}, [self] {
    if (self && self->m_close) self->m_close();
  });
  co_await std::move(menu);
}

// The area below the bar, with its height held at 0 when the page is shorter than the bar.
QRect VideoPlayerPage::body() const { return QRect(0, kBarHeight, width(), std::max(0, height() - kBarHeight)); }

void VideoPlayerPage::resizeEvent(QResizeEvent*) {
  m_bar->setGeometry(0, 0, width(), kBarHeight);
  const QRect b = body();
  // The spinner must move before the progress label is placed, since that label hangs 12 pixels
  // below the spinner's new bottom edge.
  m_spinner->move(b.center() - QPoint(m_spinner->width() / 2, m_spinner->height() / 2));
  m_failure->setGeometry(b.adjusted(24, 0, -24, 0));
  m_progress->setGeometry(b.left() + 24, m_spinner->geometry().bottom() + 12, std::max(0, b.width() - 48), 24);
}

void VideoPlayerPage::showEvent(QShowEvent*) {
  // The keyboard once the page below has gone (its going may take the focus along).
  setFocus(Qt::OtherFocusReason);
  // A second try once pending events have run. It is skipped if the page was hidden or already has
  // the focus, and dropped if the page is destroyed first.
  QTimer::singleShot(0, this, [this] {
    if (isVisible() && !hasFocus()) setFocus(Qt::OtherFocusReason);
  });
}

void VideoPlayerPage::keyPressEvent(QKeyEvent* event) {
  // Without a close callback, Escape goes to the base class like other keys.
  if (event->key() == Qt::Key_Escape && m_close) {
    m_close();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Runs at construction and again on each locale change, so these texts follow the language while
// the page is open.
void VideoPlayerPage::applyTexts() {
  m_failure->setText(AppLocalizations::of(this).text(tx::msgUnablePlayVideo));
  m_closeButton->setAccessibleName(AppLocalizations::of(this).text(tx::commonClose));
}

void VideoPlayerPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  // Until the first frame arrives the page stays black.
  if (m_failed || m_frame.isNull()) return;
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRect b = body();
  // Fits the whole frame and centres it: 1920 by 1080 in a body of 800 by 544 becomes 800 by 450,
  // with 47 pixels of black above and below.
  const QSize shown = m_frame.size().scaled(b.size(), Qt::KeepAspectRatio);
  p.drawImage(QRect(QPoint(b.left() + (b.width() - shown.width()) / 2, b.top() + (b.height() - shown.height()) / 2), shown),
              m_frame);
}
