/*
 * Reduces the computer's network interfaces to a short list of link kinds and reports when that
 * list changes. scan filters the interfaces, classifies each by type and name, and gives a sorted
 * list without duplicates. The first listener on linksChanged stores such a list and starts a
 * repeating timer; each poll scans again, compares with the stored list and emits on a difference.
 * The timer is cancelled once the last listener has gone. NetworkLinkSlot decides which service
 * instance() returns.
 */
#include "platform/network_links.h"

#include "core/runtime/service_owner.h"

#include <QHostAddress>
#include <QMetaMethod>
#include <QNetworkAddressEntry>

#include <algorithm>
#include <initializer_list>
#include <memory>

// The process's link service: the one a test installed, else the system's.
class NetworkLinkSlot {
public:
  // Not owned: whoever installs a service keeps it alive until setInstance replaces it or sets
  // null.
  NetworkLinkService* installed = nullptr;
  // Created on first need and kept while another service is installed, so listeners connected to
  // it stay connected to this object and not to the installed one.
  std::unique_ptr<SystemNetworkLinks> system;
};

namespace {

// One address is enough. An interface with nothing but an IPv6 link-local address does not count,
// since the system assigns those without any network answering; IPv4 link-local addresses are not
// filtered.
bool linkHasUsableAddress(const QNetworkInterface& iface) {
  for (const QNetworkAddressEntry& e : iface.addressEntries()) {
    const QHostAddress a = e.ip();
    if (a.isLoopback() || a.isNull()) continue;
    if (a.protocol() == QAbstractSocket::IPv6Protocol && a.isLinkLocal()) continue;
    return true;
  }
  return false;
}
}  // namespace

QString networkLinkName(NetworkLink link) {
  switch (link) {
    case NetworkLink::wifi: return QStringLiteral("wifi");
    case NetworkLink::ethernet: return QStringLiteral("ethernet");
    case NetworkLink::vpn: return QStringLiteral("vpn");
    case NetworkLink::mobile: return QStringLiteral("mobile");
    case NetworkLink::none: break;
  }
  return QStringLiteral("none");
}

bool NetworkLinkService::hasLanLink(const QList<NetworkLink>& links) {
  return std::any_of(links.begin(), links.end(), [](NetworkLink l) {
    return l == NetworkLink::wifi || l == NetworkLink::ethernet || l == NetworkLink::vpn;
  });
}

NetworkLinkService& NetworkLinkService::instance() {
  auto& slot = AppRoot::current().get<NetworkLinkSlot>();
  if (slot.installed) return *slot.installed;
  if (!slot.system) slot.system = std::make_unique<SystemNetworkLinks>();
  return *slot.system;
}

void NetworkLinkService::setInstance(NetworkLinkService* service) { AppRoot::current().get<NetworkLinkSlot>().installed = service; }

SystemNetworkLinks::SystemNetworkLinks(QObject* parent) : NetworkLinkService(parent) {}

// The interfaces are listed only while someone listens for their changes: a
// start lists none, and with nobody watching nothing wakes every few seconds.
void SystemNetworkLinks::connectNotify(const QMetaMethod& signal) {
  // Qt calls this for connections to other signals as well. A second listener finds the timer
  // active and must not reset `m_last`, or a change since the last poll would go unreported to the
  // first.
  if (signal != QMetaMethod::fromSignal(&NetworkLinkService::linksChanged) || m_timer.isActive()) return;
  // The baseline for the first poll. A new listener is not told the current list; it has to ask
  // links() for that.
  m_last = scan();
  m_timer = Clock::instance().startTimer(pollInterval, true, this, [this] { poll(); });
}

void SystemNetworkLinks::disconnectNotify(const QMetaMethod& signal) {
  // An invalid signal means that everything was disconnected at once, which may include
  // linksChanged, so it goes on to the check.
  if (signal.isValid() && signal != QMetaMethod::fromSignal(&NetworkLinkService::linksChanged)) return;
  // Asked on the next turn: Qt calls this with its connection lock held.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Other listeners may remain, or a new one may have connected before this queued call ran;
        // the timer then keeps going.
        if (!isSignalConnected(QMetaMethod::fromSignal(&NetworkLinkService::linksChanged))) m_timer.cancel();
      },
      Qt::QueuedConnection);
}

