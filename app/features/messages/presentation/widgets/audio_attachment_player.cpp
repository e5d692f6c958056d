/*
 * Plays one audio attachment from a local copy, fetching that copy first when none exists. Signals
 * from the media player update the cached playing flag, position and length, and each handler ends
 * in refresh(), which redraws the row from those fields. A tap enters toggle(), which pauses,
 * plays, stops waiting or starts the fetchAndPlay() coroutine. The download state for the
 * attachment's address is shared with the download manager, so a copy fetched elsewhere becomes
 * playable here and its changes redraw this row too.
 */
#include "features/messages/presentation/widgets/audio_attachment_player.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/runtime/async.h"
#include "features/messages/data/attachment_download_manager.h"
#include "features/messages/presentation/widgets/chat_media_sources.h"
#include "l10n/keys/msg.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

// A thin painted bar that holds a fraction and two colours. It has no link to the player;
// refresh() pushes new values in through set().
class AudioProgressBar : public QWidget {
public:
  explicit AudioProgressBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("audio-player-progress"));
    setFixedHeight(3);
  }
  void set(double value, QColor fore, QColor back) {
    // Clamped because the reported position can run past the reported length; a ratio of 1.02
    // draws as a full bar rather than beyond it.
    m_value = std::clamp(value, 0.0, 1.0);
    m_fore = fore;
    m_back = back;
    update();
  }
  double value() const { return m_value; }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(rect(), 4, 4);
    // The clip rounds the track and the filled part together, so the fill needs no shape of its
    // own when it is very short.
    p.setClipPath(track);
    QColor back = m_back;
    // Scales the alpha the colour already has instead of replacing it: the muted white of an own
    // message, 178 of 255 or about 0.70, becomes about 0.21.
    back.setAlphaF(back.alphaF() * 0.3);
    p.fillRect(rect(), back);
    p.fillRect(QRectF(0, 0, width() * m_value, height()), m_fore);
  }

private:
  double m_value = 0.0;
  QColor m_fore, m_back;
};

AudioAttachmentPlayer::AudioAttachmentPlayer(ChatAttachment attachment, bool isMine, QWidget* parent)
    : QWidget(parent), m_attachment(std::move(attachment)), m_isMine(isMine), m_player(MediaPlayer::create()) {
  setObjectName(QStringLiteral("audio-attachment-player"));
  setMaximumWidth(240);
  m_button = new QToolButton(this);
  m_button->setObjectName(QStringLiteral("audio-player-toggle"));
  m_button->setAutoRaise(true);
  m_button->setFixedSize(34, 34);
  m_button->setIconSize(QSize(34, 34));
  // The round icon is the whole button: no square frame under the pointer.
  m_button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
  m_button->setCursor(Qt::PointingHandCursor);
  m_name = new QLabel(this);
  m_name->setObjectName(QStringLiteral("audio-player-name"));
  m_name->setTextFormat(Qt::PlainText);
  m_time = new QLabel(this);
  m_time->setObjectName(QStringLiteral("audio-player-time"));
  m_time->setTextFormat(Qt::PlainText);
  m_bar = new AudioProgressBar(this);
  QFont nameFont = m_name->font();
  nameFont.setPointSizeF(12);
  nameFont.setWeight(QFont::Medium);
  m_name->setFont(nameFont);
  QFont timeFont = m_time->font();
  timeFont.setPointSizeF(10);
  m_time->setFont(timeFont);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(m_button);
  auto* column = new QVBoxLayout;
  column->setSpacing(0);
  column->addWidget(m_name);
  column->addSpacing(4);
  column->addWidget(m_bar);
  column->addSpacing(2);
  column->addWidget(m_time);
  row->addLayout(column, 1);

  connect(m_button, &QToolButton::clicked, this, &AudioAttachmentPlayer::toggle);
  // The flag follows what the player reports, not what a tap asked for, so the icon changes when
  // playback really starts or stops.
  connect(m_player.get(), &MediaPlayer::stateChanged, this, [this] {
    m_playing = m_player->state() == MediaPlayer::State::playing;
    refresh();
  });
  connect(m_player.get(), &MediaPlayer::positionChanged, this, [this] {
    m_position = m_player->position();
    refresh();
  });
  connect(m_player.get(), &MediaPlayer::durationChanged, this, [this] {
    // A length of zero or less is ignored, which keeps the length that came with the attachment
    // until the player knows a real one.
    if (m_player->duration().count() > 0) m_duration = m_player->duration();
    refresh();
  });
  connect(m_player.get(), &MediaPlayer::finished, this, [this] {
    m_playing = false;
    // Back to the start, so the bar empties and the time reads 00:00 while the button offers to
    // play again.
    m_position = Millis(0);
    refresh();
  });
  connect(m_player.get(), &MediaPlayer::failed, this, [this] {
    // A clip the player cannot open leaves the button ready for another try.
    m_playing = false;
    refresh();
  });
  if (!m_attachment.url.trimmed().isEmpty()) {
    // The copy the bubble or a save fetched plays too; the download line follows it.
    m_state = &AttachmentDownloadManager::instance().stateFor(m_attachment.url);
    connect(m_state.data(), &ChangeNotifier::changed, this, [this] { refresh(); });
  }
  // Gives the row a total before the player has opened anything: 65,000 ms shows as "00:00 /
  // 01:05".
  if (m_attachment.durationMs && *m_attachment.durationMs > 0) m_duration = Millis(*m_attachment.durationMs);
  HalvixContext::onThemeChanged(this, [this] { refresh(); });
  // Has to come after the widgets are built, since refresh() writes to the button, both labels and
  // the bar without null checks.
  refresh();
}

