/*
 * Takes one video note from idle through loading to playing, with a few flags as its state. A tap
 * goes through togglePlay to ensureInit, which opens a local copy at once or requests a download
 * and waits for setInputs to bring the path. Both ways meet in openSource, and the player's loaded
 * signal starts playback through onLoaded. Failures of the player end in failInit, after which
 * taps do nothing. The child widgets follow the flags only through syncBadge, so it has to run
 * after each change of the inputs or of m_initializing.
 */
#include "features/messages/presentation/widgets/round_video_note_player.h"

#include "core/observability/app_errors.h"
#include "core/design_system/halvix_accessible.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "features/messages/presentation/widgets/media_spinner.h"
#include "l10n/keys/common.h"
#include "l10n/keys/msg.h"
#include "platform/media_player.h"

#include <QEasingCurve>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <utility>

using Phase = AttachmentDownloadPhase;

Millis RoundVideoNotePlayer::sizeChange{220};

namespace {

const QString cameraAsset = QStringLiteral("assets/icons/camera.svg");
const QString downloadAsset = QStringLiteral("assets/icons/download.svg");
const QString replyAsset = QStringLiteral("assets/icons/reply.svg");

// Missing text and text of nothing but spaces count the same, so neither is taken for a path or an
// address.
bool blank(const std::optional<QString>& text) { return !text || text->trimmed().isEmpty(); }

void drawCamera(QPainter& p, const QPointF& centre, int size, const QColor& color, bool crossed, qreal dpr) {
  p.drawPixmap(QPointF(centre.x() - size / 2.0, centre.y() - size / 2.0), HalvixGlyphs::cachedSvg(cameraAsset, size, color, dpr));
  if (!crossed) return;
  // At size 40 the slash is about 2.9 px thick and reaches 16.8 px each way; below size 28 the 2
  // px minimum applies.
  p.setPen(QPen(color, std::max(2.0, size / 14.0), Qt::SolidLine, Qt::RoundCap));
  const qreal r = size * 0.42;
  p.drawLine(QPointF(centre.x() - r, centre.y() - r), QPointF(centre.x() + r, centre.y() + r));
}

void drawPlay(QPainter& p, const QPointF& centre, qreal size, const QColor& color) {
  // A rounded triangle pointing right, its weight a little right of centre.
  const qreal h = size * 0.62, w = size * 0.54;
  QPainterPath tri;
  tri.moveTo(centre.x() - w * 0.4, centre.y() - h / 2);
  tri.lineTo(centre.x() + w * 0.6, centre.y());
  tri.lineTo(centre.x() - w * 0.4, centre.y() + h / 2);
  tri.closeSubpath();
  p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(color);
  p.drawPath(tri);
}

// The badge over a note that has nothing to play yet: download, retry, or
// the download's ring with a cancel mark.
class NoteDownloadBadge final : public QWidget {
public:
  explicit NoteDownloadBadge(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("videonote-download"));
    setCursor(Qt::PointingHandCursor);
  }
  std::function<void()> onTap;
  void set(const AttachmentDownloadState& state) {
    m_state = state;
    // The badge is 46 px wide while downloading and 36 px otherwise. A resize keeps the top left
    // corner, so the owner must centre it again, which syncBadge does by ending in layoutChildren.
    const int content = state.phase == Phase::downloading ? 30 : 20;
    setFixedSize(content + 16, content + 16);
    update();
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 138));
    p.drawEllipse(QRectF(rect()));
    const QPointF c = QRectF(rect()).center();
    if (m_state.phase == Phase::downloading) {
      const qreal stroke = 2.4;
      // A pen is centred on its path, so half the stroke is taken off each side to keep the ring
      // within 30 px.
      const QRectF ring(c.x() - 15 + stroke / 2, c.y() - 15 + stroke / 2, 30 - stroke, 30 - stroke);
      p.setPen(QPen(Qt::white, stroke, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      if (m_state.progress > 0) {
        // Qt counts arcs in sixteenths of a degree, counterclockwise from three o'clock. 90 * 16
        // is therefore twelve o'clock and a negative span runs clockwise: progress 0.25 gives
        // -1440, a quarter turn.
        p.drawArc(ring, 90 * 16, -int(std::clamp(m_state.progress, 0.0, 1.0) * 360 * 16));
      } else {
        // With no progress to show, a 100 degree arc turns clockwise once a second; 250 ms into a
        // second, start is 90. The angle comes from the clock, so uneven repaints don't change the
        // speed. The repaints themselves come from the player's m_ringFrames timer.
        const int start = int((Clock::instance().monotonicMs() % 1000) * 360 / 1000);
        p.drawArc(ring, -start * 16, 100 * 16);
      }
      p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(c + QPointF(-4.5, -4.5), c + QPointF(4.5, 4.5));
      p.drawLine(c + QPointF(4.5, -4.5), c + QPointF(-4.5, 4.5));
    } else if (m_state.phase == Phase::failed) {
      // A refresh arrow: most of a circle and its head.
      p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(Qt::NoBrush);
      const QRectF arc(c.x() - 7, c.y() - 7, 14, 14);
      p.drawArc(arc, 60 * 16, 280 * 16);
      // The arc runs from 60 to 340 degrees and the arrow head sits at its 60 degree end, about
      // (3.5, -6.1) from the centre. The sine is subtracted because y grows downwards.
      const QPointF tip(c.x() + 7 * std::cos(std::numbers::pi / 3), c.y() - 7 * std::sin(std::numbers::pi / 3));
      p.drawLine(tip, tip + QPointF(-4.5, -0.5));
      p.drawLine(tip, tip + QPointF(0.5, 4.5));
    } else {
      p.drawPixmap(QPointF(c.x() - 10, c.y() - 10), HalvixGlyphs::cachedSvg(downloadAsset, 20, Qt::white, devicePixelRatioF()));
    }
  }
  // An accepted press stays with the badge, which then also gets the release, and does not travel
  // on to the player underneath.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    event->accept();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) onTap();
  }

