#include "platform/media_player.h"

#include "core/runtime/service_owner.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>

#include <memory>

namespace {

class QtMediaPlayer final : public MediaPlayer {
public:
  QtMediaPlayer() {
    m_player.setAudioOutput(&m_output);
    connect(&m_player, &QMediaPlayer::playbackStateChanged, this, &MediaPlayer::stateChanged);
    connect(&m_player, &QMediaPlayer::positionChanged, this, &MediaPlayer::positionChanged);
    connect(&m_player, &QMediaPlayer::durationChanged, this, &MediaPlayer::durationChanged);
    connect(&m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
      if (status == QMediaPlayer::EndOfMedia) Q_EMIT finished();
      if (status == QMediaPlayer::LoadedMedia && m_loading) {
        m_loading = false;
        Q_EMIT loaded();
      }
    });
    connect(&m_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& text) { Q_EMIT failed(text); });
  }
  void load(const QUrl& source) override {
    m_loading = true;
    if (m_player.source() != source) m_player.setSource(source);
    else if (m_player.mediaStatus() == QMediaPlayer::LoadedMedia || m_player.mediaStatus() == QMediaPlayer::BufferedMedia) {
      m_loading = false;
      Q_EMIT loaded();
    }
  }
  void play(const QUrl& source) override {
    if (m_player.source() != source) m_player.setSource(source);
    m_player.play();
  }
  void pause() override { m_player.pause(); }
  void seek(Millis position) override { m_player.setPosition(position.count()); }
  void setVolume(double volume) override { m_output.setVolume(float(volume)); }
  State state() const override {
    switch (m_player.playbackState()) {
      case QMediaPlayer::PlayingState: return State::playing;
      case QMediaPlayer::PausedState: return State::paused;
      case QMediaPlayer::StoppedState: return State::stopped;
    }
    return State::stopped;
  }
  Millis position() const override { return Millis(m_player.position()); }
  Millis duration() const override { return Millis(m_player.duration()); }
  void enableVideo() override {
    if (m_sink) return;
    m_sink = std::make_unique<QVideoSink>();
    connect(m_sink.get(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
      const QImage image = frame.toImage();
      if (!image.isNull()) Q_EMIT videoFrame(image);
    });
    m_player.setVideoSink(m_sink.get());
  }

private:
  // The sink outlives the player's use of it: members go in reverse order.
  std::unique_ptr<QVideoSink> m_sink;
  QMediaPlayer m_player;
  QAudioOutput m_output;
  bool m_loading = false;
};

MediaPlayer::Factory& factory() { return AppRoot::current().value<struct MediaPlayerFactoryTag, MediaPlayer::Factory>(); }

}  // namespace

std::unique_ptr<MediaPlayer> MediaPlayer::create() {
  if (const auto& make = factory()) return make();
  return std::make_unique<QtMediaPlayer>();
}

void MediaPlayer::setFactory(Factory make) { factory() = std::move(make); }
