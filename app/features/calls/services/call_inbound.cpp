/*
 * Sorts the signals that arrive from peers and applies them to the call they belong to. Offers,
 * answers and candidates with a "roomId" go to the group call, or are dropped when there is none;
 * the others concern the one-to-one call. An offer that passes the checks opens a ringing call,
 * and later candidates, hang-ups and notices from other devices are judged against that pending
 * offer and the current peer. The class keeps no state of its own: it reads the manager's and
 * changes it through the manager and the owner. The ending of a call is mostly started without
 * waiting for it.
 */
#include "features/calls/services/call_inbound.h"

#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_link.h"
#include "features/calls/services/call_owner.h"
#include "features/calls/services/call_progress.h"
#include "features/calls/services/call_remote_control.h"
#include "features/calls/services/call_renegotiation.h"
#include "features/calls/services/call_stickers.h"
#include "features/calls/services/call_values.h"
#include "platform/webrtc/webrtc_peer_connection.h"

#include <QPointer>

namespace {

// Asks for both fields to be present and not null. Their content is not looked at, so an empty
// string passes.
bool hasDescription(const QJsonObject& payload) {
  const QJsonValue type = payload.value(QLatin1String("type"));
  const QJsonValue sdp = payload.value(QLatin1String("sdp"));
  return !type.isUndefined() && !type.isNull() && !sdp.isUndefined() && !sdp.isNull();
}

}  // namespace

bool CallInbound::shouldBusyDecline(const QString& activePeer, const QString& sender,
                                                 const std::optional<QString>& incomingCallId,
                                                 const QString& offerCallId, const QString& pendingCaller) {
  // The peer of the call and the caller already ringing are ignored, not declined: a "busy" to
  // them would turn down the very call in progress.
  if (sender == activePeer || sender == pendingCaller) return false;
  if (offerCallId.isEmpty()) return true;
  // While call "7" is coming in, another sender's offer with id "7" is ignored and one with id "8"
  // is declined. With no incoming id, any named offer from a third person is declined.
  return offerCallId != incomingCallId.value_or(QString());
}

bool CallInbound::isForActiveCall(const QString& activePeer, const QString& sender,
                                               const std::optional<QString>& activeCallId, const QString& offerCallId) {
  // Without the empty check, an empty sender would match the empty peer of a manager that has no
  // call.
  if (activePeer.isEmpty() || sender != activePeer) return false;
  const QString active = activeCallId.value_or(QString());
  // An id missing on either side counts as a match, so the sender decides: "7" against ""
  // renegotiates, "7" against "8" does not.
  return active.isEmpty() || offerCallId.isEmpty() || active == offerCallId;
}

