/*
 * Derives the connection mode from two facts, whether the cloud answers and whether a LAN link
 * exists, and publishes it to listeners. Link changes, a repeating probe and the reports of the
 * SignalR and MQTT connections update those facts, and recompute() turns them into the mode. The
 * link watch and the probes do their work only while the network is wanted. After each wait a
 * QPointer tells whether the controller still exists.
 */
#include "core/services/lan/connectivity_controller.h"

#include "core/config/app_env.h"
#include "core/runtime/async.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/api/pinned_http_client.h"
#include "platform/network_links.h"

#include <QPointer>

QString connModeName(ConnMode mode) {
  switch (mode) {
    case ConnMode::online:
      return QStringLiteral("online");
    case ConnMode::localOnly:
      return QStringLiteral("localOnly");
    // Leaves the switch, so a value outside the enum also ends up as "offline".
    case ConnMode::offline:
      break;
  }
  return QStringLiteral("offline");
}

ConnectivityController& ConnectivityController::instance() { return AppRoot::current().get<ConnectivityController>(); }

// The mode is online until a check says otherwise, so early requests are not held back.
ConnectivityController::ConnectivityController(NetworkLinkService* links, QObject* parent)
    : ValueNotifier<ConnMode>(ConnMode::online, parent), m_links(links) {}

ConnectivityController::~ConnectivityController() { dispose(); }

// A service passed to the constructor takes precedence over the shared one.
NetworkLinkService& ConnectivityController::links() const {
  return m_links ? *m_links : NetworkLinkService::instance();
}

// Keeps scheme, host and port of the API address and replaces the rest, so the probe tests the
// same server the app talks to.
QUrl ConnectivityController::reachabilityProbeUri() {
  QUrl uri(AppEnv::apiBaseUrl());
  uri.setPath(QStringLiteral("/.well-known/jwks.json"));
  uri.setQuery(QString());
  uri.setFragment(QString());
  return uri;
}

// The cloud outranks the LAN: with both present the mode is online, and localOnly needs a LAN link
// without the cloud.
void ConnectivityController::recompute() {
  setValue(m_cloudReachable ? ConnMode::online : (m_lanPresent ? ConnMode::localOnly : ConnMode::offline));
}

QCoro::Task<> ConnectivityController::start() {
  if (m_started) co_return;
  m_started = true;
  QPointer<ConnectivityController> self(this);
  // Signed out, the mode stays as it is and nothing reads the links: they
  // are listed once the network is wanted, so a start at the sign-in
  // screen runs none of the interface code.
  if (networkWanted()) {
    co_await refreshLan();
    if (!self) co_return;
  }
  // Asked again because the answer may have changed during the wait above.
  watchLinks(networkWanted());
  m_probeTimer = Clock::instance().startTimer(probeInterval, true, this,
                                              [this] { fireAndForget(probeNow(), QStringLiteral("connectivity.probe")); });
  co_await probeNow();
}

QCoro::Task<> ConnectivityController::refreshLan() {
  QPointer<ConnectivityController> self(this);
  bool lan = false;
  try {
    const QList<NetworkLink> now = co_await links().links();
    lan = NetworkLinkService::hasLanLink(now);
  } catch (...) {
    // A failing query counts as no LAN link.
    lan = false;
  }
  if (!self) co_return;
  m_lanPresent = lan;
  recompute();
  fireAndForget(probeNow(), QStringLiteral("connectivity.probe"));
}

// Overlapping probes are allowed, but only the newest may change the state.
QCoro::Task<> ConnectivityController::probeNow() {
  QPointer<ConnectivityController> self(this);
  if (!networkWanted()) co_return;
  // If probe 4 starts while 3 is waiting, the late result of 3 no longer matches the counter and
  // is dropped.
  const quint64 generation = ++m_probeGeneration;
  bool answered = false;
  try {
    const QUrl uri = reachabilityProbeUri();
    if (uri.isValid() && !uri.host().isEmpty()) {
      HttpOutgoing out;
      out.url = uri;
      out.timeout = probeTimeout;
      const auto client = CertPinning::createPinnedClient();
      const HttpAnswer answer = co_await client->send(out);
      // Any HTTP status will do, even 404 or 500, since it proves that the server was reached.
      answered = answer.status > 0;
    }
  } catch (...) {
    // Transport error or time-out: the cloud is not answering.
    answered = false;
  }
  if (!self || generation != m_probeGeneration) co_return;
  // A live SignalR or MQTT connection outweighs a failed probe.
  m_cloudReachable = answered || m_signalrConnected || m_mqttConnected;
  recompute();
}

// Without a callback the network counts as wanted.
bool ConnectivityController::networkWanted() const { return !m_networkWanted || m_networkWanted(); }

// Before start() this does nothing, because start() reads the current wish itself.
void ConnectivityController::networkWantedChanged() {
  if (!m_started) return;
  const bool wanted = networkWanted();
  const bool watching = static_cast<bool>(m_linkSubscription);
  if (!wanted) {
    if (watching) watchLinks(false);
    return;
  }
  if (watching) {
    fireAndForget(probeNow(), QStringLiteral("connectivity.probe"));
    return;
  }
  watchLinks(true);
  // The links may have changed unseen meanwhile; the probe follows the check.
  fireAndForget(refreshLan(), QStringLiteral("connectivity.links"));
}

// Link changes are followed only while the network is wanted: signed out,
// nobody lists the interfaces every few seconds.
void ConnectivityController::watchLinks(bool watch) {
  // Dropping the old connection first keeps repeated calls from handling each change twice.
  // Clearing m_lastLinks lets the first report after a pause through even if the links look the
  // same.
  disconnect(m_linkSubscription);
  m_linkSubscription = {};
  m_lastLinks.reset();
  if (!watch) return;
  m_linkSubscription = connect(&links(), &NetworkLinkService::linksChanged, this, [this](const QList<NetworkLink>& now) {
    if (m_lastLinks && *m_lastLinks == now) return;
    m_lastLinks = now;
    fireAndForget(refreshLan(), QStringLiteral("connectivity.links"));
  });
}

// The flag is the caller's own member, so one routine serves both connections. A connection coming
// up proves the cloud reachable at once; when the last one drops, the mode holds until the probe
// has finished.
void ConnectivityController::onLinkReport(bool& flag, bool connected) {
  if (flag == connected) return;
  flag = connected;
  if (connected) m_cloudReachable = true;
  recompute();
  // A link going down never clears reachability by itself: a probe decides.
  if (!connected && !m_signalrConnected && !m_mqttConnected)
    fireAndForget(probeNow(), QStringLiteral("connectivity.probe"));
}

void ConnectivityController::setMqttConnected(bool connected) { onLinkReport(m_mqttConnected, connected); }

void ConnectivityController::setSignalrConnected(bool connected) { onLinkReport(m_signalrConnected, connected); }

// Ends the link reports and the repeating probe, the two sources that call back into the
// controller.
void ConnectivityController::dispose() {
  disconnect(m_linkSubscription);
  m_linkSubscription = {};
  m_probeTimer.cancel();
}

LocalModeGate& LocalModeGate::instance() { return AppRoot::current().get<LocalModeGate>(); }

QCoro::Task<bool> LocalModeGate::ensure() { co_return true; }
