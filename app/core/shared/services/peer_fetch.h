#pragma once

// The one way the client fetches an address that someone else chose (a link
// in a message, an attachment's address). The name is resolved once, every
// address it gave is judged by PeerDestinationPolicy, and the connection
// goes to a judged address with the name kept for TLS (server name and
// certificate check) and for the Host header: a name that answers a public
// address to the check and a private one to the connection cannot reach the
// user's network. Qt's network manager looks names up on its own, so these
// plain GETs speak HTTP/1.1 over a socket of their own. Redirects are
// followed here, each hop resolved and judged the same way, and https never
// leads down to http. No cookies and no credentials are sent. Stateless but
// for the route tests set; no owner.

#include "core/runtime/clock.h"
#include "core/shared/services/api/pinned_http_client.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

struct PeerFetchOptions {
  QList<std::pair<QByteArray, QByteArray>> headers;
  int maxRedirects = 5;
  // Until the status and headers of each hop are in; none: no such deadline.
  std::optional<Millis> headLimit;
  // Nothing received (or no connection made) for this long ends the fetch.
  Millis idleLimit{30000};
  // A body stated or grown past this fails the fetch. A body read whole
  // (no sink, or not a 2xx answer) stops at 1 MiB when none is given.
  std::optional<qint64> maxBodyBytes;
  // HEAD instead of GET: the answer is its status and headers alone.
  bool headOnly = false;
  // The head of the answer that is not a redirect; false: its body is not read.
  std::function<bool(const HttpAnswer& head)> onHead;
  // The body of a 2xx answer piece by piece, instead of HttpAnswer::body;
  // false stops reading, which is no failure.
  std::function<bool(const QByteArray& piece)> sink;
  // While a 2xx body comes; the total is -1 when the answer does not state it.
  std::function<void(qint64 received, qint64 total)> onProgress;
  std::shared_ptr<HttpAbortHandle> abortHandle;
};

struct PeerAnswer : HttpAnswer {
  QUrl url;  // the address that gave it, after the redirects
};

class PeerFetch {
public:
  // GET (or HEAD) `url`: the answer that is not a redirect. Throws HttpTransportError,
  // also for an address or a redirect the policy refuses.
  static QCoro::Task<PeerAnswer> get(QUrl url, PeerFetchOptions options);

  // Where a connection to a judged address and port goes: there, unless a
  // test sends a stand-in for a public address to a server of its own.
  using Route = std::function<std::pair<QHostAddress, quint16>(const QHostAddress& address, quint16 port)>;
  static void setRoute(Route route);
};
