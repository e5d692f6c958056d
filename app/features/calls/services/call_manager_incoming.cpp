// The callee's side of a one-to-one call: an offer that arrives (a
// renegotiation of the live call, a stale or repeated one, busy, ringing),
// the 60 s ringing timeout and the missed call, answering, declining, and the
// signals that end or withdraw a call: hang-up, decline, handled elsewhere.
// These are steps of the parts in call_incoming.h.

#include "features/calls/services/call_manager.h"

#include "core/runtime/async.h"
#include "features/calls/services/call_audio_router.h"
#include "features/calls/services/call_manager_internal.h"
#include "platform/webrtc/webrtc_peer_connection.h"
#include "l10n/keys/call.h"

#include <QDateTime>

#include <exception>

namespace {

// The first of the keys the payload has, as text.
QString firstOf(const QJsonObject& payload, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const QJsonValue v = payload.value(QLatin1String(key));
    if (!v.isUndefined() && !v.isNull()) return CallJson::text(v);
  }
  return {};
}

// Which offer a withdrawal is for: its call id, else its caller.
QString withdrawalKey(const PendingCallOffer& offer) {
  return offer.callId.isEmpty() ? QStringLiteral("from:") + offer.from : offer.callId;
}

}  // namespace

bool CallIncoming::incomingOfferHasVideo() const {
  if (!m_pendingOffer) return false;
  if (m_pendingOffer->sdp.isEmpty()) return m_pendingOffer->video;
  return m_pendingOffer->sdp.contains(QLatin1String("m=video"));
}

bool CallIncoming::nativeSurfaceUpForCurrentRing() const {
  const QString shown = m_host->nativeSurfaceCallId();
  return !shown.isEmpty() && (m_incomingCallId.value_or(QString()).isEmpty() || *m_incomingCallId == shown);
}

bool CallIncoming::shouldBusyDeclineIncomingOffer(const QString& activePeer, const QString& sender,
                                                  const std::optional<QString>& incomingCallId,
                                                  const QString& offerCallId, const QString& pendingCaller) {
  if (sender == activePeer || sender == pendingCaller) return false;
  if (offerCallId.isEmpty()) return true;
  return offerCallId != incomingCallId.value_or(QString());
}

bool CallIncoming::incomingOfferIsForActiveCall(const QString& activePeer, const QString& sender,
                                                const std::optional<QString>& activeCallId,
                                                const QString& offerCallId) {
  if (activePeer.isEmpty() || sender != activePeer) return false;
  const QString active = activeCallId.value_or(QString());
  return active.isEmpty() || offerCallId.isEmpty() || active == offerCallId;
}