void CallInbound::onOffer(const QString& from, const QJsonObject& payload) {
  if (!hasDescription(payload)) return;
  const QString type = CallJson::text(payload.value(QLatin1String("type")));
  const QString sdp = CallJson::text(payload.value(QLatin1String("sdp")));
  // Real offers are a few KiB; one past the cap is not kept or rung.
  if (WebRtcPeerConnection::descriptionTooLarge(sdp)) {
    m_owner.breadcrumb(QStringLiteral("refused an oversized offer from=") + from, QStringLiteral("warning"));
    return;
  }
  // Room offers leave here and so never ring. The size check above comes first and therefore
  // covers them too.
  if (!CallJson::text(payload.value(QLatin1String("roomId"))).isEmpty()) {
    if (m_manager.groupCall()) m_manager.groupCall()->routeSignal(QStringLiteral("offer"), from, payload);
    return;
  }
  const QString callId = CallJson::firstOf(payload, {"callId", "call_id"});
  // This has to come before the busy checks, which ignore offers from the call's own peer and
  // would swallow a renegotiation. It also needs a connection to answer on: a repeated offer for a
  // call still ringing without one falls through to the resend check below.
  if (m_manager.call() && m_manager.call()->link().connection() &&
      isForActiveCall(m_manager.call()->peerUserId(), from, m_manager.call()->activeCallId(), callId)) {
    fireAndForget(m_manager.call()->renegotiation().answer(from, sdp, type), QStringLiteral("call.renegotiation_answer"));
    return;
  }
  // A caller's resend can arrive after its hang-up. onHangUp() remembers the id as ended, and this
  // check keeps such an offer from ringing again.
  if (!callId.isEmpty() && m_manager.ringing().isEnded(callId)) return;
  const std::optional<QString> incoming = m_manager.call() ? m_manager.call()->incomingCallId() : std::nullopt;
  const bool busy = m_manager.isCallLive() || m_manager.hasPendingIncomingOffer();
  // The caller sends its offer again every 3 s.
  if (!callId.isEmpty() && callId == incoming.value_or(QString()) && busy) return;
  if (busy) {
    const QString pendingCaller = m_manager.pendingOffer() ? m_manager.pendingOffer()->from : QString();
    if (!shouldBusyDecline(m_manager.peerUserId(), from, incoming, callId, pendingCaller)) return;
    m_manager.hub().sendUnawaited(CallHubLink::Signal::decline, from, QJsonObject{{"reason", "busy"}},
                                   QStringLiteral("call.busy"));
    // The user finds the call in the conversation and the calls list once
    // the one in progress is over; the caller's offer comes again every 3 s,
    // noted once.
    const QString caller = CallJson::firstOf(payload, {"callerName", "caller_name"}).trimmed();
    // For call id "42" the key is "busy_42" at every resend, so the repeated offers all name the
    // same record.
    const QString key = QStringLiteral("busy_") +
                        (callId.isEmpty() ? from + QLatin1Char('_') + QString::number(Clock::instance().nowMsSinceEpoch())
                                          : callId);
    m_manager.ringing().recordWhileBusy(key, sdp.contains(QLatin1String("m=video")), from,
                                        caller.isEmpty() ? m_manager.labels().displayLabelFor(from) : caller);
    return;
  }

  QString name = CallJson::firstOf(payload, {"callerName", "caller_name"}).trimmed();
  // The kind is compared in lower case, so "AI_Agent" marks the name as well. A caller without a
  // name is left unmarked.
  const QString kind = CallJson::firstOf(payload, {"callerKind", "caller_kind"}).trimmed().toLower();
  if (!name.isEmpty() && kind == QLatin1String("ai_agent")) name = CallPeerLabels::markAiCallerName(name);
  // Registered before the call opens, because the "Incoming … call from" text below asks for this
  // peer's label.
  m_manager.labels().registerLabel(from, name);
  // A group invite that rang gives way to the call.
  if (m_manager.groupCall() && !m_manager.groupCall()->transport() && !m_manager.groupCall()->isLive()) m_owner.finishGroupCall();
  m_manager.ringing().forgetWithdrawn();
  // Candidates may have been kept from several senders while nothing was ringing. Those of this
  // caller belong to the offer being opened, so they must survive this step.
  m_manager.ringing().keepOnlyEarlyCandidatesOf(from);
  // An "m=video" line in the SDP describes a video stream, which is what makes this a video call;
  // without one it rings as a voice call.
  const PendingCallOffer offer{sdp.contains(QLatin1String("m=video")), from, callId, sdp, type};
  // Must come before the progress step below, which uses call() without a check and relies on the
  // ringing call being there.
  m_owner.openRingingCall(offer);
  m_manager.ringing().ringFor(m_manager.ringing().callerLabel(), offer.hasVideo());
  m_manager.call()->progress().setPhase(CallPhase::ringing,
                              QStringLiteral("Incoming ") +
                                  (offer.hasVideo() ? QStringLiteral("video") : QStringLiteral("voice")) +
                                  QStringLiteral(" call from ") + m_manager.labels().displayLabelFor(from));
  // The caller reads "Ringing…"; always over the hub, and nothing waits for it.
  fireAndForget(
      [](QPointer<CallManager> self, QString to) -> QCoro::Task<> {
        // The coroutine gets its values as parameters, which are copied into its frame, and
        // captures nothing: captures would live in the lambda object, which is gone once this
        // statement ends. The QPointer turns null if the manager goes first.
        try {
          const QJsonObject ringing{{"kind", "ringing"}};
          if (self) co_await self->hub().signaling().sendReaction(to, ringing);
        } catch (...) {
          // The caller just does not read "Ringing…".
        }
      }(QPointer<CallManager>(&m_manager), from),
      QStringLiteral("call.ringing_notice"));
  m_manager.notifyListeners();
}

