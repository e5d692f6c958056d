// Renegotiating the live one-to-one call (a media change, a restart of its
// path, the peer's own offers) and the LAN path that local-only mode opens
// for one-to-one signals.
// These are steps of the parts in call_ice.h and call_signalling.h.

#include "features/calls/services/call_manager.h"

#include "core/runtime/async.h"
#include "features/calls/services/call_manager_internal.h"
#include "core/shared/utils/ordered_json.h"
#include "platform/webrtc/webrtc_peer_connection.h"

QJsonObject CallIce::buildRenegotiationOfferPayload(const std::optional<QString>& callId, const QString& sdp,
                                                    const QString& type, bool video) {
  QJsonObject out{{QStringLiteral("sdp"), sdp},
                  {QStringLiteral("type"), type},
                  {QStringLiteral("callType"), video ? QStringLiteral("video") : QStringLiteral("voice")},
                  {QStringLiteral("renegotiation"), true}};
  if (callId) out.insert(QStringLiteral("callId"), *callId);
  return out;
}

void CallIce::requestRenegotiation(bool iceRestart) {
  fireAndForget(renegotiate(iceRestart), QStringLiteral("call.renegotiate"));
}

// One offer at a time: a request while an offer is out (or being made) is
// kept, with its wish for a restart, for when the connection is stable
// again. A restart may take the place of an offer of ours that never got
// through, or that waits for its answer while the path is down: waiting
// for that answer would not bring the call back.
QCoro::Task<> CallIce::renegotiate(bool iceRestart) {
  if (!m_pc || m_peerUserId.isEmpty()) co_return;
  const bool restart = iceRestart || m_iceRestartPending;
  const QString state = m_pc->signalingState();
  const bool replacesOwnOffer = restart && state == QLatin1String("have-local-offer") && !m_renegotiating &&
                                (m_offerUndelivered || !isPcConnected());
  if (m_renegotiating || (state != QLatin1String("stable") && !replacesOwnOffer)) {
    m_renegotiationPending = true;
    if (iceRestart) m_iceRestartPending = true;
    co_return;
  }
  const QPointer<CallManager> self(&manager());
  const quint64 generation = m_callGeneration;
  m_renegotiating = true;
  m_renegotiationPending = false;
  m_iceRestartPending = false;
  // The restarts' own count goes on: only a connection that is back, or
  // gone, starts the delays anew.
  m_iceRestartTimer.cancel();
  try {
    WebRtcPeerConnection* pc = m_pc.get();
    if (restart) pc->restartIce();
    const WebRtcSessionDescription offer = co_await pc->createOffer();
    if (!self || generation != m_callGeneration) co_return;
    co_await pc->setLocalDescription(offer);
    if (!self || generation != m_callGeneration) co_return;
    // The peer's offer came while ours was being made and this side gives
    // way: ours is taken back unsent and the peer's is answered.
    if (std::optional<CrossedOffer> crossed = std::exchange(m_crossedOffer, std::nullopt)) {
      if (pc->dropUnansweredRestart()) {
        breadcrumb(QStringLiteral("own restart offer given way to the peer's that crossed it"));
        m_renegotiating = false;
        m_renegotiationPending = false;
        m_iceRestartPending = false;
        fireAndForget(answerRenegotiation(crossed->from, crossed->sdp, crossed->type),
                      QStringLiteral("call.renegotiation_crossed"));
        co_return;
      }
    }
    const QJsonObject payload = buildRenegotiationOfferPayload(manager().activeCallId(), offer.sdp, offer.type, m_video);
    m_renegotiating = false;
    m_offerUndelivered = true;
    co_await sendSignal(Signal::offer, m_peerUserId, payload);
    if (!self || generation != m_callGeneration) co_return;
    m_offerUndelivered = false;
    m_status = restart ? QStringLiteral("Attempting to re-establish call…") : QStringLiteral("Updating call settings…");
    notifyListeners();
  } catch (...) {
    // The call goes on as it was; a later event may ask again.
  }
  if (!self || generation != m_callGeneration) co_return;
  m_renegotiating = false;
  // Ours failed on the way: the peer's offer that crossed it is answered.
  if (std::optional<CrossedOffer> crossed = std::exchange(m_crossedOffer, std::nullopt)) {
    fireAndForget(answerRenegotiation(crossed->from, crossed->sdp, crossed->type),
                  QStringLiteral("call.renegotiation_crossed"));
    co_return;
  }
  // Asked for meanwhile: run now if the connection takes it (stable, or an
  // offer of ours that never got through), else when it is stable.
  const bool takesIt = m_pc && (m_pc->signalingState() == QLatin1String("stable") ||
                                (m_offerUndelivered && m_iceRestartPending));
  if (m_renegotiationPending && takesIt) {
    const bool again = m_iceRestartPending;
    m_renegotiationPending = false;
    m_iceRestartPending = false;
    requestRenegotiation(again);
  }
}