bool SystemNetworkLinks::isWatching() const { return m_timer.isActive(); }

namespace {
// Whether an interface's name begins with one of `prefixes`, as the
// system's drivers and tools name their links (tun0, wwan0, docker0).
bool namedAs(const QString& name, std::initializer_list<QLatin1StringView> prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(), [&name](QLatin1StringView p) { return name.startsWith(p); });
}
}  // namespace

// The order of the tests decides, because virtual links often report a general type such as
// Ethernet. By type, Wi-Fi wins over any name. Names come before the Ethernet test: "wwan0" of
// type Ethernet gives mobile, "docker0" of type Ethernet gives nothing, and "eth0" passes every
// name test and gives ethernet.
std::optional<NetworkLink> SystemNetworkLinks::classify(const QString& name, QNetworkInterface::InterfaceType type) {
  using namespace Qt::StringLiterals;
  const bool vpnName = namedAs(name, {"tun"_L1, "tap"_L1, "wg"_L1, "ipsec"_L1, "vpn"_L1, "utun"_L1, "nordlynx"_L1,
                                      "tailscale"_L1, "zt"_L1});
  const bool mobileName = namedAs(name, {"wwan"_L1, "wwp"_L1, "rmnet"_L1, "ppp"_L1});
  const bool plumbing = namedAs(name, {"docker"_L1, "veth"_L1, "virbr"_L1, "br-"_L1, "vmnet"_L1, "vboxnet"_L1,
                                       "lxc"_L1, "cni"_L1, "flannel"_L1});
  if (type == QNetworkInterface::Loopback) return std::nullopt;
  if (type == QNetworkInterface::Wifi || type == QNetworkInterface::Ieee80211) return NetworkLink::wifi;
  if (vpnName) return NetworkLink::vpn;
  if (mobileName || type == QNetworkInterface::Ppp || type == QNetworkInterface::Ieee80216 ||
      type == QNetworkInterface::Phonet)
    return NetworkLink::mobile;
  if (plumbing) return std::nullopt;
  if (type == QNetworkInterface::Ethernet) return NetworkLink::ethernet;
  return std::nullopt;
}

QList<NetworkLink> SystemNetworkLinks::scan() const {
  QList<NetworkLink> kinds;
  for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
    const auto flags = iface.flags();
    if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)) continue;
    if (!linkHasUsableAddress(iface)) continue;
    const auto kind = classify(iface.name(), iface.type());
    if (kind && !kinds.contains(*kind)) kinds.append(*kind);
  }
  // Sorting by enum order makes the list independent of the order in which the system names its
  // interfaces, so poll sees no false change. Ethernet, Wi-Fi, Ethernet is gathered as ethernet,
  // wifi and becomes wifi, ethernet.
  std::sort(kinds.begin(), kinds.end());
  // The list is never empty: `none` stands alone when no link qualifies.
  if (kinds.isEmpty()) kinds.append(NetworkLink::none);
  return kinds;
}

QCoro::Task<QList<NetworkLink>> SystemNetworkLinks::links() { co_return scan(); }

QCoro::Task<std::optional<QHostAddress>> SystemNetworkLinks::wifiIpv4Address() {
  for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
    const auto flags = iface.flags();
    if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)) continue;
    // An unclassified interface compares unequal to wifi and is skipped too.
    if (classify(iface.name(), iface.type()) != NetworkLink::wifi) continue;
    for (const QNetworkAddressEntry& e : iface.addressEntries())
      if (e.ip().protocol() == QAbstractSocket::IPv4Protocol && !e.ip().isNull()) co_return e.ip();
  }
  co_return std::nullopt;
}

void SystemNetworkLinks::poll() {
  const QList<NetworkLink> now = scan();
  if (now == m_last) return;
  // Stored before the signal, so a listener that leads to another poll is compared with the new
  // list and not told twice.
  m_last = now;
  Q_EMIT linksChanged(now);
}