void CallIncoming::handleInboundOffer(const QString& from, const QJsonObject& payload) {
  const QJsonValue typeValue = payload.value(QLatin1String("type"));
  const QJsonValue sdpValue = payload.value(QLatin1String("sdp"));
  if (typeValue.isUndefined() || typeValue.isNull() || sdpValue.isUndefined() || sdpValue.isNull()) return;
  const QString type = CallJson::text(typeValue);
  const QString sdp = CallJson::text(sdpValue);
  // Real offers are a few KiB; one past the cap is not kept or rung.
  if (WebRtcPeerConnection::descriptionTooLarge(sdp)) {
    breadcrumb(QStringLiteral("refused an oversized offer from=") + from, QStringLiteral("warning"));
    return;
  }
  if (manager().routeGroupSignal(QStringLiteral("offer"), from, payload)) return;
  const QString callId = firstOf(payload, {"callId", "call_id"});
  if (m_pc && incomingOfferIsForActiveCall(m_peerUserId, from, activeCallId(), callId)) {
    fireAndForget(answerRenegotiation(from, sdp, type), QStringLiteral("call.renegotiation_answer"));
    return;
  }
  if (!callId.isEmpty() && m_endedCallIdSet.contains(callId)) return;
  const bool busy = isCallLive() || m_pendingOffer;
  // The caller sends its offer again every 3 s.
  if (!callId.isEmpty() && callId == m_incomingCallId.value_or(QString()) && busy) return;
  if (busy) {
    const QString pendingCaller = m_pendingOffer ? m_pendingOffer->from : QString();
    if (shouldBusyDeclineIncomingOffer(m_peerUserId, from, m_incomingCallId, callId, pendingCaller)) {
      sendSignalUnawaited(Signal::decline, from, QJsonObject{{"reason", "busy"}}, QStringLiteral("call.busy"));
    }
    return;
  }

  QString name = firstOf(payload, {"callerName", "caller_name"}).trimmed();
  const QString kind = firstOf(payload, {"callerKind", "caller_kind"}).trimmed().toLower();
  if (!name.isEmpty() && kind == QLatin1String("ai_agent")) name = markAiCallerName(name);
  registerPeerLabel(from, name);
  m_pendingGroupInvite = false;
  m_groupInviter.clear();
  m_groupRoomInfo.clear();
  m_withdrawnOffers.clear();
  m_earlyCandidates.erase(std::remove_if(m_earlyCandidates.begin(), m_earlyCandidates.end(),
                                         [&](const EarlyCandidate& c) { return c.from != from; }),
                          m_earlyCandidates.end());
  m_pendingOffer = PendingCallOffer{sdp.contains(QLatin1String("m=video")), from, callId, sdp, type};
  m_incomingCallId = callId.isEmpty() ? std::nullopt : std::optional<QString>(callId);
  scheduleRingingTimeout();
  startIncomingAlert();
  setPhase(CallPhase::ringing, QStringLiteral("Incoming ") +
                                   (incomingOfferHasVideo() ? QStringLiteral("video") : QStringLiteral("voice")) +
                                   QStringLiteral(" call from ") + displayLabelFor(from));
  // The caller reads "Ringing…"; always over the hub, and nothing waits for it.
  const QPointer<CallManager> self(&manager());
  fireAndForget(
      [](QPointer<CallManager> self, QString to) -> QCoro::Task<> {
        try {
          const QJsonObject ringing{{"kind", "ringing"}};
          if (self) co_await self->m_signaling->sendReaction(to, ringing);
        } catch (...) {
          // The caller just does not read "Ringing…".
        }
      }(self, from),
      QStringLiteral("call.ringing_notice"));
  notifyListeners();
}

void CallIncoming::scheduleRingingTimeout() {
  m_pendingOfferTimer = Clock::instance().startTimer(ringingTimeout, false, this, [this] { onRingingTimeout(); });
}

void CallIncoming::onRingingTimeout() {
  m_pendingOfferTimer = ClockTimer();
  if (!m_pendingOffer && !m_pendingGroupInvite) return;
  const bool video = ringingIsVideo();
  const QString caller = m_pendingOffer ? m_pendingOffer->from : QString();
  if (!caller.isEmpty()) {
    sendSignalUnawaited(Signal::hangUp, caller, QJsonObject{{"reason", "timeout"}},
                        QStringLiteral("call.ringing_timeout"));
  }
  // A resend of a timed-out offer never rings again.
  if (m_pendingOffer) rememberEndedCall(m_pendingOffer->callId);
  m_pendingOffer.reset();
  m_pendingGroupInvite = false;
  stopIncomingAlert();
  if (m_phase == CallPhase::ringing || !isCallLive())
    setPhase(CallPhase::idle, QStringLiteral("Call timed out"));
  else
    notifyListeners();
  recordMissedCall(video, caller);
  m_host->clearActivePayload();
}

void CallIncoming::recordMissedCall(bool video, const QString& callerId) {
  if (callerId.isEmpty()) return;
  const QString key = m_incomingCallId && !m_incomingCallId->isEmpty()
                          ? *m_incomingCallId
                          : QStringLiteral("missed_") + callerId + QLatin1Char('_') +
                                QString::number(Clock::instance().nowMsSinceEpoch());
  if (m_missedNotified.contains(key)) return;
  m_missedNotified.insert(key);
  try {
    m_host->recordMissedCall(key, video, callerId, displayLabelFor(callerId));
  } catch (...) {
    // The history misses one record; the call itself is over.
  }
}

