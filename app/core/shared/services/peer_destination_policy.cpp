#include "core/shared/services/peer_destination_policy.h"

#include "core/config/app_env.h"
#include "core/config/build_settings.h"
#include "core/runtime/async.h"
#include "core/shared/services/shared_services_process_state.h"

#include <QHostInfo>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

namespace {

const QList<QPair<QHostAddress, int>>& internalSubnets() {
  static const QList<QPair<QHostAddress, int>> subnets = [] {
    QList<QPair<QHostAddress, int>> out;
    for (const char* text : {"0.0.0.0/8", "10.0.0.0/8", "100.64.0.0/10", "127.0.0.0/8", "169.254.0.0/16",
                             "172.16.0.0/12", "192.0.0.0/24", "192.168.0.0/16", "198.18.0.0/15", "224.0.0.0/4",
                             "240.0.0.0/4", "::/128", "::1/128", "fe80::/10", "fec0::/10", "fc00::/7", "ff00::/8"})
      out.append(QHostAddress::parseSubnet(QString::fromLatin1(text)));
    return out;
  }();
  return subnets;
}

int effectivePort(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.port(scheme == u"http" ? 80 : 443);
}

bool isWebUrl(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

bool sameAuthority(const QUrl& url, const QString& host, int port) {
  return url.host().compare(host, Qt::CaseInsensitive) == 0 && effectivePort(url) == port;
}

PeerDestinationPolicy::Resolver& policyResolver() {
  return SharedServicesProcessState::instance().peerResolver.get();
}

QCoro::Task<QList<QHostAddress>> systemResolve(QString host) {
  Completer<QList<QHostAddress>> done;
  auto context = std::make_unique<QObject>();
  QHostInfo::lookupHost(host, context.get(), [done](const QHostInfo& info) mutable {
    done.complete(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>{});
  });
  co_return co_await done.future();
}

}  // namespace

bool PeerDestinationPolicy::isInternalAddress(const QHostAddress& address) {
  if (address.isNull()) return true;
  QHostAddress plain = address;
  if (address.protocol() == QAbstractSocket::IPv6Protocol) {
    // ::ffff:a.b.c.d and the old ::a.b.c.d reach the IPv4 address inside.
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    bool zeroPrefix = true;
    for (int i = 0; i < 10; ++i) zeroPrefix = zeroPrefix && v6[i] == 0;
    const bool mapped = zeroPrefix && v6[10] == 0xff && v6[11] == 0xff;
    const bool compatible = zeroPrefix && v6[10] == 0 && v6[11] == 0 && (v6[12] | v6[13]) != 0;
    if (mapped || compatible) {
      const quint32 v4 = (quint32(v6[12]) << 24) | (quint32(v6[13]) << 16) | (quint32(v6[14]) << 8) | v6[15];
      plain = QHostAddress(v4);
    }
  }
  if (plain.isLoopback() || plain.isBroadcast() || plain.isMulticast() || plain.isLinkLocal()) return true;
  for (const auto& subnet : internalSubnets())
    if (plain.isInSubnet(subnet)) return true;
  return false;
}

bool PeerDestinationPolicy::isTrustedAuthority(const QUrl& url) {
  if (!isWebUrl(url)) return false;
  const QUrl api(AppEnv::apiBaseUrl());
  if (api.isValid() && !api.host().isEmpty() && sameAuthority(url, api.host(), effectivePort(api))) return true;
  const QStringList hosts =
      BuildSettings::instance().string(QStringLiteral("mediaHosts")).split(u',', Qt::SkipEmptyParts);
  for (const QString& entry : hosts) {
    // "host" or "host:port"; a host alone stands for the scheme's own port.
    const QUrl named(QStringLiteral("%1://%2").arg(url.scheme().toLower(), entry.trimmed()));
    if (named.isValid() && !named.host().isEmpty() && sameAuthority(url, named.host(), effectivePort(named)))
      return true;
  }
  return false;
}

void PeerDestinationPolicy::setResolver(Resolver resolver) { policyResolver() = std::move(resolver); }

QCoro::Task<bool> PeerDestinationPolicy::allows(QUrl url) {
  if (isTrustedAuthority(url)) co_return true;
  const QList<QHostAddress> addresses = co_await checkedAddresses(std::move(url));
  co_return !addresses.isEmpty();
}

QCoro::Task<QList<QHostAddress>> PeerDestinationPolicy::checkedAddresses(QUrl url) {
  if (!isWebUrl(url)) co_return QList<QHostAddress>{};
  const bool trusted = isTrustedAuthority(url);
  const QString host = url.host();
  QHostAddress literal;
  if (literal.setAddress(host)) {
    if (!trusted && isInternalAddress(literal)) co_return QList<QHostAddress>{};
    co_return QList<QHostAddress>{literal};
  }
  const Resolver resolver = policyResolver();
  QCoro::Task<QList<QHostAddress>> lookup = resolver ? resolver(host) : systemResolve(host);
  const QList<QHostAddress> addresses = co_await std::move(lookup);
  if (trusted) co_return addresses;
  // One internal address is enough to refuse the name: the one it answers
  // next time is not the one checked now.
  for (const QHostAddress& address : addresses)
    if (isInternalAddress(address)) co_return QList<QHostAddress>{};
  co_return addresses;
}
