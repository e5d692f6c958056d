// The one-to-one calls of the manager (call_manager.h): placing one, the
// offers that ring (a renegotiation of the live call, a stale or repeated
// one, busy, ringing), answering, declining, the 60 s ringing timeout and the
// missed call, the signals that end or withdraw a call, the end of a call,
// the state messages and stickers of a live call, and the LAN peer lost.

#include "features/calls/services/call_manager.h"

#include "core/runtime/async.h"
#include "features/calls/services/call_stickers.h"
#include "l10n/keys/call.h"
#include "l10n/keys/comm.h"
#include "platform/webrtc/webrtc_peer_connection.h"

#include <QPointer>

#include <exception>

#if defined(__GLIBC__)
#include <execinfo.h>
#endif

namespace {

// The stack of the caller, for the breadcrumb that says who ended a call.
QString stackTrace() {
#if defined(__GLIBC__)
  void* frames[32];
  const int n = backtrace(frames, 32);
  char** symbols = backtrace_symbols(frames, n);
  if (!symbols) return {};
  QStringList lines;
  for (int i = 1; i < n; ++i) lines << QString::fromLocal8Bit(symbols[i]);
  free(symbols);
  return lines.join(QLatin1Char('\n'));
#else
  return {};
#endif
}

QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// The first of the keys the payload has, as text.
QString firstOf(const QJsonObject& payload, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const QJsonValue v = payload.value(QLatin1String(key));
    if (!v.isUndefined() && !v.isNull()) return CallJson::text(v);
  }
  return {};
}

bool hasDescription(const QJsonObject& payload) {
  const QJsonValue type = payload.value(QLatin1String("type"));
  const QJsonValue sdp = payload.value(QLatin1String("sdp"));
  return !type.isUndefined() && !type.isNull() && !sdp.isUndefined() && !sdp.isNull();
}

}  // namespace

bool CallManager::shouldBusyDeclineIncomingOffer(const QString& activePeer, const QString& sender,
                                                 const std::optional<QString>& incomingCallId,
                                                 const QString& offerCallId, const QString& pendingCaller) {
  if (sender == activePeer || sender == pendingCaller) return false;
  if (offerCallId.isEmpty()) return true;
  return offerCallId != incomingCallId.value_or(QString());
}

bool CallManager::incomingOfferIsForActiveCall(const QString& activePeer, const QString& sender,
                                               const std::optional<QString>& activeCallId, const QString& offerCallId) {
  if (activePeer.isEmpty() || sender != activePeer) return false;
  const QString active = activeCallId.value_or(QString());
  return active.isEmpty() || offerCallId.isEmpty() || active == offerCallId;
}

// --- placing

QCoro::Task<> CallManager::startCall(QString peerUserId, bool video, bool aiOnBehalf) {
  if (isCallLive() || hasPendingIncomingOffer()) {
    m_host->showMessage(AppLocalizations::of(nullptr).text(tx::callUiAlreadyOnCall));
    co_return;
  }
  const QPointer<CallManager> self(this);
  if (isHalvixAiCallTarget(peerUserId)) {
    const bool opened = co_await m_host->openHalvixAiCall();
    if (self && !opened) m_host->showMessage(AppLocalizations::of(nullptr).text(tx::commCallAiAssistantUnavailable));
    co_return;
  }
  const CallPermission permission = co_await m_host->callPermission(video);
  if (!self) co_return;
  if (permission == CallPermission::denied || (video && permission != CallPermission::granted)) {
    m_host->showMessage(video ? AppLocalizations::of(nullptr).text(tx::callUiCamMicNeededToStartVideo)
                              : AppLocalizations::of(nullptr).text(tx::callUiMicNeededToStart));
    m_status = QStringLiteral("Permission denied");
    notifyListeners();
    co_return;
  }
  // A call placed meanwhile (a second tap) is the one that goes on.
  if (isCallLive() || hasPendingIncomingOffer()) co_return;
  m_hub->forgetUnreachablePeers();
  // The call holds the phase while its media opens: a second start or an
  // offer meanwhile finds it busy.
  m_call = std::make_unique<Call>(*this, CallPhase::calling, std::move(peerUserId), video);
  m_status = QStringLiteral("Calling…");
  Call* call = m_call.get();
  co_await call->place(aiOnBehalf);
}

// --- ending

