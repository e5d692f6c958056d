#pragma once

// Addresses that a peer chooses (an attachment's address, a link in a
// message) are fetched only when they lead out to the internet: a name that
// resolves to this computer, the local network or another special range is
// refused, so a message cannot make the app probe the user's LAN. The API's
// own authority and the build setting "mediaHosts" (a comma-separated list
// of hosts, each with an optional port) pass without the check. A name is
// looked up once, and what is fetched connects to the addresses that lookup
// gave (PeerFetch), so a second lookup cannot answer otherwise. Stateless
// but for the resolver tests set; no owner.

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>

class PeerDestinationPolicy {
public:
  // Loopback, private, link-local, CGNAT, unique-local, multicast,
  // unspecified, reserved and broadcast addresses, also in their
  // IPv4-mapped and IPv4-compatible IPv6 forms.
  static bool isInternalAddress(const QHostAddress& address);
  // http(s) whose host and port are the API endpoint's or a media host's.
  static bool isTrustedAuthority(const QUrl& url);
  // http(s) with a host, and either a trusted authority or a host whose
  // every resolved address is outside the internal ranges. A name that does
  // not resolve is refused.
  static QCoro::Task<bool> allows(QUrl url);
  // The addresses a connection to `url` may use, from one lookup of its
  // name: empty when the policy refuses it.
  static QCoro::Task<QList<QHostAddress>> checkedAddresses(QUrl url);

  // Where names are looked up: the system's resolver unless a test answers.
  // Every address of the name, or none when it does not resolve.
  using Resolver = std::function<QCoro::Task<QList<QHostAddress>>(QString host)>;
  static void setResolver(Resolver resolver);
};
