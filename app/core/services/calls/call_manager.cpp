#include "core/services/calls/call_manager.h"

#include "core/services/lan/lan_call_signaling.h"
#include "core/services/lan/lan_messaging.h"
#include "core/services/remote_control/remote_control_service.h"
#include "core/shared/services/signalr/hub_connection.h"
#include "core/shared/services/signalr/hub_exception.h"

#include <QJsonArray>

CallManager& CallManager::instance() { return AccountSession::current().get<CallManager>(); }

CallManager::CallManager(AccountSession::Key) {
  RemoteControlService::instance().setSender([](QString peer, QJsonObject event) -> QCoro::Task<> {
    return CallManager::instance().sendReaction(std::move(peer), std::move(event));
  });
}

void CallManager::initialize() { ++m_initializeCount; }

// The account's session ends: a call being placed, connecting or in progress
// ends with its hub, and the LAN session goes with its parent.
CallManager::~CallManager() = default;

void CallManager::reconnectForAccountSwitch() {
  // A call being placed, connecting or in progress ends with the hub.
  setPendingIncoming(std::nullopt);
  setCallState(CallPhase::idle, {});
}

bool CallManager::isCallLive() const {
  return m_phase == CallPhase::calling || m_phase == CallPhase::connecting || m_phase == CallPhase::inCall;
}

void CallManager::setCallState(CallPhase phase, QString peerUserId, bool video) {
  if (phase == CallPhase::idle) {
    peerUserId.clear();
    video = false;
  }
  if (phase == m_phase && peerUserId == m_peerUserId && video == m_video) return;
  const bool peerChanged = peerUserId != m_peerUserId;
  m_phase = phase;
  m_peerUserId = std::move(peerUserId);
  m_video = video;
  if (m_phase == CallPhase::idle || peerChanged) RemoteControlService::instance().reset();
  notifyListeners();
}

void CallManager::setPendingIncoming(std::optional<PendingCallOffer> offer, bool groupInvite) {
  if (offer == m_pendingOffer && groupInvite == m_pendingGroupInvite) return;
  m_pendingOffer = offer;
  m_pendingGroupInvite = groupInvite;
  notifyListeners();
}

QCoro::Task<> CallManager::startCall(QString, bool) {
  throw CallUnavailableError();
  co_return;
}

void CallManager::setCallHub(HubConnection* hub) { m_callHub = hub; }

QCoro::Task<> CallManager::sendReaction(QString peerUserId, QJsonObject reaction) {
  QPointer<HubConnection> hub = m_callHub;
  if (!hub) throw HubException::notConnected();
  QJsonArray arguments;
  arguments.append(peerUserId);
  arguments.append(reaction);
  co_await hub->send(QStringLiteral("SendReaction"), arguments);
}

void CallManager::handleReaction(const QString& senderUserId, const QJsonObject& reaction) {
  if (reaction.value(QLatin1String("type")).toString() != QLatin1String("remoteControl")) return;
  if (!isCallLive()) return;
  RemoteControlService::instance().handleInbound(senderUserId, reaction, m_peerUserId);
}


namespace {

QCoro::Task<> sendLanMessage(QPointer<LanCallSignaling> session, QString to, OrderedJson payload) {
  if (!session) throw LanPeerUnreachable(to);
  co_await session->sendMessage(std::move(to), std::move(payload));
}

}  // namespace

QCoro::Task<> CallManager::handleInbound(QString kind, QString from, QJsonObject payload) {
  Q_EMIT lanSignalReceived(kind, from, payload);
  co_return;
}

QCoro::Task<> CallManager::enableLanSignaling(QString displayName, QString userId) {
  if (m_lan) co_return;
  auto* session = new LanCallSignaling(userId, displayName, this);
  QPointer<LanCallSignaling> guard(session);
  auto inbound = [this](const char* kind) {
    return [this, kind](QString from, QJsonObject payload) {
      return handleInbound(QString::fromLatin1(kind), std::move(from), std::move(payload));
    };
  };
  LanSignalingHandlers handlers;
  handlers.offer = inbound("offer");
  handlers.answer = inbound("answer");
  handlers.ice = inbound("ice");
  handlers.hangUp = inbound("hangup");
  handlers.decline = inbound("decline");
  handlers.message = [](QString from, QJsonObject payload) {
    return LanMessaging::instance().handleInbound(std::move(from), std::move(payload));
  };
  handlers.status = [](bool) {};
  try {
    co_await session->connect(std::move(handlers));
  } catch (...) {
    if (guard) guard->deleteLater();
    throw;
  }
  if (!guard) co_return;
  if (m_lan) {
    // Another enable won meanwhile; this one is not needed.
    guard->deleteLater();
    co_return;
  }
  m_lan = session;
  LanMessaging::instance().bind(userId, [guard](QString to, OrderedJson payload) {
    return sendLanMessage(guard, std::move(to), std::move(payload));
  });
  notifyListeners();
}

QCoro::Task<> CallManager::disableLanSignaling() {
  QPointer<LanCallSignaling> session = m_lan;
  if (!session) co_return;
  m_lan = nullptr;
  LanMessaging::instance().unbind();
  notifyListeners();
  co_await session->dispose();
  if (session) session->deleteLater();
}

QList<LanCallPeer> CallManager::lanPeers() const { return m_lan ? m_lan->peers() : QList<LanCallPeer>(); }

LanCallDiscovery* CallManager::lanPeersStream() const { return m_lan ? m_lan->peersStream() : nullptr; }
