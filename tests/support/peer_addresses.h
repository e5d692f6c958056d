#pragma once

// Addresses another user chooses, for every path that fetches them. The
// stand-in for the public internet is a server of the test's (the backend),
// reached only through the route of one public address; the user's own
// network is a second server at the port the links name, which anything
// reaches that connects where the system's resolver or a later lookup
// points. A path that keeps to the peer check gets the public answer where
// the case allows it and never touches the second server.

#include "support/fake_backend.h"

#include "core/shared/services/peer_destination_policy.h"
#include "core/shared/services/peer_fetch.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

namespace PeerAddresses {

inline const QHostAddress kPublic(QStringLiteral("93.184.216.34"));

inline QList<QHostAddress> hostAddresses(std::initializer_list<const char*> texts) {
  QList<QHostAddress> out;
  for (const char* t : texts) out.append(QHostAddress(QString::fromLatin1(t)));
  return out;
}

// Answers each name from a script, one answer per lookup (the last one
// repeats), and counts the lookups.
struct ScriptedResolver {
  QHash<QString, QList<QList<QHostAddress>>> answers;
  QHash<QString, int> lookups;

  PeerDestinationPolicy::Resolver port() {
    return [this](QString host) -> QCoro::Task<QList<QHostAddress>> {
      const int n = lookups[host]++;
      const QList<QList<QHostAddress>> script = answers.value(host);
      co_return script.isEmpty() ? QList<QHostAddress>{} : script.value(std::min<qsizetype>(n, script.size() - 1));
    };
  }
};

struct Case {
  const char* name;
  QList<QList<QHostAddress>> lookups;  // of the link's name ("localhost"), in order
  QByteArray redirect;                 // where the public server sends on, if anywhere
  bool reached;                        // whether the public answer may be had
};

// One table for every path: this computer, the local network, link-local
// and the other internal ranges, a redirect into them, a name whose answer
// changes between two lookups, a name that does not resolve.
inline std::vector<Case> cases(quint16 lanPort) {
  const QByteArray lan = QByteArray::number(lanPort);
  return {
      {"a public address", {hostAddresses({"93.184.216.34"})}, {}, true},
      {"public first, loopback after", {hostAddresses({"93.184.216.34"}), hostAddresses({"127.0.0.1"})}, {}, true},
      {"public first, the LAN after", {hostAddresses({"93.184.216.34"}), hostAddresses({"192.168.1.20"})}, {}, true},
      {"loopback", {hostAddresses({"127.0.0.1"})}, {}, false},
      {"the LAN", {hostAddresses({"10.1.2.3"})}, {}, false},
      {"link-local", {hostAddresses({"169.254.169.254"})}, {}, false},
      {"IPv6 loopback", {hostAddresses({"::1"})}, {}, false},
      {"public and loopback at once", {hostAddresses({"93.184.216.34", "127.0.0.1"})}, {}, false},
      {"public and the LAN at once", {hostAddresses({"93.184.216.34", "10.1.2.3"})}, {}, false},
      {"a name that does not resolve", {}, {}, false},
      {"a redirect to a loopback address", {hostAddresses({"93.184.216.34"})}, "https://127.0.0.1:" + lan + "/moved", false},
      {"a redirect to a name on the LAN", {hostAddresses({"93.184.216.34"})}, "https://lan.example:" + lan + "/moved", false},
      {"a redirect to link-local", {hostAddresses({"93.184.216.34"})}, "https://169.254.169.254:" + lan + "/moved", false},
      {"a redirect down to http", {hostAddresses({"93.184.216.34"})}, "http://localhost:" + lan + "/moved", false},
  };
}

// Puts the resolver and the route in place for the world it lives in (the
// world's app root keeps them, so they go with it).
class Rig {
public:
  explicit Rig(const FakeBackend& publicServer) {
    resolver.answers.insert(QStringLiteral("lan.example"), {hostAddresses({"192.168.1.20"})});
    PeerDestinationPolicy::setResolver(resolver.port());
    const quint16 publicPort = publicServer.port();
    PeerFetch::setRoute([publicPort](const QHostAddress& address, quint16 port) {
      if (address == kPublic) return std::pair<QHostAddress, quint16>{QHostAddress::LocalHost, publicPort};
      return std::pair<QHostAddress, quint16>{address, port};
    });
    lan.on("GET", "/*", FakeReply::raw(200, "inside", "application/octet-stream"));
  }

  // The link a peer sends for `path`: the name the script answers for, at
  // the port where the user's network listens.
  QString link(const QString& path) const { return QStringLiteral("https://localhost:%1%2").arg(lan.port()).arg(path); }

  // Scripts the name for `c`, which each fetch meets afresh, and has the
  // public server give `answer` at `path` (or the case's redirect).
  void arrange(const Case& c, FakeBackend& publicServer, const QString& path, const FakeReply& answer) {
    resolver.answers.insert(QStringLiteral("localhost"), c.lookups);
    resolver.lookups.clear();
    publicServer.on("GET", path, c.redirect.isEmpty() ? answer : FakeReply::raw(302).withHeader("Location", c.redirect));
  }
  int lookups() const { return resolver.lookups.value(QStringLiteral("localhost")); }

  ScriptedResolver resolver;
  FakeBackend lan;
};

}  // namespace PeerAddresses
