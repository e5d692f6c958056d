// Qt Multimedia's player behind the module's interface.

#include "modules/qt_multimedia/qt_multimedia_parts.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

namespace QtMultimediaModule {
namespace {

class QtPlayer final : public QObject, public Player {
public:
  explicit QtPlayer(PlayerEvents& events) : m_events(events) { build(); }
  // What the player says while it goes is not heard: its owner is going too.
  ~QtPlayer() override {
    if (m_player) m_player->disconnect(this);
  }

  void load(const QUrl& source) override {
    m_loading = true;
    if (m_player->source() != source) setSource(source);
    else if (m_player->mediaStatus() == QMediaPlayer::LoadedMedia || m_player->mediaStatus() == QMediaPlayer::BufferedMedia) {
      m_loading = false;
      m_events.onLoaded();
    }
  }
  void play(const QUrl& source) override {
    if (m_player->source() != source) setSource(source);
    m_wantsPlay = true;
    m_player->play();
  }
  void pause() override {
    m_wantsPlay = false;
    m_player->pause();
  }
  void seek(qint64 position) override { m_player->setPosition(position); }
  void setVolume(double volume) override {
    m_volume = float(volume);
    m_output->setVolume(m_volume);
  }
  PlaybackState state() const override {
    switch (m_player->playbackState()) {
      case QMediaPlayer::PlayingState: return PlaybackState::playing;
      case QMediaPlayer::PausedState: return PlaybackState::paused;
      case QMediaPlayer::StoppedState: return PlaybackState::stopped;
    }
    return PlaybackState::stopped;
  }
  qint64 position() const override { return m_player->position(); }
  qint64 duration() const override { return m_player->duration(); }
  void enableVideo() override {
    if (m_sink) return;
    m_sink = std::make_unique<QVideoSink>();
    connect(m_sink.get(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
      const QImage image = frame.toImage();
      if (!image.isNull()) m_events.onVideoFrame(image);
    });
    m_player->setVideoSink(m_sink.get());
  }

private:
  void build() {
    m_output = std::make_unique<QAudioOutput>();
    m_output->setVolume(m_volume);
    m_player = std::make_unique<QMediaPlayer>();
    m_player->setAudioOutput(m_output.get());
    if (m_sink) m_player->setVideoSink(m_sink.get());
    QMediaPlayer* player = m_player.get();
    connect(player, &QMediaPlayer::playbackStateChanged, this, [this] { m_events.onStateChanged(); });
    connect(player, &QMediaPlayer::positionChanged, this, [this] { m_events.onPositionChanged(); });
    connect(player, &QMediaPlayer::durationChanged, this, [this] { m_events.onDurationChanged(); });
    connect(player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
      if (status == QMediaPlayer::EndOfMedia) m_events.onFinished();
      if (status == QMediaPlayer::LoadedMedia && m_loading) {
        m_loading = false;
        m_events.onLoaded();
      }
    });
    connect(player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& text) { onError(text); });
  }

  // On a computer without a sound device the backend's first pictures and
  // sound of a run can stop with a stream error while it still probes every
  // kind of audio output; a fresh player for the same source plays
  // (silently). So a source is tried once more in a new player before its
  // failure is told.
  void onError(const QString& text) {
    const QUrl source = m_player->source();
    if (m_restarted || source.isEmpty()) {
      m_events.onFailed(text);
      return;
    }
    m_restarted = true;
    // The rest of the old player's failure (it tells each element's) is not heard.
    m_player->disconnect(this);
    QTimer::singleShot(0, this, [this, source] {
      // The old player goes after this call, never from inside its own signal.
      m_player.release()->deleteLater();
      m_output.release()->deleteLater();
      build();
      m_player->setSource(source);
      if (m_wantsPlay) m_player->play();
    });
  }

  void setSource(const QUrl& source) {
    m_restarted = false;
    m_player->setSource(source);
  }

  PlayerEvents& m_events;
  // The sink outlives the player's use of it: members go in reverse order.
  std::unique_ptr<QVideoSink> m_sink;
  std::unique_ptr<QAudioOutput> m_output;
  std::unique_ptr<QMediaPlayer> m_player;
  float m_volume = 1.0f;
  bool m_loading = false;
  bool m_wantsPlay = false;
  bool m_restarted = false;  // the current source is in its second player
};

}  // namespace

std::unique_ptr<Player> makeQtPlayer(PlayerEvents& events) { return std::make_unique<QtPlayer>(events); }

}  // namespace QtMultimediaModule
