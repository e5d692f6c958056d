#include "features/calls/services/call_renegotiation.h"

#include "core/runtime/async.h"
#include "features/calls/services/call.h"
#include "features/calls/services/call_hub_link.h"
#include "features/calls/services/call_ice_servers.h"
#include "features/calls/services/call_link.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_owner.h"
#include "features/calls/services/call_peer_link.h"
#include "platform/webrtc/webrtc_peer_connection.h"

#include <QJsonArray>
#include <QPointer>

#include <algorithm>

namespace {

// What the restarts ask of the call's own connection.
class OwnPeerLink final : public CallPeerLink {
public:
  explicit OwnPeerLink(Call& call) : m_call(call) {}
  bool hasPeerConnection() const override { return m_call.link().connection() != nullptr; }
  bool isPeerConnected() const override { return m_call.link().isConnected(); }
  void setConfiguration(const QJsonObject& configuration) override {
    if (WebRtcPeerConnection* pc = m_call.link().connection())
      pc->setIceServers(configuration.value(QLatin1String("iceServers")).toArray());
  }
  void requestRenegotiation(bool iceRestart) override { m_call.renegotiation().request(iceRestart); }

private:
  Call& m_call;
};

}  // namespace

CallRenegotiation::CallRenegotiation(Call& call) : m_call(call), m_ownLink(std::make_unique<OwnPeerLink>(call)) {}

CallRenegotiation::~CallRenegotiation() = default;

QJsonObject CallRenegotiation::buildOfferPayload(const std::optional<QString>& callId, const QString& sdp,
                                                 const QString& type, bool video) {
  QJsonObject out{{QStringLiteral("sdp"), sdp},
                  {QStringLiteral("type"), type},
                  {QStringLiteral("callType"), video ? QStringLiteral("video") : QStringLiteral("voice")},
                  {QStringLiteral("renegotiation"), true}};
  if (callId) out.insert(QStringLiteral("callId"), *callId);
  return out;
}

CallPeerLink& CallRenegotiation::link() const {
  CallPeerLink* override = m_call.delegate().peerLinkOverride();
  return override ? *override : *m_ownLink;
}

bool CallRenegotiation::isConnected() const { return link().hasPeerConnection() && link().isPeerConnected(); }

void CallRenegotiation::request(bool iceRestart) {
  fireAndForget(renegotiate(iceRestart), QStringLiteral("call.renegotiate"));
}

void CallRenegotiation::restartNow() {
  m_restartTimer.cancel();
  m_restartPending = true;
}

void CallRenegotiation::restartForNewPath() {
  if (!m_call.isLive() || !link().hasPeerConnection()) return;
  m_restartPending = true;
  link().requestRenegotiation(true);
}

void CallRenegotiation::onStable() {
  if (!m_pending || m_running) return;
  const bool restart = m_restartPending;
  m_pending = false;
  m_restartPending = false;
  request(restart);
}