QCoro::Task<> CallIce::answerRenegotiation(QString from, QString sdp, QString type) {
  if (!m_pc) co_return;
  if (m_lastRemoteSdp && *m_lastRemoteSdp == sdp) {
    // The caller's resend crossed the answer: it was applied already.
    breadcrumb(QStringLiteral("ignored duplicate re-sent offer from=") + from + QStringLiteral(" (double-answer guard)"));
    co_return;
  }
  // Both sides offered at once (both saw the hub come back): the side that
  // placed the call keeps its offer, the side that answered takes its own
  // restart back and answers. An offer of ours still being made counts as
  // one that is out (as is a peer's offer being answered): applying the
  // peer's in the middle of it loses both.
  if (m_renegotiating || m_pc->signalingState() == QLatin1String("have-local-offer")) {
    const bool polite = !m_outgoingCallId.has_value();
    if (!polite) co_return;
    if (m_renegotiating) {
      m_crossedOffer = CrossedOffer{from, sdp, type};
      co_return;
    }
    // Its own wish for a restart is met by the peer's; nothing may start
    // another offer while the state turns stable for the peer's.
    m_renegotiationPending = false;
    m_iceRestartPending = false;
    m_renegotiating = true;
    const bool dropped = m_pc->dropUnansweredRestart();
    m_renegotiating = false;
    if (!dropped) co_return;
  }
  const QPointer<CallManager> self(&manager());
  const quint64 generation = m_callGeneration;
  // Known before it is applied: a resend that arrives meanwhile is the same offer.
  const std::optional<QString> previous = std::exchange(m_lastRemoteSdp, sdp);
  // No offer of ours starts while the peer's is answered: a restart of ours
  // would drop the fresh transport the answer is being made on. What is
  // asked for meanwhile runs once the answer is out.
  m_renegotiating = true;
  try {
    WebRtcPeerConnection* pc = m_pc.get();
    try {
      const WebRtcSessionDescription offer{type, sdp};
      co_await pc->setRemoteDescription(offer);
    } catch (...) {
      if (self && generation == m_callGeneration) m_lastRemoteSdp = previous;
      throw;
    }
    if (!self || generation != m_callGeneration) co_return;
    const WebRtcSessionDescription answer = co_await pc->createAnswer();
    if (!self || generation != m_callGeneration) co_return;
    co_await pc->setLocalDescription(answer);
    if (!self || generation != m_callGeneration) co_return;
    const QJsonObject payload{{QStringLiteral("sdp"), answer.sdp}, {QStringLiteral("type"), answer.type}};
    co_await sendSignal(Signal::answer, from, payload);
    if (!self || generation != m_callGeneration) co_return;
    m_status = QStringLiteral("Negotiated call parameters");
    notifyListeners();
  } catch (...) {
    // The call goes on with the parameters it had.
  }
  if (!self || generation != m_callGeneration) co_return;
  m_renegotiating = false;
  if (std::optional<CrossedOffer> next = std::exchange(m_crossedOffer, std::nullopt)) {
    fireAndForget(answerRenegotiation(next->from, next->sdp, next->type), QStringLiteral("call.renegotiation_answer"));
    co_return;
  }
  if (m_renegotiationPending && m_pc && m_pc->signalingState() == QLatin1String("stable")) {
    const bool again = m_iceRestartPending;
    m_renegotiationPending = false;
    m_iceRestartPending = false;
    requestRenegotiation(again);
  }
}