void CallManager::finishCall() {
  std::unique_ptr<Call> call = std::move(m_call);
  if (!call) return;
  const CallMediaState before = call->media();
  m_ringing.stopAlert();
  m_ringing.dropEarlyCandidates();
  CallAudioRouter::stopOutputDeviceWatch();
  m_selfViewMain.setValue(false);
  m_host->resetRemoteControl();
  call.reset();
  followEffectsForMedia(before, CallMediaState{});
}

void CallManager::finishGroup() {
  std::unique_ptr<GroupCall> group = std::move(m_group);
  if (!group) return;
  const CallMediaState before = group->media();
  m_ringing.stopAlert();
  CallAudioRouter::stopOutputDeviceWatch();
  m_host->resetRemoteControl();
  group.reset();
  followEffectsForMedia(before, CallMediaState{});
}

void CallManager::failCall(const QString& status) {
  m_status = status;
  // A ringing offer rings on, silently, in a call of its own.
  const std::optional<PendingCallOffer> offer = m_call ? m_call->pendingOffer() : std::nullopt;
  const std::optional<QString> incoming = m_call ? m_call->incomingCallId() : std::nullopt;
  finishGroup();
  finishCall();
  if (offer) {
    m_call = std::make_unique<Call>(*this, offer);
    m_call->setCallIds(std::nullopt, incoming);
  }
  notifyListeners();
  m_host->clearActivePayload();
}

QCoro::Task<> CallManager::endCall(std::optional<QString> endStatus, bool graceful, bool remote) {
  if (endStatus) m_status = endStatus;
  const bool group = m_group && m_group->transport();
  const QString peer = peerUserId();
  const bool sendsHangUp = !remote && graceful && !peer.isEmpty();
  std::optional<QString> callId;
  if (group)
    callId = m_group->activeCallId();
  else if (m_call)
    callId = m_call->activeCallId();
  breadcrumb(QStringLiteral("endCall remote=") + boolText(remote) + QStringLiteral(" graceful=") + boolText(graceful) +
                 QStringLiteral(" phase=") + callPhaseName(phase()) + QStringLiteral(" peer=") + peer +
                 QStringLiteral(" callId=") + callId.value_or(QString()) + QStringLiteral(" group=") + boolText(group) +
                 QStringLiteral(" sendsHangUp=") + boolText(sendsHangUp),
             QStringLiteral("info"), QVariantMap{{QStringLiteral("stack"), stackTrace()}});
  // The room is left; the others learn it from the room, not by a hang-up.
  if (!group && sendsHangUp) m_call->hangUp(QStringLiteral("hangup"));
  m_ringing.rememberEnded(callId);
  m_ringing.stopTimeout();
  if (group) finishGroup();
  finishCall();
  if (m_group && m_group->phase() != CallPhase::idle && !m_group->transport()) m_group->setPhase(CallPhase::idle);
  notifyListeners();
  if (!remote) {
    m_status = group ? endStatus.value_or(CallText::callEnded) : CallText::callEnded;
    notifyListeners();
  }
  m_host->clearActivePayload();
  co_return;
}

// --- ringing

void CallManager::ringFor(const QString& caller, bool video) {
  m_ringing.startTimeout(CallRinging::ringingTimeout, this, [this] { onRingingTimeout(); });
  m_ringing.startAlert(caller, video);
}

void CallManager::onRingingTimeout() {
  const std::optional<PendingCallOffer> offer = pendingOffer();
  if (!offer && !hasPendingGroupInvite()) return;
  const bool video = ringingIsVideo();
  const QString caller = offer ? offer->from : QString();
  const std::optional<QString> incoming = m_call ? m_call->incomingCallId() : std::nullopt;
  if (!caller.isEmpty()) {
    m_hub->sendUnawaited(CallHubLink::Signal::hangUp, caller, QJsonObject{{"reason", "timeout"}},
                         QStringLiteral("call.ringing_timeout"));
  }
  // A resend of a timed-out offer never rings again.
  if (offer) m_ringing.rememberEnded(offer->callId);
  m_ringing.stopAlert();
  if (phase() == CallPhase::ringing || !isCallLive()) m_status = QStringLiteral("Call timed out");
  if (m_call) {
    if (m_call->isLive())
      m_call->setPendingOffer(std::nullopt);
    else
      finishCall();
  }
  if (hasPendingGroupInvite()) {
    m_group->setInviteRinging(false);
    if (!m_group->isLive()) finishGroup();
  }
  notifyListeners();
  if (!caller.isEmpty()) {
    const QString key = incoming && !incoming->isEmpty() ? *incoming
                                                         : QStringLiteral("missed_") + caller + QLatin1Char('_') +
                                                               QString::number(Clock::instance().nowMsSinceEpoch());
    m_ringing.recordMissed(key, video, caller, m_labels.displayLabelFor(caller));
  }
  m_host->clearActivePayload();
}

