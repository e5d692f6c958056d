#include "features/calls/services/call_inbound.h"

#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_link.h"
#include "features/calls/services/call_progress.h"
#include "features/calls/services/call_renegotiation.h"
#include "features/calls/services/call_stickers.h"
#include "features/calls/services/call_values.h"
#include "platform/webrtc/webrtc_peer_connection.h"

#include <QPointer>

namespace {

bool hasDescription(const QJsonObject& payload) {
  const QJsonValue type = payload.value(QLatin1String("type"));
  const QJsonValue sdp = payload.value(QLatin1String("sdp"));
  return !type.isUndefined() && !type.isNull() && !sdp.isUndefined() && !sdp.isNull();
}

}  // namespace

bool CallInbound::shouldBusyDecline(const QString& activePeer, const QString& sender,
                                                 const std::optional<QString>& incomingCallId,
                                                 const QString& offerCallId, const QString& pendingCaller) {
  if (sender == activePeer || sender == pendingCaller) return false;
  if (offerCallId.isEmpty()) return true;
  return offerCallId != incomingCallId.value_or(QString());
}

bool CallInbound::isForActiveCall(const QString& activePeer, const QString& sender,
                                               const std::optional<QString>& activeCallId, const QString& offerCallId) {
  if (activePeer.isEmpty() || sender != activePeer) return false;
  const QString active = activeCallId.value_or(QString());
  return active.isEmpty() || offerCallId.isEmpty() || active == offerCallId;
}

void CallInbound::onOffer(const QString& from, const QJsonObject& payload) {
  if (!hasDescription(payload)) return;
  const QString type = CallJson::text(payload.value(QLatin1String("type")));
  const QString sdp = CallJson::text(payload.value(QLatin1String("sdp")));
  // Real offers are a few KiB; one past the cap is not kept or rung.
  if (WebRtcPeerConnection::descriptionTooLarge(sdp)) {
    m_manager.breadcrumb(QStringLiteral("refused an oversized offer from=") + from, QStringLiteral("warning"));
    return;
  }
  if (!CallJson::text(payload.value(QLatin1String("roomId"))).isEmpty()) {
    if (m_manager.m_group) m_manager.m_group->routeSignal(QStringLiteral("offer"), from, payload);
    return;
  }
  const QString callId = CallJson::firstOf(payload, {"callId", "call_id"});
  if (m_manager.m_call && m_manager.m_call->link().connection() &&
      isForActiveCall(m_manager.m_call->peerUserId(), from, m_manager.m_call->activeCallId(), callId)) {
    fireAndForget(m_manager.m_call->renegotiation().answer(from, sdp, type), QStringLiteral("call.renegotiation_answer"));
    return;
  }
  if (!callId.isEmpty() && m_manager.m_ringing.isEnded(callId)) return;
  const std::optional<QString> incoming = m_manager.m_call ? m_manager.m_call->incomingCallId() : std::nullopt;
  const bool busy = m_manager.isCallLive() || m_manager.hasPendingIncomingOffer();
  // The caller sends its offer again every 3 s.
  if (!callId.isEmpty() && callId == incoming.value_or(QString()) && busy) return;
  if (busy) {
    const QString pendingCaller = m_manager.pendingOffer() ? m_manager.pendingOffer()->from : QString();
    if (!shouldBusyDecline(m_manager.peerUserId(), from, incoming, callId, pendingCaller)) return;
    m_manager.m_hub->sendUnawaited(CallHubLink::Signal::decline, from, QJsonObject{{"reason", "busy"}},
                                   QStringLiteral("call.busy"));
    // The user finds the call in the conversation and the calls list once
    // the one in progress is over; the caller's offer comes again every 3 s,
    // noted once.
    const QString caller = CallJson::firstOf(payload, {"callerName", "caller_name"}).trimmed();
    const QString key = QStringLiteral("busy_") +
                        (callId.isEmpty() ? from + QLatin1Char('_') + QString::number(Clock::instance().nowMsSinceEpoch())
                                          : callId);
    m_manager.m_ringing.recordWhileBusy(key, sdp.contains(QLatin1String("m=video")), from,
                                        caller.isEmpty() ? m_manager.m_labels.displayLabelFor(from) : caller);
    return;
  }

  QString name = CallJson::firstOf(payload, {"callerName", "caller_name"}).trimmed();
  const QString kind = CallJson::firstOf(payload, {"callerKind", "caller_kind"}).trimmed().toLower();
  if (!name.isEmpty() && kind == QLatin1String("ai_agent")) name = CallPeerLabels::markAiCallerName(name);
  m_manager.m_labels.registerLabel(from, name);
  // A group invite that rang gives way to the call.
  if (m_manager.m_group && !m_manager.m_group->transport() && !m_manager.m_group->isLive()) m_manager.finishGroup();
  m_manager.m_ringing.forgetWithdrawn();
  m_manager.m_ringing.keepOnlyEarlyCandidatesOf(from);
  const PendingCallOffer offer{sdp.contains(QLatin1String("m=video")), from, callId, sdp, type};
  m_manager.m_call = std::make_unique<Call>(m_manager, offer);
  m_manager.m_ringing.ringFor(m_manager.m_ringing.callerLabel(), offer.hasVideo());
  m_manager.m_call->progress().setPhase(CallPhase::ringing,
                              QStringLiteral("Incoming ") +
                                  (offer.hasVideo() ? QStringLiteral("video") : QStringLiteral("voice")) +
                                  QStringLiteral(" call from ") + m_manager.m_labels.displayLabelFor(from));
  // The caller reads "Ringing…"; always over the hub, and nothing waits for it.
  fireAndForget(
      [](QPointer<CallManager> self, QString to) -> QCoro::Task<> {
        try {
          const QJsonObject ringing{{"kind", "ringing"}};
          if (self) co_await self->m_hub->signaling().sendReaction(to, ringing);
        } catch (...) {
          // The caller just does not read "Ringing…".
        }
      }(QPointer<CallManager>(&m_manager), from),
      QStringLiteral("call.ringing_notice"));
  m_manager.notifyListeners();
}