void CallIncoming::markWithdrawn(const PendingCallOffer& offer) { m_withdrawnOffers.insert(withdrawalKey(offer)); }

bool CallIncoming::wasWithdrawn(const PendingCallOffer& offer) const {
  return m_withdrawnOffers.contains(withdrawalKey(offer)) ||
         (!offer.callId.isEmpty() && m_endedCallIdSet.contains(offer.callId));
}

QCoro::Task<> CallIncoming::acceptCall(bool video) {
  if (!m_pendingOffer) co_return;
  if (!m_acceptLatch.tryBegin()) co_return;
  const QPointer<CallManager> self(&manager());
  const PendingCallOffer offer = *m_pendingOffer;
  m_remoteEnded = false;
  breadcrumb(QStringLiteral("acceptCall start from=") + offer.from + QStringLiteral(" video=") +
             (video ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" callId=") +
             activeCallId().value_or(QString()));
  bool recovered = true;
  try {
    recovered = co_await m_host->recoverSessionBeforeAnswer();
  } catch (...) {
    // A doubt about the session is no reason not to answer.
    recovered = true;
  }
  if (!self) co_return;
  if (!recovered) {
    m_acceptLatch.end();
    co_return;
  }
  const CallPermission permission = co_await m_host->callPermission(video);
  if (!self) co_return;
  if (permission != CallPermission::granted && !(permission == CallPermission::microphoneOnly && !video)) {
    if (video && permission == CallPermission::microphoneOnly) {
      m_acceptLatch.end();
      co_await acceptCall(false);
      co_return;
    }
    m_host->showMessage(AppLocalizations::of(nullptr).text(tx::callUiMicNeededToAnswerCall));
    handleSetupFailure(QStringLiteral("Microphone permission required"));
    m_acceptLatch.end();
    co_return;
  }
  // Withdrawn while the session and permissions were checked.
  if (!m_pendingOffer || !(*m_pendingOffer == offer)) {
    m_acceptLatch.end();
    co_return;
  }
  const quint64 generation = ++m_callGeneration;
  const auto gone = [&] { return !self || m_callGeneration != generation || m_peerUserId != offer.from; };
  try {
    m_video = video;
    m_peerUserId = offer.from;
    m_lanUnreachablePeers.clear();
    setPhase(CallPhase::connecting, QStringLiteral("Answering…"));
    scheduleConnectionTimeout();
    manager().initialize();
    co_await m_host->showCallConsoleForAccept();
    if (gone()) throw std::runtime_error("the call was withdrawn");
    co_await ensureLocalStream(video);
    if (gone()) throw std::runtime_error("the call was withdrawn");
    co_await createPeerConnection();
    if (gone()) throw std::runtime_error("the call was withdrawn");
    // webrtcbin takes the offer's m-lines for the senders added before it.
    publishLocalMedia();
    WebRtcPeerConnection* pc = m_pc.get();
    const WebRtcSessionDescription remote{offer.type, offer.sdp};
    co_await pc->setRemoteDescription(remote);
    if (gone()) throw std::runtime_error("the call was withdrawn");
    m_lastRemoteSdp = offer.sdp;
    applyEarlyCandidates();
    const WebRtcSessionDescription answer = co_await pc->createAnswer();
    if (gone()) throw std::runtime_error("the call was withdrawn");
    co_await pc->setLocalDescription(answer);
    if (gone()) throw std::runtime_error("the call was withdrawn");
    QJsonObject payload{{QStringLiteral("sdp"), answer.sdp}, {QStringLiteral("type"), answer.type}};
    if (const std::optional<QString> callId = activeCallId()) payload.insert(QStringLiteral("callId"), *callId);
    co_await sendSignal(Signal::answer, offer.from, payload);
    if (gone()) throw std::runtime_error("the call was withdrawn");
    breadcrumb(QStringLiteral("acceptCall SENT answer to ") + offer.from + QStringLiteral(" callId=") +
               activeCallId().value_or(QString()) + QStringLiteral(" — call is live"));
    CallAudioRouter::resetForNewCall();
    CallAudioRouter::applyDefaultForCallType(m_video);
    m_pendingOffer.reset();
    m_pendingOfferTimer.cancel();
    stopIncomingAlert();
    notifyListeners();
    m_host->ensureCallConsoleVisible();
  } catch (...) {
    if (!self) throw;
    if (m_callGeneration != generation || m_peerUserId != offer.from) {
      // Ended or withdrawn meanwhile: that end has said what happened.
      m_acceptLatch.end();
      co_return;
    }
    // The offer rings on (silently) unless something withdrew it.
    if (!m_pendingOffer && !wasWithdrawn(offer)) m_pendingOffer = offer;
    handleSetupFailure(QStringLiteral("Call failed to connect"));
    m_acceptLatch.end();
    throw;
  }
  m_acceptLatch.end();
}

