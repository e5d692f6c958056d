// The call manager's side of the call hub and of the ICE servers: the
// connection with its 5 s retry, the state it shows, momentary drops, the
// loading of the ICE servers and the ICE restart of a dropped connection.
// These are steps of the parts in call_signalling.h and call_ice.h.

#include "features/calls/services/call_manager.h"

#include "core/config/build_settings.h"
#include "core/runtime/async.h"
#include "features/calls/services/call_manager_internal.h"
#include "platform/app_lifecycle.h"
#include "platform/network_links.h"

#include <QJsonArray>
#include <QPointer>
#include <QVariantMap>

#include <algorithm>
#include <exception>
#include <vector>

namespace {

const QString& hubDownStatus = CallManagerText::hubDown;
const QString& reconnectingStatus = CallManagerText::reconnecting;

}  // namespace

QCoro::Task<> CallManager::initializeAsync() {
  const QPointer<CallManager> self(&manager());
  if (!m_lifecycleWatch)
    m_lifecycleWatch = QObject::connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
                                        [this](AppLifecycleState state) {
                                          if (state == AppLifecycleState::resumed) m_foreground = true;
                                          if (state == AppLifecycleState::inactive || state == AppLifecycleState::paused)
                                            m_foreground = false;
                                        });
  if (!m_linksWatch)
    m_linksWatch = QObject::connect(&NetworkLinkService::instance(), &NetworkLinkService::linksChanged, this,
                                    [this](const QList<NetworkLink>& links) { onLinksChanged(links); });
  co_await ensureIceConfig(3);
  if (!self) co_return;
  co_await connectHub();
}

void CallSignalling::onLinksChanged(const QList<NetworkLink>& links) {
  if (m_lastLinks && *m_lastLinks == links) return;
  m_lastLinks = links;
  const bool connected = std::any_of(links.begin(), links.end(), [](NetworkLink l) { return l != NetworkLink::none; });
  if (connected && isCallLive()) manager().scheduleIceRestart();
}

CallHubHandlers CallSignalling::hubHandlers() {
  const QPointer<CallManager> self(&manager());
  const auto to = [self](void (CallManager::*handler)(const QString&, const QJsonObject&)) {
    return [self, handler](const QString& from, const QJsonObject& payload) {
      if (self) (self.data()->*handler)(from, payload);
    };
  };
  CallHubHandlers h;
  h.onOffer = to(&CallIncoming::handleInboundOffer);
  h.onAnswer = to(&CallOutgoing::handleInboundAnswer);
  h.onIceCandidate = to(&CallConnection::handleInboundIce);
  h.onHangUp = to(&CallIncoming::handleInboundHangUp);
  h.onDecline = to(&CallIncoming::handleInboundDecline);
  h.onHandledElsewhere = to(&CallIncoming::handleHandledElsewhere);
  h.onReaction = to(&CallSignalling::handleInboundReaction);
  h.onIncomingGroupCall = to(&CallGroup::handleIncomingGroupCall);
  h.onRemovedFromCallRoom = to(&CallGroup::handleRemovedFromCallRoom);
  const auto roster = [self](void (CallManager::*handler)(const QString&, const QString&)) {
    return [self, handler](const QString& room, const QString& user) {
      if (self) (self.data()->*handler)(room, user);
    };
  };
  h.onParticipantJoined = roster(&CallRoom::handleParticipantJoined);
  h.onParticipantLeft = roster(&CallRoom::handleParticipantLeft);
  h.onConnectionState = [self](bool connected) {
    if (self) self->onHubState(connected);
  };
  return h;
}

CallPeerLink* CallIce::peerLink() const { return m_peerLinkOverride ? m_peerLinkOverride : m_ownLink.get(); }

QCoro::Task<> CallSignalling::connectHub() {
  if (m_hubConnected || m_hubConnecting) co_return;
  const QPointer<CallManager> self(&manager());
  m_hubConnecting = true;
  bool failed = false;
  try {
    co_await m_signaling->connect(hubHandlers());
  } catch (...) {
    // The retry below tries again in 5 s.
    failed = true;
  }
  if (!self) co_return;
  if (failed)
    scheduleHubRetry();
  else
    m_hubRetryTimer.cancel();
  m_hubConnecting = false;
}

void CallSignalling::onHubState(bool connected) {
  m_hubConnected = connected;
  if (connected) {
    m_hubConnecting = false;
    m_lastHubDropAt.reset();
    if (m_status == hubDownStatus || m_status == reconnectingStatus) m_status.reset();
    // The path may have changed with the hub's: a fresh one is negotiated.
    if (isCallLive() && manager().peerLink()->hasPeerConnection()) {
      m_iceRestartPending = true;
      manager().peerLink()->requestRenegotiation(true);
    }
  } else {
    m_status = hubDownStatus;
    scheduleHubRetry();
  }
  notifyListeners();
}

void CallSignalling::scheduleHubRetry() {
  if (m_hubConnected || m_hubRetryTimer.isActive()) return;
  m_hubRetryTimer = Clock::instance().startTimer(hubRetryDelay, false, this, [this] {
    m_hubRetryTimer = ClockTimer();
    if (m_hubConnected) return;
    const QPointer<CallManager> self(&manager());
    fireAndForget(
        [](QPointer<CallManager> self) -> QCoro::Task<> {
          bool signedIn = true;
          try {
            const QString user = co_await self->m_host->signedInUserId();
            signedIn = !user.isEmpty();
          } catch (...) {
            // Unreadable: try the hub anyway.
          }
          if (!self || !signedIn) co_return;
          co_await self->connectHub();
        }(self),
        QStringLiteral("call.hub_retry"));
  });
}