void CallManager::dropRingingForAccountEnd() {
  m_ringing.stopTimeout();
  m_ringing.stopAlert();
  if (m_call && m_call->pendingOffer()) {
    const PendingCallOffer& offer = *m_call->pendingOffer();
    m_ringing.rememberEnded(offer.callId.isEmpty() ? m_call->incomingCallId() : offer.callId);
    if (m_call->isLive())
      m_call->setPendingOffer(std::nullopt);
    else
      finishCall();
  }
  if (hasPendingGroupInvite()) {
    m_group->setInviteRinging(false);
    if (!m_group->isLive()) finishGroup();
  }
}

QCoro::Task<> CallManager::acceptCall(bool video) {
  if (!m_call || !m_call->pendingOffer()) co_return;
  Call* call = m_call.get();
  co_await call->answer(video);
}

QCoro::Task<> CallManager::declineCall() {
  if (!pendingOffer()) co_return;
  const PendingCallOffer offer = *pendingOffer();
  const std::optional<QString> callId = m_call->incomingCallId();
  // The ringing stops at once, whether or not the caller can be told.
  m_ringing.rememberEnded(callId);
  m_ringing.markWithdrawn(offer);
  m_ringing.stopTimeout();
  m_status = QStringLiteral("Call declined");
  if (m_call->isLive()) {
    m_call->setPendingOffer(std::nullopt);
    m_call->setCallIds(m_call->outgoingCallId(), std::nullopt);
    m_ringing.stopAlert();
  } else {
    finishCall();
  }
  m_host->clearActivePayload();
  notifyListeners();
  QJsonObject payload{{QStringLiteral("reason"), QStringLiteral("declined")}};
  if (callId) payload.insert(QStringLiteral("callId"), *callId);
  co_await m_hub->send(CallHubLink::Signal::decline, offer.from, payload);
}

QCoro::Task<> CallManager::endCallById(QString callId, QString action) {
  if (callId.isEmpty()) co_return;
  const QPointer<CallManager> self(this);
  m_ringing.rememberEnded(callId);
  std::optional<QString> active;
  if (m_group)
    active = m_group->activeCallId();
  else if (m_call)
    active = m_call->activeCallId();
  const bool isActive = active.value_or(QString()) == callId;
  const bool pending = pendingOffer() && m_call->incomingCallId().value_or(QString()) == callId;
  if (isActive || pending) {
    if (pendingOffer() && pendingOffer()->callId == callId) {
      m_ringing.markWithdrawn(*pendingOffer());
      m_call->setPendingOffer(std::nullopt);
      m_ringing.stopTimeout();
    }
    co_await endCall(std::nullopt, false, true);
    if (!self) co_return;
    const auto endedAs = [this](const QString& status) {
      m_status = status;
      notifyListeners();
    };
    if (action == QLatin1String("declined"))
      endedAs(QStringLiteral("Declined on another device"));
    else if (action == QLatin1String("answered"))
      endedAs(QStringLiteral("Answered on another device"));
    else if (action == QLatin1String("ended"))
      endedAs(CallText::callEnded);
  }
  notifyListeners();
}

// --- inbound signals