void CallInbound::onAnswer(const QString& from, const QJsonObject& payload) {
  if (!hasDescription(payload)) return;
  if (WebRtcPeerConnection::descriptionTooLarge(CallJson::text(payload.value(QLatin1String("sdp"))))) {
    m_manager.breadcrumb(QStringLiteral("refused an oversized answer from=") + from, QStringLiteral("warning"));
    return;
  }
  if (!CallJson::text(payload.value(QLatin1String("roomId"))).isEmpty()) {
    if (m_manager.m_group) m_manager.m_group->routeSignal(QStringLiteral("answer"), from, payload);
    return;
  }
  if (m_manager.m_call) m_manager.m_call->handleAnswer(from, payload);
}

void CallInbound::onIceCandidate(const QString& from, const QJsonObject& payload) {
  if (CallJson::text(payload.value(QLatin1String("candidate"))).isEmpty()) return;
  if (!CallJson::text(payload.value(QLatin1String("roomId"))).isEmpty()) {
    if (m_manager.m_group) m_manager.m_group->routeSignal(QStringLiteral("ice"), from, payload);
    return;
  }
  // Over the LAN each signal is a request of its own: a caller's first
  // candidates can come before its offer.
  if (!m_manager.isCallLive() && !m_manager.hasPendingIncomingOffer()) {
    m_manager.m_ringing.keepEarlyCandidate({from, payload});
    return;
  }
  if (m_manager.m_call) m_manager.m_call->link().addRemoteCandidate(from, payload);
}