bool CallSignalling::isTransientCallHubDrop(const QString& error) {
  static const QStringList markers = {"not connected",   "server timeout",    "server is taking", "taking too long",
                                      "timed out waiting", "timeout",         "connection closed", "disconnected",
                                      "websocket",       "socketexception",   "failed host lookup"};
  const QString text = error.toLower();
  return std::any_of(markers.begin(), markers.end(), [&](const QString& m) { return text.contains(m); });
}

bool CallSignalling::coalesceHubDrop(const QString& error) {
  if (m_lan || !isTransientCallHubDrop(error)) return false;
  if (!m_hubConnected) scheduleHubRetry();
  const qint64 now = Clock::instance().monotonicMs();
  if (m_lastHubDropAt && now - *m_lastHubDropAt <= hubDropWindow.count()) return true;
  m_lastHubDropAt = now;
  if (m_status != reconnectingStatus) {
    m_status = reconnectingStatus;
    notifyListeners();
  }
  return true;
}

// ICE servers.

void CallIce::iceBreadcrumb(IceRefreshOutcome outcome) {
  if (outcome != IceRefreshOutcome::refreshed) return;
  try {
    const QJsonArray servers = m_iceConfig.iceServers();
    const IceConfigStatus status = iceConfigStatus(servers);
    if (status == IceConfigStatus::usable) return;
    m_host->breadcrumb(QStringLiteral("ICE config ") + iceConfigStatusName(status) + " (" +
                           QString::number(servers.size()) + " servers, no usable TURN relay)",
                       QStringLiteral("call.ice"), QStringLiteral("warning"), QVariantMap{});
  } catch (...) {
    // A breadcrumb never fails the load it describes.
  }
}

QCoro::Task<IceRefreshOutcome> CallIce::loadIceConfig() {
  const QPointer<CallManager> self(&manager());
  const IceRefreshOutcome outcome = co_await m_iceConfig.refreshIfNeeded(m_iceFetch);
  if (self) iceBreadcrumb(outcome);
  co_return outcome;
}

QCoro::Task<> CallIce::ensureIceConfig(int attempts) {
  const QPointer<CallManager> self(&manager());
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    bool done = false;
    try {
      const IceRefreshOutcome outcome = co_await loadIceConfig();
      done = outcome != IceRefreshOutcome::reusedStale;
    } catch (...) {
      // Tried again after the pause while tries remain; then the fallback serves.
      done = false;
    }
    if (!self || done || attempt == attempts) co_return;
    co_await delay(iceRetryPause);
    if (!self) co_return;
  }
}

QCoro::Task<> CallIce::refreshIceBeforeUse() {
  if (!m_iceConfig.needsRefresh()) co_return;
  std::vector<QCoro::Task<>> tasks;
  tasks.push_back(ensureIceConfig(1));
  (void)co_await waitAllWithin(std::move(tasks), iceWaitBeforeUse);
}

QJsonObject CallIce::configuration() const {
  QJsonArray servers = m_iceConfig.iceServers();
  if (servers.isEmpty()) {
    const QString stun = BuildSettings::instance().string(QStringLiteral("publicStunUrl")).trimmed();
    if (!stun.isEmpty()) servers.append(QJsonObject{{QStringLiteral("urls"), QJsonArray{stun}}});
  }
  return QJsonObject{{QStringLiteral("iceServers"), servers}, {QStringLiteral("sdpSemantics"), QStringLiteral("unified-plan")}};
}

// ICE restarts.

int CallIce::iceRestartBackoffMs(int attempt) {
  const int n = std::clamp(attempt, 0, 4);
  return std::clamp(1200 * (1 << n), 1200, 20000);
}

bool CallIce::isPcConnected() const {
  return peerLink()->hasPeerConnection() && peerLink()->isPeerConnected();
}

void CallIce::scheduleIceRestart() {
  if (!isCallLive()) return;
  if (isPcConnected()) {
    cancelIceRestartTimer();
    return;
  }
  if (m_iceRestartTimer.isActive()) return;
  m_iceRestartTimer = Clock::instance().startTimer(Millis(iceRestartBackoffMs(m_iceRestartAttempts)), false, this,
                                                   [this] { onIceRestartTimer(); });
}

// Only a connection that is connected again, closed or torn down starts the
// delays from 1.2 s again: a restart the timer started keeps its count, so a
// restart under way is not cut by the next one before relays and checks can
// finish.
void CallIce::cancelIceRestartTimer() {
  m_iceRestartTimer.cancel();
  m_iceRestartAttempts = 0;
}

void CallIce::onIceRestartTimer() {
  m_iceRestartTimer = ClockTimer();
  if (!isCallLive() || isPcConnected()) {
    m_iceRestartAttempts = 0;
    return;
  }
  ++m_iceRestartAttempts;
  m_iceRestartPending = true;
  fireAndForget(restartIce(), QStringLiteral("call.ice_restart"));
}

QCoro::Task<> CallIce::restartIce() {
  const QPointer<CallManager> self(&manager());
  co_await refreshIceForRestart();
  if (!self) co_return;
  if (peerLink()->hasPeerConnection()) peerLink()->requestRenegotiation(true);
  if (isCallLive() && !isPcConnected()) scheduleIceRestart();
}

QCoro::Task<> CallIce::refreshIceForRestart() {
  const QPointer<CallManager> self(&manager());
  try {
    if (!m_iceConfig.needsRefresh()) co_return;
    co_await refreshIceBeforeUse();
    if (!self) co_return;
    if (peerLink()->hasPeerConnection() && !m_iceConfig.iceServers().isEmpty())
      peerLink()->setConfiguration(configuration());
  } catch (...) {
    // The restart goes ahead with the servers the connection has.
  }
}