void CallInbound::onAnswer(const QString& from, const QJsonObject& payload) {
  if (!hasDescription(payload)) return;
  // Stands before the room check, so the cap holds for group answers as well as one-to-one ones.
  if (WebRtcPeerConnection::descriptionTooLarge(CallJson::text(payload.value(QLatin1String("sdp"))))) {
    m_owner.breadcrumb(QStringLiteral("refused an oversized answer from=") + from, QStringLiteral("warning"));
    return;
  }
  if (!CallJson::text(payload.value(QLatin1String("roomId"))).isEmpty()) {
    if (m_manager.groupCall()) m_manager.groupCall()->routeSignal(QStringLiteral("answer"), from, payload);
    return;
  }
  if (m_manager.call()) m_manager.call()->handleAnswer(from, payload);
}

void CallInbound::onIceCandidate(const QString& from, const QJsonObject& payload) {
  // WebRTC uses an empty candidate to mark the end of gathering; it holds no address to add.
  if (CallJson::text(payload.value(QLatin1String("candidate"))).isEmpty()) return;
  if (!CallJson::text(payload.value(QLatin1String("roomId"))).isEmpty()) {
    if (m_manager.groupCall()) m_manager.groupCall()->routeSignal(QStringLiteral("ice"), from, payload);
    return;
  }
  // Over the LAN each signal is a request of its own: a caller's first
  // candidates can come before its offer.
  if (!m_manager.isCallLive() && !m_manager.hasPendingIncomingOffer()) {
    // Kept until an offer rings. onOffer() then drops what came from anyone but its caller.
    m_manager.ringing().keepEarlyCandidate({from, payload});
    return;
  }
  if (m_manager.call()) m_manager.call()->link().addRemoteCandidate(from, payload);
}

void CallInbound::onHangUp(const QString& from, const QJsonObject& payload) {
  // A group invite that is still ringing has no transport, so it does not count as a group call
  // here.
  const bool group = m_manager.groupCall() && m_manager.groupCall()->transport();
  // Written before any of the returns below, so ignored hang-ups leave a trace too.
  m_owner.breadcrumb(QStringLiteral("INBOUND hangup from=") + from + QStringLiteral(" (activePeer=") + m_manager.peerUserId() +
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
    if (from.isEmpty() || !m_manager.groupCall()->transport()->hasPeer(from)) return;
    // False is taken to mean that nobody is left, and the whole call ends; otherwise the call goes
    // on and just the status changes.
    if (!m_manager.groupCall()->onParticipantGone(from, false)) {
      m_owner.setStatus(QStringLiteral("Everyone left the call"));
      m_manager.groupCall()->markRemoteEnded();
      fireAndForget(m_manager.endCall(std::nullopt, true, true), QStringLiteral("call.group.hangup"));
      return;
    }
    m_owner.setStatusNotifying(QStringLiteral("A participant left the call"));
    return;
  }
  const std::optional<PendingCallOffer> offer = m_manager.pendingOffer();
  const QString peer = m_manager.peerUserId();
  // The caller gave up before the call was taken: its offer is pending, but it is not yet the
  // call's peer. A hang-up from the peer itself goes to the branch further down.
  if (offer && offer->from == from && peer != from) {
    const bool video = offer->hasVideo();
    // Read before finishCall(), like the video flag, because the missed-call record after it still
    // needs both.
    const std::optional<QString> incoming = m_manager.call()->incomingCallId();
    m_manager.ringing().markWithdrawn(*offer);
    m_manager.ringing().rememberEnded(offer->callId);
    m_manager.ringing().stopTimeout();
    m_owner.setStatus(timeout ? QStringLiteral("Missed call") : QStringLiteral("Call cancelled"));
    m_owner.finishCall();
    // An incoming id "42" is the key as it stands. Without an id, a call from "bob" at 1700 ms
    // gets "missed_bob_1700", so two such calls at different times stay two entries.
    const QString key = incoming && !incoming->isEmpty() ? *incoming
                                                         : QStringLiteral("missed_") + from + QLatin1Char('_') +
                                                               QString::number(Clock::instance().nowMsSinceEpoch());
    m_manager.ringing().recordMissed(key, video, from, m_manager.labels().displayLabelFor(from));
    m_manager.host().clearActivePayload();
    m_manager.notifyListeners();
    return;
  }
  if (!from.isEmpty() && from == peer) {
    if (offer && offer->from == from) m_manager.ringing().markWithdrawn(*offer);
    m_owner.setStatus(timeout ? QStringLiteral("No answer") : QStringLiteral("Call ended by remote"));
    // Marked before endCall() starts, so that the ending already finds the call as ended by the
    // far side. The status is set earlier for the same reason.
    m_manager.call()->markRemoteEnded();
    fireAndForget(m_manager.endCall(std::nullopt, true, true), QStringLiteral("call.remote_hangup"));
  }
}