private:
  AttachmentDownloadState m_state;
};

}  // namespace

int RoundVideoNotePlayer::sideFor(int shorterScreenSide) {
  // A shorter side of 360 gives 216, and 1080 gives 648, cut to 260. Even 0, used when there is no
  // screen, gives 150, so the result can't be mistaken for the 0 that marks an unset m_target.
  return std::clamp(int(std::lround(0.6 * shorterScreenSide)), 150, 260);
}

RoundVideoNotePlayer::RoundVideoNotePlayer(Inputs inputs, QWidget* parent) : QWidget(parent), m_inputs(std::move(inputs)) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  // Both children must exist before setScreenShorterSide and syncBadge run below: each reaches
  // layoutChildren, which uses them without a null check.
  m_spinner = new MediaSpinner(30, 2.4, this);
  m_spinner->setObjectName(QStringLiteral("videonote-spinner"));
  m_spinner->hide();
  auto* badge = new NoteDownloadBadge(this);
  badge->onTap = [this] {
    // The inputs are read at the time of the tap, so the latest setInputs decides. Every phase
    // except downloading leads to onDownload, which is what makes the failed badge a retry.
    const Phase phase = m_inputs.downloadState.phase;
    if (phase == Phase::downloading) {
      if (m_inputs.onCancelDownload) m_inputs.onCancelDownload();
    } else if (m_inputs.onDownload) {
      m_inputs.onDownload();
    }
  };
  m_download = badge;
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Only a first size, taken from the primary screen; showEvent replaces it with that of the
  // screen the widget is really on.
  setScreenShorterSide(screen ? std::min(screen->size().width(), screen->size().height()) : 0);
  syncBadge();
}

RoundVideoNotePlayer::~RoundVideoNotePlayer() {
  // Signals are cut first, so nothing the player emits while it is destroyed reaches a widget that
  // is itself being torn down.
  if (m_player) m_player->disconnect(this);
  m_player.reset();
}