void CallManager::onOffer(const QString& from, const QJsonObject& payload) {
  if (!hasDescription(payload)) return;
  const QString type = CallJson::text(payload.value(QLatin1String("type")));
  const QString sdp = CallJson::text(payload.value(QLatin1String("sdp")));
  // Real offers are a few KiB; one past the cap is not kept or rung.
  if (WebRtcPeerConnection::descriptionTooLarge(sdp)) {
    breadcrumb(QStringLiteral("refused an oversized offer from=") + from, QStringLiteral("warning"));
    return;
  }
  if (!CallJson::text(payload.value(QLatin1String("roomId"))).isEmpty()) {
    if (m_group) m_group->routeSignal(QStringLiteral("offer"), from, payload);
    return;
  }
  const QString callId = firstOf(payload, {"callId", "call_id"});
  if (m_call && m_call->link().connection() &&
      incomingOfferIsForActiveCall(m_call->peerUserId(), from, m_call->activeCallId(), callId)) {
    fireAndForget(m_call->renegotiation().answer(from, sdp, type), QStringLiteral("call.renegotiation_answer"));
    return;
  }
  if (!callId.isEmpty() && m_ringing.isEnded(callId)) return;
  const std::optional<QString> incoming = m_call ? m_call->incomingCallId() : std::nullopt;
  const bool busy = isCallLive() || hasPendingIncomingOffer();
  // The caller sends its offer again every 3 s.
  if (!callId.isEmpty() && callId == incoming.value_or(QString()) && busy) return;
  if (busy) {
    const QString pendingCaller = pendingOffer() ? pendingOffer()->from : QString();
    if (shouldBusyDeclineIncomingOffer(peerUserId(), from, incoming, callId, pendingCaller))
      m_hub->sendUnawaited(CallHubLink::Signal::decline, from, QJsonObject{{"reason", "busy"}},
                           QStringLiteral("call.busy"));
    return;
  }

  QString name = firstOf(payload, {"callerName", "caller_name"}).trimmed();
  const QString kind = firstOf(payload, {"callerKind", "caller_kind"}).trimmed().toLower();
  if (!name.isEmpty() && kind == QLatin1String("ai_agent")) name = CallPeerLabels::markAiCallerName(name);
  m_labels.registerLabel(from, name);
  // A group invite that rang gives way to the call.
  if (m_group && !m_group->transport() && !m_group->isLive()) finishGroup();
  m_ringing.forgetWithdrawn();
  m_ringing.keepOnlyEarlyCandidatesOf(from);
  const PendingCallOffer offer{sdp.contains(QLatin1String("m=video")), from, callId, sdp, type};
  m_call = std::make_unique<Call>(*this, offer);
  ringFor(ringingCallerLabel(), offer.hasVideo());
  m_call->setPhase(CallPhase::ringing, QStringLiteral("Incoming ") +
                                           (offer.hasVideo() ? QStringLiteral("video") : QStringLiteral("voice")) +
                                           QStringLiteral(" call from ") + m_labels.displayLabelFor(from));
  // The caller reads "Ringing…"; always over the hub, and nothing waits for it.
  fireAndForget(
      [](QPointer<CallManager> self, QString to) -> QCoro::Task<> {
        try {
          const QJsonObject ringing{{"kind", "ringing"}};
          if (self) co_await self->m_hub->signaling().sendReaction(to, ringing);
        } catch (...) {
          // The caller just does not read "Ringing…".
        }
      }(QPointer<CallManager>(this), from),
      QStringLiteral("call.ringing_notice"));
  notifyListeners();
}

void CallManager::onAnswer(const QString& from, const QJsonObject& payload) {
  if (!hasDescription(payload)) return;
  if (WebRtcPeerConnection::descriptionTooLarge(CallJson::text(payload.value(QLatin1String("sdp"))))) {
    breadcrumb(QStringLiteral("refused an oversized answer from=") + from, QStringLiteral("warning"));
    return;
  }
  if (!CallJson::text(payload.value(QLatin1String("roomId"))).isEmpty()) {
    if (m_group) m_group->routeSignal(QStringLiteral("answer"), from, payload);
    return;
  }
  if (m_call) m_call->handleAnswer(from, payload);
}

void CallManager::onIceCandidate(const QString& from, const QJsonObject& payload) {
  if (CallJson::text(payload.value(QLatin1String("candidate"))).isEmpty()) return;
  if (!CallJson::text(payload.value(QLatin1String("roomId"))).isEmpty()) {
    if (m_group) m_group->routeSignal(QStringLiteral("ice"), from, payload);
    return;
  }
  // Over the LAN each signal is a request of its own: a caller's first
  // candidates can come before its offer.
  if (!isCallLive() && !hasPendingIncomingOffer()) {
    m_ringing.keepEarlyCandidate({from, payload});
    return;
  }
  if (m_call) m_call->link().addRemoteCandidate(from, payload);
}

