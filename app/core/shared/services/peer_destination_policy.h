#pragma once

// Addresses that a peer chooses (an attachment's address, a link in a
// message) are fetched only when they lead out to the internet: a name that
// resolves to this computer, the local network or another special range is
// refused, so a message cannot make the app probe the user's LAN. The API's
// own authority and the build setting "mediaHosts" (a comma-separated list
// of hosts, each with an optional port) pass without a lookup. Redirects are
// judged hop by hop with the same rule. Stateless; no owner.

#include <QHostAddress>
#include <QUrl>

#include <qcoro/qcorotask.h>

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
};
