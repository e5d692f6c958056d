#include "features/calls/services/call_progress.h"

#include "features/calls/services/call_audio_router.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_owner.h"
#include "features/calls/services/call_stats_poller.h"

CallProgress::CallProgress(CallManager& manager, CallDelegate& owner, CallStatsPoller& stats,
                           const CallAudioRoute& audio, QObject& context)
    : m_manager(manager), m_owner(owner), m_stats(stats), m_audio(audio), m_context(context) {}

// The players are the manager's; this call's part in them ends here.
CallProgress::~CallProgress() {
  if (m_phase == CallPhase::calling) m_manager.ringing().ringback().stop();
}

void CallProgress::setPhase(CallPhase phase, std::optional<QString> message) {
  const bool enteredCall = phase == CallPhase::inCall && m_phase != CallPhase::inCall;
  m_phase = phase;
  if (enteredCall)
    m_stats.start();
  else if (phase != CallPhase::inCall)
    m_stats.stop();
  if (message) m_owner.setStatus(std::move(message));
  CallRinging& ringing = m_manager.ringing();
  if (phase == CallPhase::calling && !m_audio.outputMuted())
    ringing.ringback().start();
  else
    ringing.ringback().stop();
  if (phase == CallPhase::inCall) {
    if (!m_connectedAt) m_connectedAt = Clock::instance().nowUtc();
    ringing.stopAlert();
    if (!m_durationTimer.isActive()) startClock();
  } else {
    m_connectedAt.reset();
    m_durationSeconds = 0;
    m_durationTimer.cancel();
  }
  m_manager.notifyListeners();
}

void CallProgress::continueFrom(const CallProgress& other) {
  m_phase = other.m_phase;
  m_connectedAt = other.m_connectedAt;
  if (m_phase != CallPhase::inCall) return;
  m_stats.start();
  startClock();
}

void CallProgress::startClock() {
  if (!m_connectedAt) m_connectedAt = Clock::instance().nowUtc();
  m_durationTimer = Clock::instance().startTimer(Millis(1000), true, &m_context, [this] {
    if (!m_connectedAt) return;
    m_durationSeconds = static_cast<int>(m_connectedAt->secsTo(Clock::instance().nowUtc()));
    m_manager.notifyListeners();
  });
}
