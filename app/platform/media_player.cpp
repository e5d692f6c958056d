#include "platform/media_player.h"

#include "platform/platform_process_state.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <memory>

namespace {

class QtMediaPlayer final : public MediaPlayer {
public:
  QtMediaPlayer() { build(); }
  void load(const QUrl& source) override {
    m_loading = true;
    if (m_player->source() != source) setSource(source);
    else if (m_player->mediaStatus() == QMediaPlayer::LoadedMedia || m_player->mediaStatus() == QMediaPlayer::BufferedMedia) {
      m_loading = false;
      Q_EMIT loaded();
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
  void seek(Millis position) override { m_player->setPosition(position.count()); }
  void setVolume(double volume) override {
    m_volume = float(volume);
    m_output->setVolume(m_volume);
  }
  State state() const override {
    switch (m_player->playbackState()) {
      case QMediaPlayer::PlayingState: return State::playing;
      case QMediaPlayer::PausedState: return State::paused;
      case QMediaPlayer::StoppedState: return State::stopped;
    }
    return State::stopped;
  }
  Millis position() const override { return Millis(m_player->position()); }
  Millis duration() const override { return Millis(m_player->duration()); }
  void enableVideo() override {
    if (m_sink) return;
    m_sink = std::make_unique<QVideoSink>();
    connect(m_sink.get(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
      const QImage image = frame.toImage();
      if (!image.isNull()) Q_EMIT videoFrame(image);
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
    connect(player, &QMediaPlayer::playbackStateChanged, this, &MediaPlayer::stateChanged);
    connect(player, &QMediaPlayer::positionChanged, this, &MediaPlayer::positionChanged);
    connect(player, &QMediaPlayer::durationChanged, this, &MediaPlayer::durationChanged);
    connect(player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
      if (status == QMediaPlayer::EndOfMedia) Q_EMIT finished();
      if (status == QMediaPlayer::LoadedMedia && m_loading) {
        m_loading = false;
        Q_EMIT loaded();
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
      Q_EMIT failed(text);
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

  // The sink outlives the player's use of it: members go in reverse order.
  std::unique_ptr<QVideoSink> m_sink;
  std::unique_ptr<QAudioOutput> m_output;
  std::unique_ptr<QMediaPlayer> m_player;
  float m_volume = 1.0f;
  bool m_loading = false;
  bool m_wantsPlay = false;
  bool m_restarted = false;  // the current source is in its second player
};

MediaPlayer::Factory& factory() { return PlatformProcessState::instance().mediaPlayerFactory.get<MediaPlayer::Factory>(); }

}  // namespace

std::unique_ptr<MediaPlayer> MediaPlayer::create() {
  if (const auto& make = factory()) return make();
  return std::make_unique<QtMediaPlayer>();
}

void MediaPlayer::setFactory(Factory make) { factory() = std::move(make); }
