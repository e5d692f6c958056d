#include "platform/network_links.h"

#include "core/runtime/service_owner.h"

#include <QHostAddress>
#include <QMetaMethod>
#include <QNetworkAddressEntry>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

// The process's link service: the one a test installed, else the system's.
class NetworkLinkSlot {
public:
  NetworkLinkService* installed = nullptr;
  std::unique_ptr<SystemNetworkLinks> system;
};

namespace {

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
  if (signal != QMetaMethod::fromSignal(&NetworkLinkService::linksChanged) || m_timer.isActive()) return;
  m_last = scan();
  m_timer = Clock::instance().startTimer(pollInterval, true, this, [this] { poll(); });
}

void SystemNetworkLinks::disconnectNotify(const QMetaMethod& signal) {
  if (signal.isValid() && signal != QMetaMethod::fromSignal(&NetworkLinkService::linksChanged)) return;
  // Asked on the next turn: Qt calls this with its connection lock held.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!isSignalConnected(QMetaMethod::fromSignal(&NetworkLinkService::linksChanged))) m_timer.cancel();
      },
      Qt::QueuedConnection);
}

bool SystemNetworkLinks::isWatching() const { return m_timer.isActive(); }

std::optional<NetworkLink> SystemNetworkLinks::classify(const QString& name, QNetworkInterface::InterfaceType type) {
  static const QRegularExpression vpnName(QStringLiteral("^(tun|tap|wg|ipsec|vpn|utun|nordlynx|tailscale|zt)"));
  static const QRegularExpression mobileName(QStringLiteral("^(wwan|wwp|rmnet|ppp)"));
  static const QRegularExpression plumbing(QStringLiteral("^(docker|veth|virbr|br-|vmnet|vboxnet|lxc|cni|flannel)"));
  if (type == QNetworkInterface::Loopback) return std::nullopt;
  if (type == QNetworkInterface::Wifi || type == QNetworkInterface::Ieee80211) return NetworkLink::wifi;
  if (vpnName.match(name).hasMatch()) return NetworkLink::vpn;
  if (mobileName.match(name).hasMatch() || type == QNetworkInterface::Ppp || type == QNetworkInterface::Ieee80216 ||
      type == QNetworkInterface::Phonet)
    return NetworkLink::mobile;
  if (plumbing.match(name).hasMatch()) return std::nullopt;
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
  std::sort(kinds.begin(), kinds.end());
  if (kinds.isEmpty()) kinds.append(NetworkLink::none);
  return kinds;
}

QCoro::Task<QList<NetworkLink>> SystemNetworkLinks::links() { co_return scan(); }

QCoro::Task<std::optional<QHostAddress>> SystemNetworkLinks::wifiIpv4Address() {
  for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
    const auto flags = iface.flags();
    if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)) continue;
    if (classify(iface.name(), iface.type()) != NetworkLink::wifi) continue;
    for (const QNetworkAddressEntry& e : iface.addressEntries())
      if (e.ip().protocol() == QAbstractSocket::IPv4Protocol && !e.ip().isNull()) co_return e.ip();
  }
  co_return std::nullopt;
}

void SystemNetworkLinks::poll() {
  const QList<NetworkLink> now = scan();
  if (now == m_last) return;
  m_last = now;
  Q_EMIT linksChanged(now);
}