QSize RoundVideoNotePlayer::sizeHint() const {
  const int s = int(std::ceil(m_side));
  return {s, s};
}

bool RoundVideoNotePlayer::hasSource() const { return !blank(m_inputs.localPath) || !blank(m_inputs.remoteUrl); }

bool RoundVideoNotePlayer::isPlaying() const {
  return m_loaded && m_player && m_player->state() == MediaPlayer::State::playing;
}

void RoundVideoNotePlayer::setInputs(Inputs inputs) {
  m_inputs = std::move(inputs);
  bool fetched = false;
  if (m_fetching) {
    const Phase phase = m_inputs.downloadState.phase;
    // A path alone does not end the wait; the file has to be there. m_initializing stays true in
    // this branch, because onLoaded does nothing without it.
    if (!blank(m_inputs.localPath) && QFileInfo::exists(*m_inputs.localPath)) {
      m_fetching = false;
      m_source = QUrl::fromLocalFile(*m_inputs.localPath);
      fetched = true;
    } else if (phase == Phase::downloading) {
      // Inputs may still say idle just after the request. Once downloading has been seen, a later
      // idle means the download ended, not that it has yet to begin.
      m_fetchStarted = true;
    } else if (phase == Phase::failed || (phase == Phase::idle && m_fetchStarted)) {
      // The download ended without a copy (failed or cancelled): back to
      // the play badge, and the next tap tries again.
      m_fetching = false;
      m_initializing = false;
    }
  }
  syncBadge();
  update();
  // Comes last because opening can fail on the spot, and failInit then updates the badge once more
  // from the final flags.
  if (fetched) openSource();
}

void RoundVideoNotePlayer::setScreenShorterSide(int pixels) {
  const int target = sideFor(pixels);
  if (target == m_target) return;
  const bool first = m_target == 0;
  m_target = target;
  if (first || sizeChange.count() <= 0) {
    m_side = target;
    m_sizeFrames.cancel();
    sizeFrame();
    return;
  }
  // A move starts from the side as it stands, so a change halfway through another does not jump. A
  // timer already running is kept and picks up the new start, time and target.
  m_sideFrom = m_side;
  m_sideStartedAt = Clock::instance().monotonicMs();
  if (!m_sizeFrames.isActive()) m_sizeFrames = Clock::instance().startTimer(Millis(16), true, this, [this] { sizeFrame(); });
}

void RoundVideoNotePlayer::sizeFrame() {
  if (m_side != m_target) {
    // Moving from 260 to 216, 110 of 220 ms is eased to 0.875, so the side is 260 - 44 * 0.875 =
    // 221.5 and the widget 222 px. The minimum of 1 prevents a division by zero if sizeChange
    // becomes 0 during a move.
    const double done =
        std::clamp(double(Clock::instance().monotonicMs() - m_sideStartedAt) / double(std::max<qint64>(1, sizeChange.count())), 0.0, 1.0);
    m_side = m_sideFrom + (m_target - m_sideFrom) * QEasingCurve(QEasingCurve::OutCubic).valueForProgress(done);
    // The timer stops on exact equality, which rounding in the line above could miss.
    if (done >= 1) m_side = m_target;
  }
  if (m_side == m_target) m_sizeFrames.cancel();
  const int s = int(std::ceil(m_side));
  setFixedSize(s, s);
  updateGeometry();
  layoutChildren();
  update();
}

void RoundVideoNotePlayer::followScreen() {
  if (const QScreen* s = screen()) setScreenShorterSide(std::min(s->size().width(), s->size().height()));
}

void RoundVideoNotePlayer::showEvent(QShowEvent*) {
  followScreen();
  // The widget can be shown many times; the unique connection keeps one link per screen.
  if (const QScreen* s = screen())
    connect(s, &QScreen::geometryChanged, this, &RoundVideoNotePlayer::followScreen, Qt::UniqueConnection);
}

