#pragma once

// Clip players that write what they are asked to do into one shared log
// ("<id> play <bytes>", "<id> stop", "<id> volume 0.45", "<id> release"),
// each line with the fake clock's time since the log began.

#include "core/runtime/clock.h"
#include "platform/audio_clip_player.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

struct ClipPlayerEvent {
  qint64 atMs = 0;
  QString player;
  QString what;  // "play", "stop", "volume", "release"
  QByteArray clip;
  double volume = 0;
};

class ClipPlayerLog {
public:
  ClipPlayerLog() : m_start(Clock::instance().monotonicMs()) {}
  // Installs the recording factory for the current root.
  void install() {
    std::weak_ptr<State> weak = m_state;
    const qint64 start = m_start;
    AudioClipPlayers::setFactory([weak, start](const QString& id) -> std::unique_ptr<AudioClipPlayer> {
      return std::make_unique<Player>(id, weak, start);
    });
  }
  QList<ClipPlayerEvent> events() const { return m_state->events; }
  // The times of the plays, in ms since the log began.
  QList<qint64> playTimes(const QString& player) const {
    QList<qint64> out;
    for (const auto& e : m_state->events)
      if (e.player == player && e.what == QLatin1String("play")) out << e.atMs;
    return out;
  }
  int count(const QString& player, const QString& what) const {
    int n = 0;
    for (const auto& e : m_state->events) n += e.player == player && e.what == what ? 1 : 0;
    return n;
  }
  int created() const { return m_state->created; }
  void clear() { m_state->events.clear(); }

private:
  struct State {
    QList<ClipPlayerEvent> events;
    int created = 0;
  };
  class Player final : public AudioClipPlayer {
  public:
    Player(QString id, std::weak_ptr<State> state, qint64 start)
        : m_id(std::move(id)), m_state(std::move(state)), m_start(start) {
      if (auto s = m_state.lock()) ++s->created;
    }
    QString id() const override { return m_id; }
    void setVolume(double volume) override { log(QStringLiteral("volume"), {}, volume); }
    void play(const QByteArray& wav) override { log(QStringLiteral("play"), wav, 0); }
    void stop() override { log(QStringLiteral("stop"), {}, 0); }
    void release() override { log(QStringLiteral("release"), {}, 0); }

  private:
    void log(const QString& what, const QByteArray& clip, double volume) {
      if (auto s = m_state.lock())
        s->events << ClipPlayerEvent{Clock::instance().monotonicMs() - m_start, m_id, what, clip, volume};
    }
    QString m_id;
    std::weak_ptr<State> m_state;
    qint64 m_start;
  };

  std::shared_ptr<State> m_state = std::make_shared<State>();
  qint64 m_start;
};
