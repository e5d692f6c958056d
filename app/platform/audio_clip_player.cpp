#include "platform/audio_clip_player.h"

#include "core/runtime/service_owner.h"

#include <stdexcept>

namespace {

// Without a sound engine a player can be made but plays nothing, and says so.
class SilentClipPlayer final : public AudioClipPlayer {
public:
  explicit SilentClipPlayer(QString id) : m_id(std::move(id)) {}
  QString id() const override { return m_id; }
  void setVolume(double) override {}
  void play(const QByteArray&) override { throw std::runtime_error("no audio playback on this system"); }
  void loop(const QByteArray&, const std::vector<std::chrono::milliseconds>&) override {
    throw std::runtime_error("no audio playback on this system");
  }
  void stop() override {}
  void release() override {}

private:
  QString m_id;
};

}  // namespace

// The factory the root keeps.
class AudioClipPlayerFactoryPort {
public:
  AudioClipPlayers::Factory factory;
};

// Null where GStreamer cannot start or lacks an element.
std::unique_ptr<AudioClipPlayer> createGstreamerClipPlayer(const QString& id);

std::unique_ptr<AudioClipPlayer> AudioClipPlayers::create(const QString& id) {
  const Factory& factory = AppRoot::current().get<AudioClipPlayerFactoryPort>().factory;
  if (factory) return factory(id);
  if (auto player = createGstreamerClipPlayer(id)) return player;
  return std::make_unique<SilentClipPlayer>(id);
}

void AudioClipPlayers::setFactory(Factory factory) {
  AppRoot::current().get<AudioClipPlayerFactoryPort>().factory = std::move(factory);
}