void RoundVideoNotePlayer::resizeEvent(QResizeEvent*) { layoutChildren(); }

QRectF RoundVideoNotePlayer::circle() const {
  const QRectF box(QPointF(0, 0), QSizeF(m_side, m_side));
  // Inside the box a circle 6 px smaller, so its shadow has room.
  return hasSource() ? box.adjusted(3, 3, -3, -3) : box;
}

void RoundVideoNotePlayer::layoutChildren() {
  const QPoint c = circle().center().toPoint();
  m_spinner->move(c - QPoint(m_spinner->width() / 2, m_spinner->height() / 2));
  m_download->move(c - QPoint(m_download->width() / 2, m_download->height() / 2));
}

void RoundVideoNotePlayer::syncBadge() {
  setObjectName(hasSource() ? QStringLiteral("videonote-inline-player") : QStringLiteral("videonote-frame"));
  setCursor(hasSource() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (hasSource()) HalvixAccessibility::pressedByClick(this);
  const bool badge = !hasSource() && m_inputs.canDownload && !m_inputs.isUploading;
  // The cast holds because the constructor stores a NoteDownloadBadge here and nothing replaces
  // it.
  static_cast<NoteDownloadBadge*>(m_download)->set(m_inputs.downloadState);
  m_download->setVisible(badge);
  // Only the turning arc needs a timer. Known progress is repainted by set() as new inputs arrive.
  const bool spinning = badge && m_inputs.downloadState.phase == Phase::downloading && m_inputs.downloadState.progress <= 0;
  if (spinning && !m_ringFrames.isActive())
    m_ringFrames = Clock::instance().startTimer(Millis(33), true, this, [this] { m_download->update(); });
  else if (!spinning)
    m_ringFrames.cancel();
  m_spinner->setVisible(hasSource() && m_initializing);
  layoutChildren();
}

void RoundVideoNotePlayer::tap() {
  if (!hasSource() || m_failed) return;
  togglePlay();
}

void RoundVideoNotePlayer::ensureInit() {
  if (m_loaded || m_initializing || !hasSource()) return;
  // Set before any work, so further taps during a fetch or load return at the check above.
  m_initializing = true;
  syncBadge();
  update();
  if (!blank(m_inputs.localPath) && QFileInfo::exists(*m_inputs.localPath)) {
    m_source = QUrl::fromLocalFile(*m_inputs.localPath);
  } else if (!blank(m_inputs.remoteUrl)) {
    // The note is fetched through the shared download (its address checks,
    // size cap and pinned connection) and plays from the copy, which the
    // bubble hands over with its next inputs.
    m_fetching = true;
    // A download already running is joined instead of requested again, and counts as seen, so a
    // following idle is read as its end.
    m_fetchStarted = m_inputs.downloadState.phase == Phase::downloading;
    if (!m_fetchStarted && m_inputs.onDownload) m_inputs.onDownload();
    return;
  } else {
    // Reached when the local path is set but its file is gone and there is no remote address.
    failInit();
    return;
  }
  openSource();
}

void RoundVideoNotePlayer::openSource() {
  try {
    m_player = MediaPlayer::create();
    if (!m_player) {
      failInit();
      return;
    }
    MediaPlayer* p = m_player.get();
    // The handlers are connected before load(), so a signal sent from within that call is not
    // missed.
    connect(p, &MediaPlayer::failed, this, [this] { failInit(); });
    connect(p, &MediaPlayer::videoFrame, this, [this](const QImage& frame) {
      m_frame = frame;
      update();
    });
    // Loaded without sound; the first play turns the sound on.
    p->setVolume(0);
    p->enableVideo();
    connect(p, &MediaPlayer::loaded, this, [this] { onLoaded(); }, Qt::SingleShotConnection);
    p->load(m_source);
  } catch (const std::exception&) {
    failInit();
  }
}

void RoundVideoNotePlayer::onLoaded() {
  if (!m_initializing || !m_player) return;
  connect(m_player.get(), &MediaPlayer::stateChanged, this, [this] { update(); });
  connect(m_player.get(), &MediaPlayer::positionChanged, this, [this] { update(); });
  // Must be true before togglePlay below, which would otherwise turn back to ensureInit. That call
  // completes the tap that began the loading.
  m_loaded = true;
  m_initializing = false;
  syncBadge();
  update();
  togglePlay();
}

void RoundVideoNotePlayer::failInit() {
  releasePlayer();
  m_loaded = false;
  m_failed = true;
  m_initializing = false;
  m_frame = QImage();
  syncBadge();
  update();
}

void RoundVideoNotePlayer::releasePlayer() {
  if (!m_player) return;
  // m_player is empty when this method returns, while the object lives on until the event loop
  // deletes it. Disconnecting keeps its remaining signals away from this widget.
  m_player->disconnect(this);
  // Deleted later: a failure may be told from inside the player's own call.
  m_player.release()->deleteLater();
}

void RoundVideoNotePlayer::togglePlay() {
  if (!m_loaded) {
    ensureInit();
    return;
  }
  if (isPlaying()) {
    try {
      m_player->pause();
    } catch (const std::exception&) {
      AppErrors::reportCaught(QStringLiteral("round_video_note_player.toggle_play"));
    }
  } else {
    try {
      // Only the first play raises the volume from the 0 set in openSource.
      if (m_muted) {
        m_muted = false;
        m_player->setVolume(1);
      }
      const Millis length = m_player->duration();
      // A note that has reached its end starts over: position 8000 of 8000 ms seeks to 0. A length
      // of 0 gives no end to compare with and is skipped.
      if (length.count() > 0 && m_player->position() >= length) m_player->seek(Millis(0));
      m_player->play(m_source);
    } catch (const std::exception&) {
      // The error is reported but the note stays loaded, so the next tap can try again.
      AppErrors::reportCaught(QStringLiteral("round_video_note_player.toggle_play"));
    }
  }
  update();
}

void RoundVideoNotePlayer::openMenu() { fireAndForget(showNoteMenu(), QStringLiteral("RoundVideoNotePlayer.menu")); }

QCoro::Task<> RoundVideoNotePlayer::showNoteMenu() {
  const std::optional<ChatMediaActions>& actions = m_inputs.mediaActions;
  const bool reply = actions && actions->onReply;
  const bool remove = actions && actions->onDelete;
  // Checked before the pause, so a long press with nothing to offer leaves playback running.
  if (!m_inputs.onSave && !reply && !remove) co_return;
  if (isPlaying()) {
    try {
      m_player->pause();
    } catch (const std::exception&) {
      AppErrors::reportCaught(QStringLiteral("round_video_note_player.show_note_menu"));
    }
  }
  const AppLocalizations& t = AppLocalizations::of(this);
  // The coroutine keeps its own copies of the callbacks. After the co_await neither m_inputs nor
  // this widget is touched, since the inputs may have changed and the widget may be gone by then.
  QList<MediaActionMenu::Entry> entries;
  if (m_inputs.onSave)
    entries.append({"videonote-menu-save", t.text(tx::msgSaveVideo), downloadAsset, false, false, m_inputs.onSave});
  if (reply) entries.append({"videonote-menu-reply", t.text(tx::msgActionReply), replyAsset, false, false, actions->onReply});
  if (remove) entries.append({"videonote-menu-delete", t.text(tx::commonDelete), QString(), false, true, actions->onDelete});
  QPointer<RoundVideoNotePlayer> self(this);
  // Named before the await: g++ 12 mishandles temporaries inside co_await.
  HalvixBottomSheet::ContentBuilder build = [self, entries](const HalvixOverlayPresenter::Close& close) {
    return MediaActionMenu::buildContent(self, entries, [close](int index) { close(QVariant(index)); });
  };
  auto sheet = HalvixBottomSheet::show<QVariant>(this, std::move(build), QString());
  const std::optional<QVariant> chosen = co_await std::move(sheet);
  if (!chosen) co_return;
  const int index = chosen->toInt();
  // The actions belong to the message, not to this view: they run even if
  // the bubble was rebuilt meanwhile.
  if (index >= 0 && index < entries.size() && entries[index].run) entries[index].run();
}

void RoundVideoNotePlayer::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !hasSource()) {
    QWidget::mousePressEvent(event);
    return;
  }
  event->accept();
  m_pressed = true;
  m_longPressed = false;
  // Fires once if the button is still held after 500 ms; an earlier release cancels it.
  m_pressTimer = Clock::instance().startTimer(longPress, false, this, [this] {
    if (!m_pressed) return;
    m_longPressed = true;
    openMenu();
  });
}