QCoro::Task<> CallIncoming::declineCall() {
  if (!m_pendingOffer) co_return;
  const PendingCallOffer offer = *m_pendingOffer;
  const std::optional<QString> callId = m_incomingCallId;
  // The ringing stops at once, whether or not the caller can be told.
  rememberEndedCall(callId);
  markWithdrawn(offer);
  m_pendingOffer.reset();
  m_pendingOfferTimer.cancel();
  m_incomingCallId.reset();
  m_status = QStringLiteral("Call declined");
  stopIncomingAlert();
  if (!isCallLive()) setPhase(CallPhase::idle);
  m_disconnectGuard.cancel();
  m_host->clearActivePayload();
  notifyListeners();
  QJsonObject payload{{QStringLiteral("reason"), QStringLiteral("declined")}};
  if (callId) payload.insert(QStringLiteral("callId"), *callId);
  co_await sendSignal(Signal::decline, offer.from, payload);
}

void CallIncoming::handleInboundDecline(const QString& from, const QJsonObject&) {
  if (from.isEmpty() || from != m_peerUserId) return;
  m_status = QStringLiteral("Call declined");
  m_remoteEnded = true;
  fireAndForget(endCall(std::nullopt, false, true), QStringLiteral("call.declined"));
}

void CallIncoming::handleInboundHangUp(const QString& from, const QJsonObject& payload) {
  breadcrumb(QStringLiteral("INBOUND hangup from=") + from + QStringLiteral(" (activePeer=") + m_peerUserId +
                 QStringLiteral(" phase=") + callPhaseName(m_phase) + QStringLiteral(" group=") +
                 (m_groupTransport ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" pendingFrom=") +
                 (m_pendingOffer ? m_pendingOffer->from : QString()) + QLatin1Char(')'),
             QStringLiteral("warning"));
  const QString reason = firstOf(payload, {"reason", "Reason"}).toLower();
  // The peer moves the call into a group room.
  if (reason == QLatin1String("upgrade")) return;
  const bool timeout = reason == QLatin1String("timeout");
  if (m_groupTransport) {
    // A participant who hangs up leaves the room's mesh at once.
    if (from.isEmpty() || !m_groupTransport->hasPeer(from)) return;
    m_groupTransport->removeParticipant(from);
    m_peerAudioMuted.remove(from);
    m_peerVideoOff.remove(from);
    m_groupSharing.removeAll(from);
    manager().refreshGroupLists();
    if (m_groupTransport->isEmpty()) {
      m_status = QStringLiteral("Everyone left the call");
      m_remoteEnded = true;
      fireAndForget(endCall(std::nullopt, true, true), QStringLiteral("call.group.hangup"));
      return;
    }
    setStatusNotifying(QStringLiteral("A participant left the call"));
    return;
  }
  if (m_pendingOffer && m_pendingOffer->from == from && m_peerUserId != from) {
    const bool video = incomingOfferHasVideo();
    markWithdrawn(*m_pendingOffer);
    rememberEndedCall(m_pendingOffer->callId);
    m_pendingOffer.reset();
    m_pendingOfferTimer.cancel();
    m_status = timeout ? QStringLiteral("Missed call") : QStringLiteral("Call cancelled");
    stopIncomingAlert();
    CallAudioRouter::stopOutputDeviceWatch();
    setPhase(CallPhase::idle);
    recordMissedCall(video, from);
    m_host->clearActivePayload();
    notifyListeners();
    return;
  }
  if (!from.isEmpty() && from == m_peerUserId) {
    if (m_pendingOffer && m_pendingOffer->from == from) markWithdrawn(*m_pendingOffer);
    m_status = timeout ? QStringLiteral("No answer") : QStringLiteral("Call ended by remote");
    m_remoteEnded = true;
    fireAndForget(endCall(std::nullopt, true, true), QStringLiteral("call.remote_hangup"));
  }
}