AudioAttachmentPlayer::~AudioAttachmentPlayer() = default;

// Cuts to whole seconds instead of rounding, so 59,999 ms is "00:59", and treats a negative length
// as zero.
QString AudioAttachmentPlayer::formatTime(Millis duration) {
  const qint64 seconds = std::max<qint64>(0, duration.count() / 1000);
  return QStringLiteral("%1:%2")
      .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString AudioAttachmentPlayer::timeText() const {
  const QString total = m_duration.count() > 0 ? formatTime(m_duration) : QStringLiteral("--:--");
  return formatTime(m_position) + QStringLiteral(" / ") + total;
}

// The attachment's own file wins over a downloaded one. The answer is worked out anew on each
// call, so a download that finishes later is picked up without being stored here.
std::optional<QString> AudioAttachmentPlayer::localCopy() const {
  if (ChatMediaSources::isLocalFile(m_attachment.localPath)) return m_attachment.localPath;
  if (m_state) {
    const AttachmentDownloadState state = m_state->value();
    if (state.phase == AttachmentDownloadPhase::done && ChatMediaSources::isLocalFile(state.localPath)) return state.localPath;
  }
  return std::nullopt;
}

std::optional<QUrl> AudioAttachmentPlayer::source() const {
  if (const auto path = localCopy()) return QUrl::fromLocalFile(*path);
  return std::nullopt;
}

// An address that safeMediaUrlOrNull() turns down makes a tap without a local copy do nothing
// beyond a redraw.
bool AudioAttachmentPlayer::canFetch() const { return safeMediaUrlOrNull(m_attachment.url).has_value(); }

// The order of the branches decides what a tap means: pausing comes before playing, and a local
// copy is used before any fetch is considered.
void AudioAttachmentPlayer::toggle() {
  try {
    if (m_playing) {
      m_player->pause();
    } else if (const auto from = source()) {
      m_player->play(*from);
    } else if (m_fetching) {
      // A second tap while the clip is still coming stops waiting for it.
      m_fetching = false;
    } else if (canFetch()) {
      fireAndForget(fetchAndPlay(), QStringLiteral("messages.audioFetch"));
    }
  } catch (const std::exception&) {
    // A backend that refuses leaves the button as it was; nothing to report.
    m_playing = m_player->state() == MediaPlayer::State::playing;
  }
  refresh();
}

QCoro::Task<> AudioAttachmentPlayer::fetchAndPlay() {
  // The clip comes through the download manager (its address checks, size
  // cap and pinned connection) and plays from the copy; the player itself
  // never fetches from the network.
  QPointer<AudioAttachmentPlayer> self(this);
  // Set before the first suspension. A QCoro task runs at once up to its co_await, so the flag is
  // already true when toggle() refreshes after starting it.
  m_fetching = true;
  const std::optional<QString> name =
      m_attachment.fileName.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(m_attachment.fileName);
  const std::optional<QString> path = co_await AttachmentDownloadManager::instance().download(m_attachment.url, name);
  // The widget may have been destroyed during the wait, so self is tested before any member is
  // touched, and members are reached through self from here on. A cleared flag means a second tap
  // gave up on the clip.
  if (!self || !self->m_fetching) co_return;
  self->m_fetching = false;
  // No path means the download gave no file; the flag is already down, so the row returns to its
  // plain time and a tap can try again.
  if (path) {
    try {
      self->m_player->play(QUrl::fromLocalFile(*path));
    } catch (const std::exception&) {
      // As for a tap: the button stays as it was.
    }
  }
  self->m_playing = self->m_player->state() == MediaPlayer::State::playing;
  self->refresh();
}

void AudioAttachmentPlayer::refresh() {
  const HalvixColors c = hv(this);
  QColor fore = m_isMine ? QColor(Qt::white) : c.text;
  QColor muted = m_isMine ? QColor(255, 255, 255, 178) : c.textMuted;
  const QString name = m_attachment.fileName.trimmed().isEmpty() ? QStringLiteral("Audio") : m_attachment.fileName;
  // The text is cut to the label's current width, with 40 pixels as the least width to cut to; the
  // tooltip keeps the full name.
  m_name->setText(m_name->fontMetrics().elidedText(name, Qt::ElideRight, std::max(40, m_name->width())));
  m_name->setToolTip(name);
  QPalette pal = m_name->palette();
  pal.setColor(QPalette::WindowText, fore);
  m_name->setPalette(pal);
  pal.setColor(QPalette::WindowText, muted);
  m_time->setPalette(pal);
  const AttachmentDownloadState state = m_state ? m_state->value() : AttachmentDownloadState{};
  // Both conditions are needed: a download of the same address started elsewhere leaves the time
  // in place, because nobody here is waiting to play it. A progress of 0.456 shows as 46 percent.
  m_time->setText(m_fetching && state.phase == AttachmentDownloadPhase::downloading
                      ? AppLocalizations::of(this).text(tx::msgDownloadingPercent, int(std::lround(state.progress * 100)))
                      : timeText());
  // At least 1, so an unknown length does not divide by zero. With a known one, 30,000 of 120,000
  // ms fills a quarter of the bar.
  const qint64 total = std::max<qint64>(1, m_duration.count());
  m_bar->set(double(m_position.count()) / double(total), fore, muted);
  const QString asset = m_playing ? QStringLiteral("assets/icons/pause-circle.svg") : QStringLiteral("assets/icons/play-circle.svg");
  m_button->setIcon(QIcon(HalvixGlyphs::svg(asset, 34, fore, devicePixelRatioF())));
  // The button carries an icon without text, so this name is what a screen reader can announce,
  // and it must change along with the icon.
  m_button->setAccessibleName(m_playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
}
