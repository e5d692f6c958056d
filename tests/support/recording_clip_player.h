#pragma once

// Clip players that write what they are asked to do into one shared log
// ("<id> play <bytes>", "<id> stop", "<id> volume 0.45", "<id> release"),
// each line with the fake clock's time since the log began. A loop is
// logged as asked ("loop") and then as heard: a "play" at each repetition,
// on the fake clock.

#include "core/runtime/clock.h"
#include "platform/audio_clip_player.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

struct ClipPlayerEvent {
  qint64 atMs = 0;
  QString player;
  QString what;  // "play", "loop", "stop", "volume", "release"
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
    void play(const QByteArray& wav) override {
      m_repeat.cancel();
      log(QStringLiteral("play"), wav, 0);
    }
    void loop(const QByteArray& wav, const std::vector<Millis>& gaps) override {
      m_repeat.cancel();
      log(QStringLiteral("loop"), wav, 0);
      m_loop = wav;
      m_gaps = gaps;
      heard(0);
    }
    void stop() override {
      m_repeat.cancel();
      log(QStringLiteral("stop"), {}, 0);
    }
    void release() override {
      m_repeat.cancel();
      log(QStringLiteral("release"), {}, 0);
    }

  private:
    void heard(std::size_t next) {
      log(QStringLiteral("play"), m_loop, 0);
      if (m_gaps.empty()) return;
      m_repeat = Clock::instance().startTimer(m_gaps[next % m_gaps.size()], false, &m_context, [this, next] {
        m_repeat = ClockTimer();
        heard(next + 1);
      });
    }
    void log(const QString& what, const QByteArray& clip, double volume) {
      if (auto s = m_state.lock())
        s->events << ClipPlayerEvent{Clock::instance().monotonicMs() - m_start, m_id, what, clip, volume};
    }
    QString m_id;
    std::weak_ptr<State> m_state;
    qint64 m_start;
    QObject m_context;
    QByteArray m_loop;
    std::vector<Millis> m_gaps;
    ClockTimer m_repeat;
  };

  std::shared_ptr<State> m_state = std::make_shared<State>();
  qint64 m_start;
};