void CallManager::onHangUp(const QString& from, const QJsonObject& payload) {
  const bool group = m_group && m_group->transport();
  breadcrumb(QStringLiteral("INBOUND hangup from=") + from + QStringLiteral(" (activePeer=") + peerUserId() +
                 QStringLiteral(" phase=") + callPhaseName(phase()) + QStringLiteral(" group=") + boolText(group) +
                 QStringLiteral(" pendingFrom=") + (pendingOffer() ? pendingOffer()->from : QString()) +
                 QLatin1Char(')'),
             QStringLiteral("warning"));
  const QString reason = firstOf(payload, {"reason", "Reason"}).toLower();
  // The peer moves the call into a group room.
  if (reason == QLatin1String("upgrade")) return;
  const bool timeout = reason == QLatin1String("timeout");
  if (group) {
    // A participant who hangs up leaves the room's mesh at once.
    if (from.isEmpty() || !m_group->transport()->hasPeer(from)) return;
    if (!m_group->onParticipantGone(from, false)) {
      m_status = QStringLiteral("Everyone left the call");
      m_group->markRemoteEnded();
      fireAndForget(endCall(std::nullopt, true, true), QStringLiteral("call.group.hangup"));
      return;
    }
    setStatusNotifying(QStringLiteral("A participant left the call"));
    return;
  }
  const std::optional<PendingCallOffer> offer = pendingOffer();
  const QString peer = peerUserId();
  if (offer && offer->from == from && peer != from) {
    const bool video = offer->hasVideo();
    const std::optional<QString> incoming = m_call->incomingCallId();
    m_ringing.markWithdrawn(*offer);
    m_ringing.rememberEnded(offer->callId);
    m_ringing.stopTimeout();
    m_status = timeout ? QStringLiteral("Missed call") : QStringLiteral("Call cancelled");
    finishCall();
    const QString key = incoming && !incoming->isEmpty() ? *incoming
                                                         : QStringLiteral("missed_") + from + QLatin1Char('_') +
                                                               QString::number(Clock::instance().nowMsSinceEpoch());
    m_ringing.recordMissed(key, video, from, m_labels.displayLabelFor(from));
    m_host->clearActivePayload();
    notifyListeners();
    return;
  }
  if (!from.isEmpty() && from == peer) {
    if (offer && offer->from == from) m_ringing.markWithdrawn(*offer);
    m_status = timeout ? QStringLiteral("No answer") : QStringLiteral("Call ended by remote");
    m_call->markRemoteEnded();
    fireAndForget(endCall(std::nullopt, true, true), QStringLiteral("call.remote_hangup"));
  }
}

void CallManager::onDecline(const QString& from, const QJsonObject&) {
  if (from.isEmpty() || from != peerUserId()) return;
  m_status = QStringLiteral("Call declined");
  m_call->markRemoteEnded();
  fireAndForget(endCall(std::nullopt, false, true), QStringLiteral("call.declined"));
}

void CallManager::onHandledElsewhere(const QString& from, const QJsonObject& payload) {
  const QString action = firstOf(payload, {"action"});
  const QString callId = firstOf(payload, {"callId", "call_id"});
  std::optional<QString> active;
  if (m_group)
    active = m_group->activeCallId();
  else if (m_call)
    active = m_call->activeCallId();
  const QString peer = peerUserId();
  breadcrumb(QStringLiteral("INBOUND handledElsewhere from=") + from + QStringLiteral(" action=") + action +
                 QStringLiteral(" callId=") + callId + QStringLiteral(" (activePeer=") + peer +
                 QStringLiteral(" activeCallId=") + active.value_or(QString()) + QStringLiteral(" phase=") +
                 callPhaseName(phase()) + QStringLiteral(") → WILL this dismiss the ACTIVE call? isActive=") +
                 (active && *active == callId ? QStringLiteral("true") : QStringLiteral("false")),
             QStringLiteral("warning"));
  const std::optional<QString> outgoing = m_group  ? m_group->outgoingCallId()
                                          : m_call ? m_call->outgoingCallId()
                                                   : std::nullopt;
  if (!callId.isEmpty() && callId == outgoing.value_or(QString())) return;
  const std::optional<PendingCallOffer> offer = pendingOffer();
  const bool ringingHere = offer && offer->from == from;
  const bool inOtherCall = (phase() == CallPhase::connecting || phase() == CallPhase::inCall) && peer != from;
  if (!ringingHere && inOtherCall) return;
  if (!callId.isEmpty()) {
    if (offer && offer->callId == callId) m_ringing.markWithdrawn(*offer);
    fireAndForget(endCallById(callId, action.isEmpty() ? QStringLiteral("answered") : action),
                  QStringLiteral("call.elsewhere"));
    return;
  }
  const bool toIdle = ringingHere || phase() == CallPhase::ringing;
  if (toIdle)
    m_status = action == QLatin1String("declined") ? QStringLiteral("Declined on another device")
                                                   : QStringLiteral("Answered on another device");
  if (ringingHere) {
    m_ringing.markWithdrawn(*offer);
    m_ringing.stopTimeout();
    if (m_call->isLive())
      m_call->setPendingOffer(std::nullopt);
    else
      finishCall();
  }
  m_ringing.stopAlert();
  CallAudioRouter::stopOutputDeviceWatch();
  try {
    m_host->clearActivePayload();
  } catch (...) {
    // Nothing of the call is left to show either way.
  }
  if (toIdle) {
    if (m_call && m_call->phase() == CallPhase::ringing) m_call->setPhase(CallPhase::idle);
    if (m_group && m_group->phase() == CallPhase::ringing) m_group->setPhase(CallPhase::idle);
  }
  notifyListeners();
}

