#include "platform/media_player.h"

#include "platform/platform_process_state.h"
#include "platform/qt_multimedia_module.h"

#include <memory>

namespace {

using QtMultimediaModule::PlaybackState;

// The desktop player: Qt Multimedia's, in its module, telling this object's
// signals.
class QtMediaPlayer final : public MediaPlayer, private QtMultimediaModule::PlayerEvents {
public:
  explicit QtMediaPlayer(QtMultimediaModule::Module& module) : m_player(module.createPlayer(*this)) {}
  void load(const QUrl& source) override {
    if (refused(source)) return;
    m_player->load(source);
  }
  void play(const QUrl& source) override {
    if (refused(source)) return;
    m_player->play(source);
  }
  void pause() override { m_player->pause(); }
  void seek(Millis position) override { m_player->seek(position.count()); }
  void setVolume(double volume) override { m_player->setVolume(volume); }
  State state() const override {
    switch (m_player->state()) {
      case PlaybackState::playing: return State::playing;
      case PlaybackState::paused: return State::paused;
      case PlaybackState::stopped: return State::stopped;
    }
    return State::stopped;
  }
  Millis position() const override { return Millis(m_player->position()); }
  Millis duration() const override { return Millis(m_player->duration()); }
  void enableVideo() override { m_player->enableVideo(); }

private:
  // Only a file on this computer is opened: the player's own network stack
  // would look a name up again and follow redirects anywhere, so what comes
  // from elsewhere is fetched first (PeerFetch, the download manager) and
  // played from its file.
  bool refused(const QUrl& source) {
    if (source.isLocalFile()) return false;
    Q_EMIT failed(QStringLiteral("only a file on this computer is played"));
    return true;
  }

  void onStateChanged() override { Q_EMIT stateChanged(); }
  void onPositionChanged() override { Q_EMIT positionChanged(); }
  void onDurationChanged() override { Q_EMIT durationChanged(); }
  void onLoaded() override { Q_EMIT loaded(); }
  void onVideoFrame(const QImage& frame) override { Q_EMIT videoFrame(frame); }
  void onFinished() override { Q_EMIT finished(); }
  void onFailed(const QString& reason) override { Q_EMIT failed(reason); }

  std::unique_ptr<QtMultimediaModule::Player> m_player;
};

// Without the Qt Multimedia module every source fails to open.
class UnavailableMediaPlayer final : public MediaPlayer {
public:
  void load(const QUrl&) override { Q_EMIT failed(QStringLiteral("media playback is not available")); }
  void play(const QUrl& source) override { load(source); }
  void pause() override {}
  void seek(Millis) override {}
  void setVolume(double) override {}
  State state() const override { return State::stopped; }
  Millis position() const override { return Millis(0); }
  Millis duration() const override { return Millis(0); }
};

MediaPlayer::Factory& factory() { return PlatformProcessState::instance().mediaPlayerFactory.get(); }

}  // namespace

std::unique_ptr<MediaPlayer> MediaPlayer::create() {
  if (const auto& make = factory()) return make();
  if (QtMultimediaModule::Module* module = QtMultimediaModule::instance())
    return std::make_unique<QtMediaPlayer>(*module);
  return std::make_unique<UnavailableMediaPlayer>();
}

void MediaPlayer::setFactory(Factory make) { factory() = std::move(make); }
