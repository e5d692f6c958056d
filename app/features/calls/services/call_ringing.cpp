/*
 * Runs the ringing of whichever offer or group invite the manager holds. ringFor arms the timeout
 * and then the alert; if the timeout fires, onTimeout tells the caller, clears the offer or invite
 * and records a missed call. What rings is not stored here but read back from the manager, so
 * caller and video must be taken before the call is finished. Ended ids, withdrawals, recorded
 * keys and early candidates are separate memories kept beside that. Exceptions from the alert or
 * the history are swallowed so that call handling carries on.
 */
#include "features/calls/services/call_ringing.h"

#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_manager_host.h"
#include "features/calls/services/call_owner.h"
#include "features/calls/services/call_ringtone_settings.h"
#include "features/calls/services/desktop_call_attention.h"

#include <algorithm>

namespace {

// Which offer a withdrawal is for: its call id, else its caller.
QString withdrawalKey(const PendingCallOffer& offer) {
  // The prefix marks a key made from a caller: an offer without an id from u7 gives from:u7, which
  // does not match a later offer from u7 that carries the id c1.
  return offer.callId.isEmpty() ? QStringLiteral("from:") + offer.from : offer.callId;
}

}  // namespace

CallRinging::CallRinging(CallManager& manager, CallOwner& owner, CallManagerHost& host)
    : m_manager(manager), m_owner(owner), m_host(host) {}

CallRinging::~CallRinging() {
  stopAlert();
  m_chime.dispose();
  m_ringback.dispose();
}

void CallRinging::startAlert(const QString& caller, bool video) {
  if (m_alertActive) return;
  // Set before either part is tried, so stopAlert still cleans up after a part that threw.
  m_alertActive = true;
  try {
    m_host.attention().raiseForIncomingCall(
        caller, video ? QStringLiteral("Incoming video call") : QStringLiteral("Incoming voice call"));
  } catch (...) {
    // The ringing goes on without the desktop's attention.
  }
  try {
    m_chime.setTone(CallRingtoneSettings::playable(CallRingtoneSettings::load()));
    m_chime.start();
  } catch (...) {
    // The ringing goes on silently: the card and the status still show.
  }
}

void CallRinging::stopAlert() {
  if (!m_alertActive) return;
  m_alertActive = false;
  try {
    m_chime.stop();
  } catch (...) {
    // It stops either way.
  }
  try {
    m_host.attention().clear();
  } catch (...) {
    // The notification closes with the app at the latest.
  }
}

void CallRinging::startTimeout(Millis timeout, QObject* context, std::function<void()> onTimeout) {
  m_timeout = Clock::instance().startTimer(timeout, false, context, [this, onTimeout = std::move(onTimeout)] {
    // The timer that fired is over; what it runs may ring anew.
    ClockTimer fired = std::move(m_timeout);
    onTimeout();
  });
}

void CallRinging::rememberEnded(const std::optional<QString>& callId) {
  // A repeated id keeps its old place instead of becoming the newest. The list holds the age and
  // the set serves the lookup, so both must change together: with 256 ids held, one more evicts
  // the first.
  if (!callId || callId->isEmpty() || m_endedSet.contains(*callId)) return;
  m_ended.append(*callId);
  m_endedSet.insert(*callId);
  while (m_ended.size() > endedCallMemory) m_endedSet.remove(m_ended.takeFirst());
}

void CallRinging::markWithdrawn(const PendingCallOffer& offer) { m_withdrawn.insert(withdrawalKey(offer)); }

bool CallRinging::wasWithdrawn(const PendingCallOffer& offer) const {
  return m_withdrawn.contains(withdrawalKey(offer)) || (!offer.callId.isEmpty() && isEnded(offer.callId));
}

void CallRinging::recordMissed(const QString& key, bool video, const QString& callerId, const QString& label) {
  if (callerId.isEmpty() || m_missedNotified.contains(key)) return;
  // Marked before the host is called, so a record that failed is not tried again. recordWhileBusy
  // shares this set: a key taken by one is skipped by the other.
  m_missedNotified.insert(key);
  try {
    m_host.recordMissedCall(key, video, callerId, label);
  } catch (...) {
    // The history misses one record; the call itself is over.
  }
}

void CallRinging::recordWhileBusy(const QString& key, bool video, const QString& callerId, const QString& label) {
  if (callerId.isEmpty() || m_missedNotified.contains(key)) return;
  m_missedNotified.insert(key);
  try {
    m_host.recordCallWhileBusy(key, video, callerId, label);
  } catch (...) {
    // The history misses one record; the call in progress goes on.
  }
}

