#pragma once

// The phase of one call and how long it has been connected: the ringback
// plays while the call is out, the statistics and the duration clock run
// while it is in call, and the incoming alert stops once it is.

#include "core/runtime/clock.h"
#include "features/calls/services/call_values.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

class CallAudioRoute;
class CallDelegate;
class CallManager;
class CallStatsPoller;

class CallProgress {
public:
  CallProgress(CallManager& manager, CallDelegate& owner, CallStatsPoller& stats, const CallAudioRoute& audio,
               QObject& context);
  ~CallProgress();
  CallProgress(const CallProgress&) = delete;
  CallProgress& operator=(const CallProgress&) = delete;

  CallPhase phase() const { return m_phase; }
  bool isLive() const { return callPhaseIsLive(m_phase); }
  // The phase, with the status line when `message` is given; notifies.
  void setPhase(CallPhase phase, std::optional<QString> message = std::nullopt);
  // The phase alone: the call holds it while it sets up.
  void holdPhase(CallPhase phase) { m_phase = phase; }
  int durationSeconds() const { return m_durationSeconds; }
  const std::optional<QDateTime>& connectedAt() const { return m_connectedAt; }
  // The clock counts on from `other`'s (a room a call grows into).
  void continueFrom(const CallProgress& other);

private:
  void startClock();

  CallManager& m_manager;
  CallDelegate& m_owner;
  CallStatsPoller& m_stats;
  const CallAudioRoute& m_audio;
  QObject& m_context;
  CallPhase m_phase = CallPhase::idle;
  std::optional<QDateTime> m_connectedAt;
  int m_durationSeconds = 0;
  ClockTimer m_durationTimer;
};