void CallInbound::onDecline(const QString& from, const QJsonObject& payload) {
  // The empty check matters when there is no call: an empty sender would equal the empty peer, and
  // call() is used below without a check.
  if (from.isEmpty() || from != m_manager.peerUserId()) return;
  // A callee already in a call declines with "busy": the caller is told so
  // (and offered to write instead), not that the call was turned down.
  const bool busy = CallJson::firstOf(payload, {"reason", "Reason"}).toLower() == QLatin1String("busy");
  m_owner.setStatus(busy ? CallText::onAnotherCall : QStringLiteral("Call declined"));
  m_manager.call()->markRemoteEnded();
  fireAndForget(m_manager.endCall(std::nullopt, false, true), QStringLiteral("call.declined"));
}

void CallInbound::onHandledElsewhere(const QString& from, const QJsonObject& payload) {
  const QString action = CallJson::firstOf(payload, {"action"});
  const QString callId = CallJson::firstOf(payload, {"callId", "call_id"});
  // Goes into the breadcrumb and nothing else; the decisions below rest on the outgoing id, the
  // pending offer and the phase.
  std::optional<QString> active;
  if (m_manager.groupCall())
    active = m_manager.groupCall()->activeCallId();
  else if (m_manager.call())
    active = m_manager.call()->activeCallId();
  const QString peer = m_manager.peerUserId();
  m_owner.breadcrumb(QStringLiteral("INBOUND handledElsewhere from=") + from + QStringLiteral(" action=") + action +
                 QStringLiteral(" callId=") + callId + QStringLiteral(" (activePeer=") + peer +
                 QStringLiteral(" activeCallId=") + active.value_or(QString()) + QStringLiteral(" phase=") +
                 callPhaseName(m_manager.phase()) + QStringLiteral(") → WILL this dismiss the ACTIVE call? isActive=") +
                 (active && *active == callId ? QStringLiteral("true") : QStringLiteral("false")),
             QStringLiteral("warning"));
  const std::optional<QString> outgoing = m_manager.groupCall()  ? m_manager.groupCall()->outgoingCallId()
                                          : m_manager.call() ? m_manager.call()->outgoingCallId()
                                                   : std::nullopt;
  // A notice about the call this device placed itself must not end it.
  if (!callId.isEmpty() && callId == outgoing.value_or(QString())) return;
  const std::optional<PendingCallOffer> offer = m_manager.pendingOffer();
  const bool ringingHere = offer && offer->from == from;
  const bool inOtherCall = (m_manager.phase() == CallPhase::connecting || m_manager.phase() == CallPhase::inCall) && peer != from;
  // During a call with A, a notice from B is ignored unless B's offer is pending here. Without
  // this, another device answering B could disturb the call with A.
  if (!ringingHere && inOtherCall) return;
  if (!callId.isEmpty()) {
    if (offer && offer->callId == callId) m_manager.ringing().markWithdrawn(*offer);
    // A notice that names its call is settled by that id, and an empty action counts as
    // "answered". What follows handles notices without an id, which have just the sender and the
    // phase to go by.
    fireAndForget(m_manager.endCallById(callId, action.isEmpty() ? QStringLiteral("answered") : action),
                  QStringLiteral("call.elsewhere"));
    return;
  }
  // Worked out now because the steps below can finish the call and change the phase it is read
  // from.
  const bool toIdle = ringingHere || m_manager.phase() == CallPhase::ringing;
  if (toIdle)
    m_owner.setStatus(action == QLatin1String("declined") ? QStringLiteral("Declined on another device")
                                                   : QStringLiteral("Answered on another device"));
  if (ringingHere) {
    m_manager.ringing().markWithdrawn(*offer);
    m_manager.ringing().stopTimeout();
    // In a live call the pending offer alone is dropped and the call stays. Otherwise the ringing
    // was the whole call, and it is finished.
    if (m_manager.call()->isLive())
      m_manager.call()->setPendingOffer(std::nullopt);
    else
      m_owner.finishCall();
  }
  m_manager.ringing().stopAlert();
  try {
    m_manager.host().clearActivePayload();
  } catch (...) {
    // Nothing of the call is left to show either way.
  }
  if (toIdle) {
    // call() is tested again here because finishCall() above may have taken the call away.
    if (m_manager.call() && m_manager.call()->phase() == CallPhase::ringing) m_manager.call()->progress().setPhase(CallPhase::idle);
    if (m_manager.groupCall() && m_manager.groupCall()->phase() == CallPhase::ringing) m_manager.groupCall()->progress().setPhase(CallPhase::idle);
  }
  m_manager.notifyListeners();
}