// One offer at a time: a request while an offer is out (or being made) is
// kept, with its wish for a restart, for when the connection is stable
// again. A restart may take the place of an offer of ours that never got
// through, or that waits for its answer while the path is down: waiting
// for that answer would not bring the call back.
QCoro::Task<> CallRenegotiation::renegotiate(bool iceRestart) {
  WebRtcPeerConnection* pc = m_call.link().connection();
  if (!pc || m_call.peerUserId().isEmpty()) co_return;
  const bool restart = iceRestart || m_restartPending;
  const QString state = pc->signalingState();
  const bool replacesOwnOffer =
      restart && state == QLatin1String("have-local-offer") && !m_running && (m_offerUndelivered || !isConnected());
  if (m_running || (state != QLatin1String("stable") && !replacesOwnOffer)) {
    m_pending = true;
    if (iceRestart) m_restartPending = true;
    co_return;
  }
  const QPointer<CallRenegotiation> self(this);
  // The connection goes with the call, or as it moves into a room.
  const auto gone = [&] { return !self || m_call.link().connection() != pc; };
  CallManager& manager = m_call.manager();
  m_running = true;
  m_pending = false;
  m_restartPending = false;
  // The restarts' own count goes on: only a connection that is back, or
  // gone, starts the delays anew.
  m_restartTimer.cancel();
  try {
    if (restart) pc->restartIce();
    const WebRtcSessionDescription offer = co_await pc->createOffer();
    if (gone()) co_return;
    co_await pc->setLocalDescription(offer);
    if (gone()) co_return;
    // The peer's offer came while ours was being made and this side gives
    // way: ours is taken back unsent and the peer's is answered.
    if (std::optional<CrossedOffer> crossed = std::exchange(m_crossed, std::nullopt)) {
      if (pc->dropUnansweredRestart()) {
        m_call.delegate().breadcrumb(QStringLiteral("own restart offer given way to the peer's that crossed it"));
        m_running = false;
        m_pending = false;
        m_restartPending = false;
        fireAndForget(answer(crossed->from, crossed->sdp, crossed->type), QStringLiteral("call.renegotiation_crossed"));
        co_return;
      }
    }
    const QJsonObject payload = buildOfferPayload(m_call.activeCallId(), offer.sdp, offer.type, m_call.isVideo());
    m_running = false;
    m_offerUndelivered = true;
    co_await manager.hub().send(CallHubLink::Signal::offer, m_call.peerUserId(), payload);
    if (gone()) co_return;
    m_offerUndelivered = false;
    m_call.delegate().setStatus(restart ? QStringLiteral("Attempting to re-establish call…")
                              : QStringLiteral("Updating call settings…"));
    manager.notifyListeners();
  } catch (...) {
    // The call goes on as it was; a later event may ask again.
  }
  if (!self) co_return;
  m_running = false;
  // Ours failed on the way: the peer's offer that crossed it is answered.
  if (std::optional<CrossedOffer> crossed = std::exchange(m_crossed, std::nullopt)) {
    fireAndForget(answer(crossed->from, crossed->sdp, crossed->type), QStringLiteral("call.renegotiation_crossed"));
    co_return;
  }
  // Asked for meanwhile: run now if the connection takes it (stable, or an
  // offer of ours that never got through), else when it is stable.
  pc = m_call.link().connection();
  const bool takesIt =
      pc && (pc->signalingState() == QLatin1String("stable") || (m_offerUndelivered && m_restartPending));
  if (m_pending && takesIt) {
    const bool again = m_restartPending;
    m_pending = false;
    m_restartPending = false;
    request(again);
  }
}