void CallRinging::keepEarlyCandidate(EarlyCandidate candidate) {
  // Once 64 are held, newcomers are dropped and the earliest stay.
  if (m_early.size() < size_t(earlyCandidateLimit)) m_early.push_back(std::move(candidate));
}

std::vector<EarlyCandidate> CallRinging::takeEarlyCandidates(const QString& from) {
  std::vector<EarlyCandidate> taken;
  for (EarlyCandidate& c : m_early)
    if (c.from == from) taken.push_back(std::move(c));
  m_early.clear();
  return taken;
}

void CallRinging::keepOnlyEarlyCandidatesOf(const QString& from) {
  m_early.erase(std::remove_if(m_early.begin(), m_early.end(), [&](const EarlyCandidate& c) { return c.from != from; }),
                m_early.end());
}

// --- what rings now

void CallRinging::ringFor(const QString& caller, bool video) {
  startTimeout(ringingTimeout, &m_manager, [this] { onTimeout(); });
  startAlert(caller, video);
}

void CallRinging::onTimeout() {
  CallManager& m = m_manager;
  // A copy, because the steps below clear the offer or finish the call while the caller is still
  // needed afterwards.
  const std::optional<PendingCallOffer> offer = m.pendingOffer();
  if (!offer && !m.hasPendingGroupInvite()) return;
  const bool video = isVideo();
  const QString caller = offer ? offer->from : QString();
  const std::optional<QString> incoming = m.call() ? m.call()->incomingCallId() : std::nullopt;
  // With only a group invite the caller is empty, so no hang-up goes out and no missed call is
  // recorded.
  if (!caller.isEmpty()) {
    m.hub().sendUnawaited(CallHubLink::Signal::hangUp, caller, QJsonObject{{"reason", "timeout"}},
                           QStringLiteral("call.ringing_timeout"));
  }
  // A resend of a timed-out offer never rings again.
  if (offer) rememberEnded(offer->callId);
  stopAlert();
  // A live call that is past ringing keeps its own status.
  if (m.phase() == CallPhase::ringing || !m.isCallLive()) m_owner.setStatus(QStringLiteral("Call timed out"));
  if (m.call()) {
    // A live call only loses the waiting offer; one that merely rang is finished.
    if (m.call()->isLive())
      m.call()->setPendingOffer(std::nullopt);
    else
      m_owner.finishCall();
  }
  if (m.hasPendingGroupInvite()) {
    m.groupCall()->invite().ringing = false;
    if (!m.groupCall()->isLive()) m_owner.finishGroupCall();
  }
  m.notifyListeners();
  if (!caller.isEmpty()) {
    // Without a call id the time completes the key: u7 at 5000 gives missed_u7_5000, so timeouts
    // at different times are recorded separately.
    const QString key = incoming && !incoming->isEmpty() ? *incoming
                                                         : QStringLiteral("missed_") + caller + QLatin1Char('_') +
                                                               QString::number(Clock::instance().nowMsSinceEpoch());
    recordMissed(key, video, caller, m.labels().displayLabelFor(caller));
  }
  m_host.clearActivePayload();
}

// Unlike onTimeout, this sends no hang-up, sets no status and records no missed call. It must also
// cancel the timeout, which may still be running.
void CallRinging::dropForAccountEnd() {
  CallManager& m = m_manager;
  stopTimeout();
  stopAlert();
  if (m.call() && m.call()->pendingOffer()) {
    const PendingCallOffer& offer = *m.call()->pendingOffer();
    // Remembered while the offer still exists; one without an id falls back to the call's incoming
    // id.
    rememberEnded(offer.callId.isEmpty() ? m.call()->incomingCallId() : offer.callId);
    if (m.call()->isLive())
      m.call()->setPendingOffer(std::nullopt);
    else
      m_owner.finishCall();
  }
  if (m.hasPendingGroupInvite()) {
    m.groupCall()->invite().ringing = false;
    if (!m.groupCall()->isLive()) m_owner.finishGroupCall();
  }
}

QString CallRinging::callerLabel() const {
  const CallManager& m = m_manager;
  if (m.pendingOffer()) return m.labels().displayLabelFor(m.pendingOffer()->from);
  if (m.hasPendingGroupInvite() && !m.groupCall()->invite().inviter.isEmpty())
    return m.labels().displayLabelFor(m.groupCall()->invite().inviter);
  return QStringLiteral("Halvix Caller");
}

bool CallRinging::isVideo() const {
  const CallManager& m = m_manager;
  if (m.pendingOffer()) return m.pendingOffer()->hasVideo();
  if (m.hasPendingGroupInvite()) return m.groupCall()->invite().isVideo();
  return m.isVideoCall();
}
