/*
 * Decides whether a URL may be fetched and which addresses a connection to it may use.
 * checkedAddresses does the work: it takes web URLs only, reads a literal address directly, looks
 * a name up once, and drops the whole result if one address is internal, unless the authority is
 * trusted. allows reduces that to yes or no and skips the lookup for a trusted authority. A
 * refusal and a failed lookup both come out as an empty list, so callers test only for emptiness.
 * The resolver kept in SharedServicesProcessState is the only state shared between calls.
 */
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

// Parsed once, on the first call. IPv4 and IPv6 ranges can share one list because isInSubnet is
// false when the protocols differ.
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

// Fills in the scheme's port when the URL names none, so under https a URL with an explicit 443
// and one without a port compare as equal.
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
  // The lookup's callback is tied to this object, which lives in the coroutine's frame: if the
  // frame goes first, the callback is not run.
  auto context = std::make_unique<QObject>();
  QHostInfo::lookupHost(host, context.get(), [done](const QHostInfo& info) mutable {
    done.complete(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>{});
  });
  co_return co_await done.future();
}

}  // namespace

bool PeerDestinationPolicy::isInternalAddress(const QHostAddress& address) {
  // No address at all counts as internal, so a failed parse ends in refusal.
  if (address.isNull()) return true;
  QHostAddress plain = address;
  if (address.protocol() == QAbstractSocket::IPv6Protocol) {
    // An IPv6 form that carries an IPv4 address reaches that address, so it is
    // checked as the address inside.
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    // Tests the half-open byte range [from, to): zero(0, 10) covers bytes 0 to 9.
    const auto zero = [&v6](int from, int to) {
      for (int i = from; i < to; ++i)
        if (v6[i] != 0) return false;
      return true;
    };
    // Reads four bytes, highest first: 10, 0, 0, 1 become 0x0A000001.
    const auto v4At = [&v6](int at) {
      return (quint32(v6[at]) << 24) | (quint32(v6[at + 1]) << 16) | (quint32(v6[at + 2]) << 8) | v6[at + 3];
    };
    // The local-use translation prefix 64:ff9b:1::/48 leads into the operator's own network.
    if (v6[0] == 0x00 && v6[1] == 0x64 && v6[2] == 0xff && v6[3] == 0x9b && v6[4] == 0x00 && v6[5] == 0x01) return true;
    const bool mapped = zero(0, 10) && v6[10] == 0xff && v6[11] == 0xff;                     // ::ffff:a.b.c.d
    // Needs a non-zero byte in the upper half of the inner address, so :: and ::1 stay IPv6 and
    // match their own entries in the subnet list.
    const bool compatible = zero(0, 12) && (v6[12] | v6[13]) != 0;                           // ::a.b.c.d
    const bool translated = zero(0, 8) && v6[8] == 0xff && v6[9] == 0xff && zero(10, 12);    // ::ffff:0:a.b.c.d
    const bool nat64 = v6[0] == 0x00 && v6[1] == 0x64 && v6[2] == 0xff && v6[3] == 0x9b && zero(4, 12);  // 64:ff9b::a.b.c.d
    const bool sixToFour = v6[0] == 0x20 && v6[1] == 0x02;                                   // 2002:aabb:ccdd::
    // The first four forms keep the IPv4 address in the last four bytes; 6to4 keeps it right after
    // its two-byte prefix, in bytes 2 to 5.
    if (mapped || compatible || translated || nat64) plain = QHostAddress(v4At(12));
    else if (sixToFour) plain = QHostAddress(v4At(2));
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
    // A trusted authority may be an internal address, such as an API running on this computer.
    if (!trusted && isInternalAddress(literal)) co_return QList<QHostAddress>{};
    co_return QList<QHostAddress>{literal};
  }
  // A copy kept in this frame, so the function and its captures outlive the awaited lookup even if
  // setResolver replaces the shared one meanwhile.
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