QCoro::Task<> CallRenegotiation::answer(QString from, QString sdp, QString type) {
  WebRtcPeerConnection* pc = m_call.link().connection();
  if (!pc) co_return;
  CallManager& manager = m_call.manager();
  if (m_lastRemoteSdp && *m_lastRemoteSdp == sdp) {
    // The caller's resend crossed the answer: it was applied already.
    m_call.delegate().breadcrumb(QStringLiteral("ignored duplicate re-sent offer from=") + from +
                       QStringLiteral(" (double-answer guard)"));
    co_return;
  }
  // Both sides offered at once (both saw the hub come back): the side that
  // placed the call keeps its offer, the side that answered takes its own
  // restart back and answers. An offer of ours still being made counts as
  // one that is out (as is a peer's offer being answered): applying the
  // peer's in the middle of it loses both.
  if (m_running || pc->signalingState() == QLatin1String("have-local-offer")) {
    const bool polite = !m_call.outgoingCallId().has_value();
    if (!polite) co_return;
    if (m_running) {
      m_crossed = CrossedOffer{from, sdp, type};
      co_return;
    }
    // Its own wish for a restart is met by the peer's; nothing may start
    // another offer while the state turns stable for the peer's.
    m_pending = false;
    m_restartPending = false;
    m_running = true;
    const bool dropped = pc->dropUnansweredRestart();
    m_running = false;
    if (!dropped) co_return;
  }
  const QPointer<CallRenegotiation> self(this);
  const auto gone = [&] { return !self || m_call.link().connection() != pc; };
  // Known before it is applied: a resend that arrives meanwhile is the same offer.
  const std::optional<QString> previous = std::exchange(m_lastRemoteSdp, sdp);
  // No offer of ours starts while the peer's is answered: a restart of ours
  // would drop the fresh transport the answer is being made on. What is
  // asked for meanwhile runs once the answer is out.
  m_running = true;
  try {
    try {
      const WebRtcSessionDescription offer{type, sdp};
      co_await pc->setRemoteDescription(offer);
    } catch (...) {
      if (self) m_lastRemoteSdp = previous;
      throw;
    }
    if (gone()) co_return;
    const WebRtcSessionDescription reply = co_await pc->createAnswer();
    if (gone()) co_return;
    co_await pc->setLocalDescription(reply);
    if (gone()) co_return;
    QJsonObject payload{{QStringLiteral("sdp"), reply.sdp}, {QStringLiteral("type"), reply.type}};
    // Named, like the first answer: the peer's other devices leave it alone.
    if (const std::optional<QString> callId = m_call.activeCallId()) payload.insert(QStringLiteral("callId"), *callId);
    co_await manager.hub().send(CallHubLink::Signal::answer, from, payload);
    if (gone()) co_return;
    m_call.delegate().setStatus(QStringLiteral("Negotiated call parameters"));
    manager.notifyListeners();
  } catch (...) {
    // The call goes on with the parameters it had.
  }
  if (!self) co_return;
  m_running = false;
  if (std::optional<CrossedOffer> next = std::exchange(m_crossed, std::nullopt)) {
    fireAndForget(answer(next->from, next->sdp, next->type), QStringLiteral("call.renegotiation_answer"));
    co_return;
  }
  pc = m_call.link().connection();
  if (m_pending && pc && pc->signalingState() == QLatin1String("stable")) {
    const bool again = m_restartPending;
    m_pending = false;
    m_restartPending = false;
    request(again);
  }
}

// --- ICE restarts

int CallRenegotiation::iceRestartBackoffMs(int attempt) {
  const int n = std::clamp(attempt, 0, 4);
  return std::clamp(1200 * (1 << n), 1200, 20000);
}

void CallRenegotiation::scheduleIceRestart() {
  if (!m_call.isLive()) return;
  if (isConnected()) {
    cancelIceRestart();
    return;
  }
  if (m_restartTimer.isActive()) return;
  m_restartTimer = Clock::instance().startTimer(Millis(iceRestartBackoffMs(m_restartAttempts)), false, this,
                                                [this] { onRestartTimer(); });
}

// A restart the timer started keeps its count, so a restart under way is
// not cut by the next one before relays and checks can finish.
void CallRenegotiation::cancelIceRestart() {
  m_restartTimer.cancel();
  m_restartAttempts = 0;
}

void CallRenegotiation::onRestartTimer() {
  m_restartTimer = ClockTimer();
  if (!m_call.isLive() || isConnected()) {
    m_restartAttempts = 0;
    return;
  }
  ++m_restartAttempts;
  m_restartPending = true;
  fireAndForget(restartIce(), QStringLiteral("call.ice_restart"));
}

QCoro::Task<> CallRenegotiation::restartIce() {
  const QPointer<CallRenegotiation> self(this);
  co_await refreshIceForRestart();
  if (!self) co_return;
  if (link().hasPeerConnection()) link().requestRenegotiation(true);
  if (m_call.isLive() && !isConnected()) scheduleIceRestart();
}

QCoro::Task<> CallRenegotiation::refreshIceForRestart() {
  const QPointer<CallRenegotiation> self(this);
  CallIceServers& ice = m_call.manager().ice();
  try {
    if (!ice.cache().needsRefresh()) co_return;
    co_await ice.refreshBeforeUse();
    if (!self) co_return;
    if (link().hasPeerConnection() && !ice.cache().iceServers().isEmpty()) link().setConfiguration(ice.configuration());
  } catch (...) {
    // The restart goes ahead with the servers the connection has.
  }
}