void CallInbound::onReaction(const QString& from, const QJsonObject& payload) {
  if (!m_manager.isCallLive()) return;
  // Only the people of this call: anyone else could fake a state, raise
  // the remote-control question or grow the camera list.
  const bool group = m_manager.groupCall() && m_manager.groupCall()->transport();
  // In a group anyone in the room counts; in a one-to-one call just its peer does. An empty sender
  // is refused before either test.
  const bool participant = !from.isEmpty() && (group ? m_manager.groupCall()->isParticipant(from) : from == m_manager.peerUserId());
  if (!participant) return;
  // The person's signals reach every device of the account: one that names
  // another call belongs to another device's call with them.
  if (!group && m_manager.call()) {
    const QString callId = CallJson::firstOf(payload, {"callId", "call_id"});
    const std::optional<QString> own = m_manager.call()->activeCallId();
    // With "42" as the active call, a message naming "43" is dropped. If either side has no id,
    // the message is accepted on the sender alone.
    if (!callId.isEmpty() && own && !own->isEmpty() && callId != *own) return;
  }
  if (CallJson::is(payload, "type", "remoteControl")) {
    m_manager.controls()->remoteControl().handle(from, payload, m_manager.peerUserId());
    return;
  }
  if (CallJson::is(payload, "kind", "ringing")) {
    // Applies while still calling, so a late notice cannot overwrite the status of a call that has
    // moved on. A repeated notice changes nothing and does not wake the listeners.
    if (m_manager.phase() == CallPhase::calling && m_manager.status() != QLatin1String("Ringing…")) {
      m_owner.setStatus(QStringLiteral("Ringing…"));
      m_manager.notifyListeners();
    }
    return;
  }
  // True means the payload was a state message and is used up; anything else is tried as a
  // sticker.
  if (group ? m_manager.groupCall()->applyPeerState(from, payload) : m_manager.call()->applyPeerState(from, payload)) return;
  const QString sticker = CallJson::text(payload.value(QLatin1String("sticker")));
  // Only the stickers the picker offers are shown.
  if (sticker.isEmpty() || !CallStickers::isSticker(sticker)) return;
  m_manager.reactions().received(sticker);
}

// The LAN peer of the call cannot be reached: with the hub up the call moves
// there on a fresh path, without it the call is over.
QCoro::Task<> CallInbound::onLanPeerUnreachable() {
  const QPointer<CallManager> self(&m_manager);
  if (m_manager.hub().isConnected()) {
    // LAN goes first: one-to-one signals travel over it while it is on, and the renegotiation
    // requested below has to reach the peer through the hub.
    co_await m_manager.hub().disableLan();
    // The manager can go away during the wait, and this object's references would then lead
    // nowhere, so nothing of it is touched before this check.
    if (!self) co_return;
    if (m_manager.isCallLive() && m_manager.call() && m_manager.call()->link().connection()) m_manager.call()->renegotiation().request(true);
    m_owner.setStatus(CallText::reconnecting);
    m_manager.notifyListeners();
    co_return;
  }
  if (!m_manager.isCallLive()) co_return;
  m_owner.setStatus(QStringLiteral("Peer left the network"));
  co_await m_manager.endCall(std::nullopt, true, true);
}