// --- the state messages and stickers of a live call

void CallManager::onReaction(const QString& from, const QJsonObject& payload) {
  if (!isCallLive()) return;
  // Only the people of this call: anyone else could fake a state, raise
  // the remote-control question or grow the camera list.
  const bool group = m_group && m_group->transport();
  const bool participant = !from.isEmpty() && (group ? m_group->isParticipant(from) : from == peerUserId());
  if (!participant) return;
  if (CallJson::is(payload, "type", "remoteControl")) {
    m_host->handleRemoteControl(from, payload, peerUserId());
    return;
  }
  if (CallJson::is(payload, "kind", "ringing")) {
    if (phase() == CallPhase::calling && m_status != QLatin1String("Ringing…")) {
      m_status = QStringLiteral("Ringing…");
      notifyListeners();
    }
    return;
  }
  if (group ? m_group->applyPeerState(from, payload) : m_call->applyPeerState(from, payload)) return;
  const QString sticker = CallJson::text(payload.value(QLatin1String("sticker")));
  // Only the stickers the picker offers are shown.
  if (sticker.isEmpty() || !CallStickers::isSticker(sticker)) return;
  m_lastReaction.setValue(CallReaction{sticker, ++m_reactionSerial});
}

QCoro::Task<> CallManager::sendReaction(QString sticker, std::optional<QString> toUserId) {
  if (sticker.isEmpty()) co_return;
  const QPointer<CallManager> self(this);
  const QString from = co_await resolveSelfUserId();
  if (!self) co_return;
  QJsonObject payload{{QStringLiteral("sticker"), sticker}, {QStringLiteral("fromUserId"), from}};
  if (toUserId && !toUserId->isEmpty()) payload.insert(QStringLiteral("toUserId"), *toUserId);
  const std::optional<QString> outgoing = m_group  ? m_group->outgoingCallId()
                                          : m_call ? m_call->outgoingCallId()
                                                   : std::nullopt;
  if (outgoing) payload.insert(QStringLiteral("callId"), *outgoing);
  if (m_group && m_group->transport())
    co_await m_group->broadcast(payload);
  else if (m_call)
    co_await m_call->broadcast(payload);
}

QCoro::Task<> CallManager::sendReaction(QString peerUserId, QJsonObject reaction) {
  co_await m_hub->sendReaction(std::move(peerUserId), std::move(reaction));
}

// The LAN peer of the call cannot be reached: with the hub up the call moves
// there on a fresh path, without it the call is over.
QCoro::Task<> CallManager::onLanPeerUnreachable() {
  const QPointer<CallManager> self(this);
  if (m_hub->isConnected()) {
    co_await m_hub->disableLan();
    if (!self) co_return;
    if (isCallLive() && m_call && m_call->link().connection()) m_call->renegotiation().request(true);
    m_status = CallText::reconnecting;
    notifyListeners();
    co_return;
  }
  if (!isCallLive()) co_return;
  m_status = QStringLiteral("Peer left the network");
  co_await endCall(std::nullopt, true, true);
}
