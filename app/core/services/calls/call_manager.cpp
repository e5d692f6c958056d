#include "core/services/calls/call_manager.h"

#include "core/services/remote_control/remote_control_service.h"
#include "core/shared/services/signalr/hub_connection.h"
#include "core/shared/services/signalr/hub_exception.h"

#include <QJsonArray>

CallManager& CallManager::instance() {
  static CallManager manager;
  return manager;
}

CallManager::CallManager() : m_changes(new ChangeNotifier) {
  RemoteControlService::instance().setSender([](QString peer, QJsonObject event) -> QCoro::Task<> {
    return CallManager::instance().sendReaction(std::move(peer), std::move(event));
  });
}

void CallManager::initialize() {
  m_initialized = true;
  ++m_initializeCount;
}

void CallManager::reconnectForAccountSwitch() {
  m_initialized = false;
  setPendingIncoming(false, false);
  setCallState(CallPhase::idle, {});
}

bool CallManager::isCallLive() const {
  return m_phase == CallPhase::calling || m_phase == CallPhase::connecting || m_phase == CallPhase::inCall;
}

void CallManager::setCallState(CallPhase phase, QString peerUserId) {
  if (phase == CallPhase::idle) peerUserId.clear();
  if (phase == m_phase && peerUserId == m_peerUserId) return;
  const bool peerChanged = peerUserId != m_peerUserId;
  m_phase = phase;
  m_peerUserId = std::move(peerUserId);
  if (m_phase == CallPhase::idle || peerChanged) RemoteControlService::instance().reset();
  m_changes->notifyListeners();
}

void CallManager::setPendingIncoming(bool offer, bool groupInvite) {
  if (offer == m_pendingOffer && groupInvite == m_pendingGroupInvite) return;
  m_pendingOffer = offer;
  m_pendingGroupInvite = groupInvite;
  m_changes->notifyListeners();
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

void CallManager::resetForTests() {
  m_initialized = false;
  m_initializeCount = 0;
  m_phase = CallPhase::idle;
  m_peerUserId.clear();
  m_pendingOffer = m_pendingGroupInvite = false;
  m_callHub = nullptr;
  RemoteControlService::instance().resetForTests();
  RemoteControlService::instance().setSender([](QString peer, QJsonObject event) -> QCoro::Task<> {
    return CallManager::instance().sendReaction(std::move(peer), std::move(event));
  });
}