void CallInbound::onHangUp(const QString& from, const QJsonObject& payload) {
  const bool group = m_manager.m_group && m_manager.m_group->transport();
  m_manager.breadcrumb(QStringLiteral("INBOUND hangup from=") + from + QStringLiteral(" (activePeer=") + m_manager.peerUserId() +
                 QStringLiteral(" phase=") + callPhaseName(m_manager.phase()) + QStringLiteral(" group=") + callFlagText(group) +
                 QStringLiteral(" pendingFrom=") + (m_manager.pendingOffer() ? m_manager.pendingOffer()->from : QString()) +
                 QLatin1Char(')'),
             QStringLiteral("warning"));
  const QString reason = CallJson::firstOf(payload, {"reason", "Reason"}).toLower();
  // The peer moves the call into a group room.
  if (reason == QLatin1String("upgrade")) return;
  const bool timeout = reason == QLatin1String("timeout");
  if (group) {
    // A participant who hangs up leaves the room's mesh at once.
    if (from.isEmpty() || !m_manager.m_group->transport()->hasPeer(from)) return;
    if (!m_manager.m_group->onParticipantGone(from, false)) {
      m_manager.m_status = QStringLiteral("Everyone left the call");
      m_manager.m_group->markRemoteEnded();
      fireAndForget(m_manager.endCall(std::nullopt, true, true), QStringLiteral("call.group.hangup"));
      return;
    }
    m_manager.setStatusNotifying(QStringLiteral("A participant left the call"));
    return;
  }
  const std::optional<PendingCallOffer> offer = m_manager.pendingOffer();
  const QString peer = m_manager.peerUserId();
  if (offer && offer->from == from && peer != from) {
    const bool video = offer->hasVideo();
    const std::optional<QString> incoming = m_manager.m_call->incomingCallId();
    m_manager.m_ringing.markWithdrawn(*offer);
    m_manager.m_ringing.rememberEnded(offer->callId);
    m_manager.m_ringing.stopTimeout();
    m_manager.m_status = timeout ? QStringLiteral("Missed call") : QStringLiteral("Call cancelled");
    m_manager.finishCall();
    const QString key = incoming && !incoming->isEmpty() ? *incoming
                                                         : QStringLiteral("missed_") + from + QLatin1Char('_') +
                                                               QString::number(Clock::instance().nowMsSinceEpoch());
    m_manager.m_ringing.recordMissed(key, video, from, m_manager.m_labels.displayLabelFor(from));
    m_manager.m_host->clearActivePayload();
    m_manager.notifyListeners();
    return;
  }
  if (!from.isEmpty() && from == peer) {
    if (offer && offer->from == from) m_manager.m_ringing.markWithdrawn(*offer);
    m_manager.m_status = timeout ? QStringLiteral("No answer") : QStringLiteral("Call ended by remote");
    m_manager.m_call->markRemoteEnded();
    fireAndForget(m_manager.endCall(std::nullopt, true, true), QStringLiteral("call.remote_hangup"));
  }
}

void CallInbound::onDecline(const QString& from, const QJsonObject& payload) {
  if (from.isEmpty() || from != m_manager.peerUserId()) return;
  // A callee already in a call declines with "busy": the caller is told so
  // (and offered to write instead), not that the call was turned down.
  const bool busy = CallJson::firstOf(payload, {"reason", "Reason"}).toLower() == QLatin1String("busy");
  m_manager.m_status = busy ? CallText::onAnotherCall : QStringLiteral("Call declined");
  m_manager.m_call->markRemoteEnded();
  fireAndForget(m_manager.endCall(std::nullopt, false, true), QStringLiteral("call.declined"));
}