void CallIncoming::handleHandledElsewhere(const QString& from, const QJsonObject& payload) {
  const QString action = firstOf(payload, {"action"});
  const QString callId = firstOf(payload, {"callId", "call_id"});
  const std::optional<QString> active = activeCallId();
  breadcrumb(QStringLiteral("INBOUND handledElsewhere from=") + from + QStringLiteral(" action=") + action +
                 QStringLiteral(" callId=") + callId + QStringLiteral(" (activePeer=") + m_peerUserId +
                 QStringLiteral(" activeCallId=") + active.value_or(QString()) + QStringLiteral(" phase=") +
                 callPhaseName(m_phase) + QStringLiteral(") → WILL this dismiss the ACTIVE call? isActive=") +
                 (active && *active == callId ? QStringLiteral("true") : QStringLiteral("false")),
             QStringLiteral("warning"));
  if (!callId.isEmpty() && callId == m_outgoingCallId.value_or(QString())) return;
  const bool ringingHere = m_pendingOffer && m_pendingOffer->from == from;
  const bool inOtherCall = (m_phase == CallPhase::connecting || m_phase == CallPhase::inCall) && m_peerUserId != from;
  if (!ringingHere && inOtherCall) return;
  if (!callId.isEmpty()) {
    if (m_pendingOffer && m_pendingOffer->callId == callId) markWithdrawn(*m_pendingOffer);
    fireAndForget(endCallById(callId, action.isEmpty() ? QStringLiteral("answered") : action),
                  QStringLiteral("call.elsewhere"));
    return;
  }
  if (ringingHere) {
    markWithdrawn(*m_pendingOffer);
    m_pendingOffer.reset();
    m_pendingOfferTimer.cancel();
  }
  stopIncomingAlert();
  CallAudioRouter::stopOutputDeviceWatch();
  try {
    m_host->clearActivePayload();
  } catch (...) {
    // Nothing of the call is left to show either way.
  }
  if (ringingHere || m_phase == CallPhase::ringing)
    setPhase(CallPhase::idle, action == QLatin1String("declined") ? QStringLiteral("Declined on another device")
                                                                  : QStringLiteral("Answered on another device"));
  notifyListeners();
}

QCoro::Task<> CallIncoming::endCallById(QString callId, QString action) {
  if (callId.isEmpty()) co_return;
  rememberEndedCall(callId);
  const bool active = activeCallId().value_or(QString()) == callId;
  const bool pending = m_pendingOffer && m_incomingCallId.value_or(QString()) == callId;
  if (active || pending) {
    if (m_pendingOffer && m_pendingOffer->callId == callId) {
      markWithdrawn(*m_pendingOffer);
      m_pendingOffer.reset();
      m_pendingOfferTimer.cancel();
    }
    co_await endCall(std::nullopt, false, true);
    if (action == QLatin1String("declined"))
      setPhase(CallPhase::idle, QStringLiteral("Declined on another device"));
    else if (action == QLatin1String("answered"))
      setPhase(CallPhase::idle, QStringLiteral("Answered on another device"));
    else if (action == QLatin1String("ended"))
      setPhase(CallPhase::idle, CallManagerText::callEnded);
  }
  notifyListeners();
}