void RoundVideoNotePlayer::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !m_pressed) return;
  event->accept();
  m_pressed = false;
  m_pressTimer.cancel();
  // The release that ends a long press must not also toggle playback, and sliding off the widget
  // before letting go cancels the tap.
  if (!m_longPressed && rect().contains(event->position().toPoint())) tap();
}

void RoundVideoNotePlayer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF round = circle();
  const qreal dpr = devicePixelRatioF();
  if (hasSource()) {
    // A soft shadow, 3 px down.
    for (int i = 4; i > 0; --i) {
      // Four overlapping discs, larger than the circle by 2.4 down to 0.6 px with alpha 10, 12, 17
      // and 25, make the shadow darker towards the circle.
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0, 0, 0, 51 / (i + 1)));
      p.drawEllipse(round.adjusted(-i * 0.6, -i * 0.6 + 3, i * 0.6, i * 0.6 + 3));
    }
  }
  QPainterPath clip;
  clip.addEllipse(round);
  // The clip serves the dark disc and the picture only; restore() lifts it before the rim and the
  // progress arc are drawn.
  p.save();
  p.setClipPath(clip);
  p.fillRect(round, QColor(0, 0, 0, 222));
  const QPointF c = round.center();
  if (m_loaded && !m_frame.isNull()) {
    // The picture covers the circle.
    const QSizeF shown = QSizeF(m_frame.size()).scaled(round.size(), Qt::KeepAspectRatioByExpanding);
    // In a 254 px circle a 1280 x 720 frame becomes about 452 x 254, centred, and the clip cuts
    // off the sides.
    p.drawImage(QRectF(QPointF(c.x() - shown.width() / 2, c.y() - shown.height() / 2), shown), m_frame);
  } else if (!hasSource() || m_failed) {
    drawCamera(p, c, 40, QColor(255, 255, 255, 97), true, dpr);
  } else {
    drawCamera(p, c, 44, QColor(255, 255, 255, 61), false, dpr);
  }
  p.restore();
  p.setPen(QPen(QColor(255, 255, 255, 71), 2));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(round.adjusted(1, 1, -1, -1));
  // While loading, the spinner child occupies the centre, so no play mark is drawn there.
  if (!hasSource() || m_failed || m_initializing) return;
  if (m_loaded && m_player) {
    // Playback progress along the rim.
    const Millis length = m_player->duration();
    if (length.count() > 0) {
      const double done = std::clamp(double(m_player->position().count()) / double(length.count()), 0.0, 1.0);
      p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
      // Clockwise from the top: 2000 of 8000 ms gives -1440, a quarter of the rim.
      p.drawArc(round.adjusted(1.5, 1.5, -1.5, -1.5), 90 * 16, -int(done * 360 * 16));
    }
  }
  if (isPlaying()) return;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 115));
  p.drawEllipse(c, 25, 25);
  // At size 30 the triangle's centroid lies about 1.1 px left of the given point; the 1.5 px shift
  // brings it just right of the centre.
  drawPlay(p, c + QPointF(1.5, 0), 30, Qt::white);
}
