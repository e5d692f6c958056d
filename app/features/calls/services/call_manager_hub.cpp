// The call manager's side of the call hub and of the ICE servers: the
// connection with its 5 s retry, the state it shows, momentary drops, the
// loading of the ICE servers and the ICE restart of a dropped connection.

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
  const QPointer<CallManager> self(this);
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

void CallManager::onLinksChanged(const QList<NetworkLink>& links) {
  if (m_lastLinks && *m_lastLinks == links) return;
  m_lastLinks = links;
  const bool connected = std::any_of(links.begin(), links.end(), [](NetworkLink l) { return l != NetworkLink::none; });
  if (connected && isCallLive()) scheduleIceRestart();
}

CallHubHandlers CallManager::hubHandlers() {
  const QPointer<CallManager> self(this);
  const auto to = [self](void (CallManager::*handler)(const QString&, const QJsonObject&)) {
    return [self, handler](const QString& from, const QJsonObject& payload) {
      if (self) (self.data()->*handler)(from, payload);
    };
  };
  CallHubHandlers h;
  h.onOffer = to(&CallManager::handleInboundOffer);
  h.onAnswer = to(&CallManager::handleInboundAnswer);
  h.onIceCandidate = to(&CallManager::handleInboundIce);
  h.onHangUp = to(&CallManager::handleInboundHangUp);
  h.onDecline = to(&CallManager::handleInboundDecline);
  h.onHandledElsewhere = to(&CallManager::handleHandledElsewhere);
  h.onReaction = to(&CallManager::handleInboundReaction);
  h.onIncomingGroupCall = to(&CallManager::handleIncomingGroupCall);
  h.onRemovedFromCallRoom = to(&CallManager::handleRemovedFromCallRoom);
  const auto roster = [self](void (CallManager::*handler)(const QString&, const QString&)) {
    return [self, handler](const QString& room, const QString& user) {
      if (self) (self.data()->*handler)(room, user);
    };
  };
  h.onParticipantJoined = roster(&CallManager::handleParticipantJoined);
  h.onParticipantLeft = roster(&CallManager::handleParticipantLeft);
  h.onConnectionState = [self](bool connected) {
    if (self) self->onHubState(connected);
  };
  return h;
}

CallPeerLink* CallManager::peerLink() const { return m_peerLinkOverride ? m_peerLinkOverride : m_ownLink.get(); }

QCoro::Task<> CallManager::connectHub() {
  if (m_hubConnected || m_hubConnecting) co_return;
  const QPointer<CallManager> self(this);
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

void CallManager::onHubState(bool connected) {
  m_hubConnected = connected;
  if (connected) {
    m_hubConnecting = false;
    m_lastHubDropAt.reset();
    if (m_status == hubDownStatus || m_status == reconnectingStatus) m_status.reset();
    // The path may have changed with the hub's: a fresh one is negotiated.
    if (isCallLive() && peerLink()->hasPeerConnection()) {
      m_iceRestartPending = true;
      peerLink()->requestRenegotiation(true);
    }
  } else {
    m_status = hubDownStatus;
    scheduleHubRetry();
  }
  notifyListeners();
}

void CallManager::scheduleHubRetry() {
  if (m_hubConnected || m_hubRetryTimer.isActive()) return;
  m_hubRetryTimer = Clock::instance().startTimer(hubRetryDelay, false, this, [this] {
    m_hubRetryTimer = ClockTimer();
    if (m_hubConnected) return;
    const QPointer<CallManager> self(this);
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

bool CallManager::isTransientCallHubDrop(const QString& error) {
  static const QStringList markers = {"not connected",   "server timeout",    "server is taking", "taking too long",
                                      "timed out waiting", "timeout",         "connection closed", "disconnected",
                                      "websocket",       "socketexception",   "failed host lookup"};
  const QString text = error.toLower();
  return std::any_of(markers.begin(), markers.end(), [&](const QString& m) { return text.contains(m); });
}

bool CallManager::coalesceHubDrop(const QString& error) {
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

void CallManager::iceBreadcrumb(IceRefreshOutcome outcome) {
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

QCoro::Task<IceRefreshOutcome> CallManager::loadIceConfig() {
  const QPointer<CallManager> self(this);
  const IceRefreshOutcome outcome = co_await m_iceConfig.refreshIfNeeded(m_iceFetch);
  if (self) iceBreadcrumb(outcome);
  co_return outcome;
}

QCoro::Task<> CallManager::ensureIceConfig(int attempts) {
  const QPointer<CallManager> self(this);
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

QCoro::Task<> CallManager::refreshIceBeforeUse() {
  if (!m_iceConfig.needsRefresh()) co_return;
  std::vector<QCoro::Task<>> tasks;
  tasks.push_back(ensureIceConfig(1));
  (void)co_await waitAllWithin(std::move(tasks), iceWaitBeforeUse);
}

QJsonObject CallManager::configuration() const {
  QJsonArray servers = m_iceConfig.iceServers();
  if (servers.isEmpty()) {
    const QString stun = BuildSettings::instance().string(QStringLiteral("publicStunUrl")).trimmed();
    if (!stun.isEmpty()) servers.append(QJsonObject{{QStringLiteral("urls"), QJsonArray{stun}}});
  }
  return QJsonObject{{QStringLiteral("iceServers"), servers}, {QStringLiteral("sdpSemantics"), QStringLiteral("unified-plan")}};
}

// ICE restarts.

int CallManager::iceRestartBackoffMs(int attempt) {
  const int n = std::clamp(attempt, 0, 4);
  return std::clamp(1200 * (1 << n), 1200, 20000);
}

bool CallManager::isPcConnected() const {
  return peerLink()->hasPeerConnection() && peerLink()->isPeerConnected();
}

void CallManager::scheduleIceRestart() {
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
void CallManager::cancelIceRestartTimer() {
  m_iceRestartTimer.cancel();
  m_iceRestartAttempts = 0;
}

void CallManager::onIceRestartTimer() {
  m_iceRestartTimer = ClockTimer();
  if (!isCallLive() || isPcConnected()) {
    m_iceRestartAttempts = 0;
    return;
  }
  ++m_iceRestartAttempts;
  m_iceRestartPending = true;
  fireAndForget(restartIce(), QStringLiteral("call.ice_restart"));
}

QCoro::Task<> CallManager::restartIce() {
  const QPointer<CallManager> self(this);
  co_await refreshIceForRestart();
  if (!self) co_return;
  if (peerLink()->hasPeerConnection()) peerLink()->requestRenegotiation(true);
  if (isCallLive() && !isPcConnected()) scheduleIceRestart();
}

QCoro::Task<> CallManager::refreshIceForRestart() {
  const QPointer<CallManager> self(this);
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