LanSignalingHandlers CallSignalling::lanHandlers() {
  const QPointer<CallManager> self(&manager());
  const auto inbound = [self](const char* kind, void (CallManager::*handler)(const QString&, const QJsonObject&)) {
    return [self, kind, handler](QString from, QJsonObject payload) -> QCoro::Task<> {
      if (!self) co_return;
      Q_EMIT self->lanSignalReceived(QString::fromLatin1(kind), from, payload);
      (self.data()->*handler)(from, payload);
    };
  };
  LanSignalingHandlers handlers;
  handlers.offer = inbound("offer", &CallIncoming::handleInboundOffer);
  handlers.answer = inbound("answer", &CallOutgoing::handleInboundAnswer);
  handlers.ice = inbound("ice", &CallConnection::handleInboundIce);
  handlers.hangUp = inbound("hangup", &CallIncoming::handleInboundHangUp);
  handlers.decline = inbound("decline", &CallIncoming::handleInboundDecline);
  handlers.message = [self](QString from, QJsonObject payload) -> QCoro::Task<> {
    if (self) co_await self->m_host->handleLanMessage(std::move(from), std::move(payload));
  };
  handlers.status = [](bool) {};
  return handlers;
}

namespace {

QCoro::Task<> sendLanMessage(QPointer<LanCallSignaling> session, QString to, OrderedJson payload) {
  if (!session) throw LanPeerUnreachable(to);
  co_await session->sendMessage(std::move(to), std::move(payload));
}

}  // namespace

QCoro::Task<> CallSignalling::enableLanSignaling(QString displayName, QString userId) {
  if (m_lan) co_return;
  const QPointer<CallManager> self(&manager());
  std::unique_ptr<LanCallSignaling> made = m_host->makeLanSignaling(userId, displayName);
  LanCallSignaling* session = made.release();
  session->setParent(this);
  QPointer<LanCallSignaling> guard(session);
  try {
    co_await session->connect(lanHandlers());
  } catch (...) {
    if (guard) guard->deleteLater();
    throw;
  }
  if (!self || !guard) co_return;
  if (m_lan) {
    // Another enable won meanwhile; this one is not needed.
    guard->deleteLater();
    co_return;
  }
  m_lan = session;
  m_host->bindLanMessaging(userId, [guard](QString to, OrderedJson payload) {
    return sendLanMessage(guard, std::move(to), std::move(payload));
  });
  notifyListeners();
}

QCoro::Task<> CallSignalling::disableLanSignaling() {
  QPointer<LanCallSignaling> session = m_lan;
  if (!session) co_return;
  m_lan = nullptr;
  m_host->unbindLanMessaging();
  notifyListeners();
  co_await session->dispose();
  if (session) session->deleteLater();
}

QList<LanCallPeer> CallSignalling::lanPeers() const { return m_lan ? m_lan->peers() : QList<LanCallPeer>(); }

LanCallDiscovery* CallSignalling::lanPeersStream() const { return m_lan ? m_lan->peersStream() : nullptr; }

// The LAN peer of the call cannot be reached: with the hub up the call moves
// there on a fresh path, without it the call is over.
QCoro::Task<> CallSignalling::handleLanPeerUnreachable() {
  const QPointer<CallManager> self(&manager());
  if (m_hubConnected) {
    co_await disableLanSignaling();
    if (!self) co_return;
    if (isCallLive() && m_pc) manager().requestRenegotiation(true);
    m_status = CallManagerText::reconnecting;
    notifyListeners();
    co_return;
  }
  if (!isCallLive()) co_return;
  m_status = QStringLiteral("Peer left the network");
  co_await manager().endCall(std::nullopt, true, true);
}