void CallInbound::onHandledElsewhere(const QString& from, const QJsonObject& payload) {
  const QString action = CallJson::firstOf(payload, {"action"});
  const QString callId = CallJson::firstOf(payload, {"callId", "call_id"});
  std::optional<QString> active;
  if (m_manager.m_group)
    active = m_manager.m_group->activeCallId();
  else if (m_manager.m_call)
    active = m_manager.m_call->activeCallId();
  const QString peer = m_manager.peerUserId();
  m_manager.breadcrumb(QStringLiteral("INBOUND handledElsewhere from=") + from + QStringLiteral(" action=") + action +
                 QStringLiteral(" callId=") + callId + QStringLiteral(" (activePeer=") + peer +
                 QStringLiteral(" activeCallId=") + active.value_or(QString()) + QStringLiteral(" phase=") +
                 callPhaseName(m_manager.phase()) + QStringLiteral(") → WILL this dismiss the ACTIVE call? isActive=") +
                 (active && *active == callId ? QStringLiteral("true") : QStringLiteral("false")),
             QStringLiteral("warning"));
  const std::optional<QString> outgoing = m_manager.m_group  ? m_manager.m_group->outgoingCallId()
                                          : m_manager.m_call ? m_manager.m_call->outgoingCallId()
                                                   : std::nullopt;
  if (!callId.isEmpty() && callId == outgoing.value_or(QString())) return;
  const std::optional<PendingCallOffer> offer = m_manager.pendingOffer();
  const bool ringingHere = offer && offer->from == from;
  const bool inOtherCall = (m_manager.phase() == CallPhase::connecting || m_manager.phase() == CallPhase::inCall) && peer != from;
  if (!ringingHere && inOtherCall) return;
  if (!callId.isEmpty()) {
    if (offer && offer->callId == callId) m_manager.m_ringing.markWithdrawn(*offer);
    fireAndForget(m_manager.endCallById(callId, action.isEmpty() ? QStringLiteral("answered") : action),
                  QStringLiteral("call.elsewhere"));
    return;
  }
  const bool toIdle = ringingHere || m_manager.phase() == CallPhase::ringing;
  if (toIdle)
    m_manager.m_status = action == QLatin1String("declined") ? QStringLiteral("Declined on another device")
                                                   : QStringLiteral("Answered on another device");
  if (ringingHere) {
    m_manager.m_ringing.markWithdrawn(*offer);
    m_manager.m_ringing.stopTimeout();
    if (m_manager.m_call->isLive())
      m_manager.m_call->setPendingOffer(std::nullopt);
    else
      m_manager.finishCall();
  }
  m_manager.m_ringing.stopAlert();
  CallAudioRouter::stopOutputDeviceWatch();
  try {
    m_manager.m_host->clearActivePayload();
  } catch (...) {
    // Nothing of the call is left to show either way.
  }
  if (toIdle) {
    if (m_manager.m_call && m_manager.m_call->phase() == CallPhase::ringing) m_manager.m_call->progress().setPhase(CallPhase::idle);
    if (m_manager.m_group && m_manager.m_group->phase() == CallPhase::ringing) m_manager.m_group->progress().setPhase(CallPhase::idle);
  }
  m_manager.notifyListeners();
}

void CallInbound::onReaction(const QString& from, const QJsonObject& payload) {
  if (!m_manager.isCallLive()) return;
  // Only the people of this call: anyone else could fake a state, raise
  // the remote-control question or grow the camera list.
  const bool group = m_manager.m_group && m_manager.m_group->transport();
  const bool participant = !from.isEmpty() && (group ? m_manager.m_group->isParticipant(from) : from == m_manager.peerUserId());
  if (!participant) return;
  if (CallJson::is(payload, "type", "remoteControl")) {
    m_manager.m_host->handleRemoteControl(from, payload, m_manager.peerUserId());
    return;
  }
  if (CallJson::is(payload, "kind", "ringing")) {
    if (m_manager.phase() == CallPhase::calling && m_manager.m_status != QLatin1String("Ringing…")) {
      m_manager.m_status = QStringLiteral("Ringing…");
      m_manager.notifyListeners();
    }
    return;
  }
  if (group ? m_manager.m_group->applyPeerState(from, payload) : m_manager.m_call->applyPeerState(from, payload)) return;
  const QString sticker = CallJson::text(payload.value(QLatin1String("sticker")));
  // Only the stickers the picker offers are shown.
  if (sticker.isEmpty() || !CallStickers::isSticker(sticker)) return;
  m_manager.m_reactions.received(sticker);
}

// The LAN peer of the call cannot be reached: with the hub up the call moves
// there on a fresh path, without it the call is over.
QCoro::Task<> CallInbound::onLanPeerUnreachable() {
  const QPointer<CallManager> self(&m_manager);
  if (m_manager.m_hub->isConnected()) {
    co_await m_manager.m_hub->disableLan();
    if (!self) co_return;
    if (m_manager.isCallLive() && m_manager.m_call && m_manager.m_call->link().connection()) m_manager.m_call->renegotiation().request(true);
    m_manager.m_status = CallText::reconnecting;
    m_manager.notifyListeners();
    co_return;
  }
  if (!m_manager.isCallLive()) co_return;
  m_manager.m_status = QStringLiteral("Peer left the network");
  co_await m_manager.endCall(std::nullopt, true, true);
}
