/*
 * Fetches a URL over plain sockets with a small HTTP/1.1 client, connecting only to addresses that
 * PeerDestinationPolicy has judged, unless a route is set that maps them elsewhere. PeerFetch::get
 * loops over redirects: for each hop it asks for the checked addresses, runs one PeerHop and waits
 * for its end, then throws, returns the answer or moves on to the next URL. A PeerHop goes through
 * the stages connecting, head, body and over, driven by socket signals and two timers. It writes
 * what it learns into a PeerHopOutcome shared with get and then completes a Completer. Each way of
 * finishing passes through PeerHop::end, which takes effect once.
 */
#include "core/shared/services/peer_fetch.h"

#include "core/runtime/async.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/peer_destination_policy.h"
#include "core/shared/services/shared_services_process_state.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <utility>

namespace {

// Applies while the blank line that ends the head has not been found, so a server cannot grow the
// buffer without end.
constexpr qint64 kPeerHeadBytes = 64 * 1024;
// Bounds a body gathered in memory when the caller set no limit, and the body of any answer
// outside 2xx even when the caller's limit is higher.
constexpr qint64 kPeerWholeBodyBytes = 1024 * 1024;

PeerFetch::Route& peerRoute() { return SharedServicesProcessState::instance().peerFetchRoute.get(); }

bool peerIsWeb(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

bool peerIsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

HttpTransportError peerError(HttpTransportError::Kind kind, const QString& text) { return HttpTransportError(kind, text); }

// What one hop ended in.
struct PeerHopOutcome {
  // When failure is set, get throws it and ignores the rest; otherwise a redirect takes precedence
  // over the answer.
  HttpAnswer answer;
  std::optional<QString> redirect;  // the Location of a redirect answer
  std::optional<HttpTransportError> failure;
};

// One GET over a connection of its own to one of the judged addresses
// (tried in order until one connects), read to the end of the answer. The
// outcome is told on the next turn of the loop, never from inside a socket
// callback, so whoever awaits it may drop this object at once.
class PeerHop : public QObject {
public:
  PeerHop(QUrl url, QList<QHostAddress> addresses, const PeerFetchOptions& options,
          std::shared_ptr<PeerHopOutcome> outcome, Completer<bool> done)
      : m_url(std::move(url)), m_addresses(std::move(addresses)), m_options(options), m_outcome(std::move(outcome)),
        m_done(std::move(done)), m_tls(m_url.scheme().toLower() == u"https") {}

  ~PeerHop() override { dropSocket(); }

  void start() {
    if (m_options.headLimit)
      m_headTimer = Clock::instance().startTimer(*m_options.headLimit, false, this, [this] {
        fail(HttpTransportError::Kind::timeout,
             QStringLiteral("No answer within %1 ms").arg(m_options.headLimit->count()));
      });
    connectNext();
  }

  // Ends the hop at once with `failure` (an abort from outside).
  void stop(const QString& failure) { fail(HttpTransportError::Kind::transport, failure); }

private:
  enum class Stage { connecting, head, body, over };
  enum class Framing { none, length, chunked, untilClose };
  enum class ChunkStep { size, data, dataEnd, trailer };

  QString host() const { return m_url.host(); }
  quint16 port() const { return static_cast<quint16>(m_url.port(m_tls ? 443 : 80)); }

  // Called at each connection attempt, on connecting and whenever bytes arrive, so the limit
  // measures silence and not total time. A slow but steady body does not trip it.
  void restartIdle() {
    if (m_stage == Stage::over) return;
    m_idleTimer = Clock::instance().startTimer(m_options.idleLimit, false, this, [this] { onIdle(); });
  }

  void onIdle() {
    // Silence while connecting costs only the current address. With three addresses, two silent
    // periods move on to the next one and the third ends the hop with a timeout.
    if (m_stage == Stage::connecting && m_next < m_addresses.size()) {
      connectNext();
      return;
    }
    fail(HttpTransportError::Kind::timeout, QStringLiteral("Nothing moved for %1 ms").arg(m_options.idleLimit.count()));
  }

  void dropSocket() {
    // The member is cleared and the signals are cut before abort, which could otherwise call back
    // into onClosed. deleteLater is needed because this often runs inside one of the socket's own
    // signals.
    if (QAbstractSocket* socket = std::exchange(m_socket, nullptr)) {
      QObject::disconnect(socket, nullptr, this, nullptr);
      socket->abort();
      socket->deleteLater();
    }
  }

  void connectNext() {
    dropSocket();
    // The addresses are used up. The hop reports the error of the last failed attempt, or a
    // refused connection when none was recorded.
    if (m_next >= m_addresses.size()) {
      fail(HttpTransportError::Kind::offline,
           m_lastError.isEmpty() ? QStringLiteral("ConnectionRefusedError") : m_lastError);
      return;
    }
    const QHostAddress checked = m_addresses[m_next++];
    const PeerFetch::Route& route = peerRoute();
    // A route set through setRoute may send the connection to another address and port; without
    // one the judged address is used as it is. The Host header and the TLS name still come from
    // the URL.
    const auto [address, to] = route ? route(checked, port()) : std::pair<QHostAddress, quint16>{checked, port()};
    m_stage = Stage::connecting;
    restartIdle();
    if (m_tls) {
      auto* socket = new QSslSocket(this);
      m_socket = socket;
      QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
      tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
      socket->setSslConfiguration(tls);
      // For TLS the connection counts as made only after the handshake, so the certificate is
      // there to inspect and no request leaves before it.
      QObject::connect(socket, &QSslSocket::encrypted, this, [this] { onConnected(); });
      watch(socket);
      // The address is what connects; the name is what TLS checks and names.
      socket->connectToHostEncrypted(address.toString(), to, host());
    } else {
      auto* socket = new QTcpSocket(this);
      m_socket = socket;
      QObject::connect(socket, &QTcpSocket::connected, this, [this] { onConnected(); });
      watch(socket);
      socket->connectToHost(address, to);
    }
  }

  void watch(QAbstractSocket* socket) {
    QObject::connect(socket, &QAbstractSocket::readyRead, this, [this] { onReadable(); });
    QObject::connect(socket, &QAbstractSocket::errorOccurred, this,
                     [this](QAbstractSocket::SocketError error) { onSocketError(error); });
    QObject::connect(socket, &QAbstractSocket::disconnected, this, [this] { onClosed(); });
  }

  void onConnected() {
    if (m_stage != Stage::connecting || !m_socket) return;
    if (m_tls) {
      auto* socket = static_cast<QSslSocket*>(m_socket);
      // Runs before the request is written, so a host with a pinned certificate that does not
      // match receives nothing of it.
      if (CertPinning::isPinned(host()) && !CertPinning::evaluate(socket->peerCertificate(), host())) {
        fail(HttpTransportError::Kind::transport, QStringLiteral("TLS pin mismatch (CertPinning)"));
        return;
      }
    }
    m_stage = Stage::head;
    restartIdle();
    m_socket->write(request());
  }

  // Builds the whole request, which has no body. The path and query are sent percent-encoded; a
  // fragment is left out.
  QByteArray request() const {
    QByteArray target = m_url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) target = "/";
    if (m_url.hasQuery()) target += '?' + m_url.query(QUrl::FullyEncoded).toLatin1();
    // The Host name is the ASCII form of the host. An IPv6 literal gets its brackets back, and a
    // port is added only when it differs from the scheme's own: https on 8443 gives "name:8443",
    // on 443 just "name".
    QByteArray name = QUrl::toAce(host());
    if (name.isEmpty()) name = host().toLatin1();
    if (name.contains(':')) name = '[' + name + ']';
    if (m_url.port() >= 0 && m_url.port() != (m_tls ? 443 : 80)) name += ':' + QByteArray::number(m_url.port());
    QByteArray out = QByteArray(m_options.headOnly ? "HEAD " : "GET ") + target + " HTTP/1.1\r\nHost: " + name + "\r\n";
    for (const auto& [key, value] : m_options.headers) {
      // Framing and connection headers are this client's own; a stranger's
      // server gets no cookie and no credentials.
      const QByteArray lower = key.toLower();
      if (lower == "host" || lower == "connection" || lower == "content-length" || lower == "transfer-encoding" ||
          lower == "accept-encoding" || lower == "cookie" || lower == "authorization" || key.contains('\n') ||
          key.contains('\r') || value.contains('\n') || value.contains('\r'))
        continue;
      out += key + ": " + value + "\r\n";
    }
    // Nothing here decompresses, so the body is asked for unencoded. The connection serves a
    // single exchange, which also lets a body without a stated length end with the close.
    out += "Accept-Encoding: identity\r\nConnection: close\r\n\r\n";
    return out;
  }

  void onSocketError(QAbstractSocket::SocketError error) {
    if (m_stage == Stage::over) return;
    // Once connected, a close by the server may be the normal end of the body, so onClosed
    // decides.
    if (error == QAbstractSocket::RemoteHostClosedError && m_stage != Stage::connecting) {
      onClosed();
      return;
    }
    // Read before dropSocket, which clears the socket that holds the text.
    const QString text = m_socket ? m_socket->errorString() : QString();
    if (m_stage == Stage::connecting && error != QAbstractSocket::SslHandshakeFailedError) {
      // This address does not answer: the next judged one may.
      m_lastError = socketErrorName(error);
      // The next attempt waits for the event loop, because this code runs inside the failing
      // socket's signal. The stage is checked again since a timeout or an abort may have ended the
      // hop by then.
      QMetaObject::invokeMethod(this, [this] { if (m_stage == Stage::connecting) connectNext(); }, Qt::QueuedConnection);
      dropSocket();
      return;
    }
    // A failed handshake ends the hop without trying the remaining addresses.
    if (error == QAbstractSocket::SslHandshakeFailedError) {
      fail(HttpTransportError::Kind::transport, QStringLiteral("TLS handshake failed: ") + text);
      return;
    }
    fail(HttpTransportError::Kind::offline, socketErrorName(error));
  }

  static QString socketErrorName(QAbstractSocket::SocketError error) {
    switch (error) {
      case QAbstractSocket::ConnectionRefusedError: return QStringLiteral("ConnectionRefusedError");
      case QAbstractSocket::HostNotFoundError: return QStringLiteral("HostNotFoundError");
      case QAbstractSocket::SocketTimeoutError: return QStringLiteral("TimeoutError");
      case QAbstractSocket::NetworkError: return QStringLiteral("NetworkError");
      default: return QStringLiteral("SocketError %1").arg(int(error));
    }
  }

  void onClosed() {
    // A close while connecting is left to the error signal and the idle timer, which move on to
    // the next address.
    if (m_stage == Stage::over || m_stage == Stage::connecting) return;
    // What came with the close is still read.
    if (m_socket && m_socket->bytesAvailable() > 0) onReadable();
    if (m_stage == Stage::over) return;
    // Without a length or chunks the close is the only mark of the end. With either of them, a
    // close at this point means the body was cut short and the hop fails.
    if (m_stage == Stage::body && m_framing == Framing::untilClose) {
      succeed();
      return;
    }
    fail(HttpTransportError::Kind::transport, QStringLiteral("RemoteHostClosedError"));
  }

  void onReadable() {
    if (!m_socket || m_stage == Stage::over || m_stage == Stage::connecting) return;
    const QByteArray bytes = m_socket->readAll();
    if (bytes.isEmpty()) return;
    restartIdle();
    m_buffer += bytes;
    // Both steps may run in one call: readHead leaves the bytes after the blank line in the
    // buffer, and they may already hold the whole body, with no further signal to come.
    if (m_stage == Stage::head) readHead();
    if (m_stage == Stage::body) readBody();
  }

  void readHead() {
    for (;;) {
      const qsizetype end = m_buffer.indexOf("\r\n\r\n");
      if (end < 0) {
        if (m_buffer.size() > kPeerHeadBytes) fail(HttpTransportError::Kind::transport, QStringLiteral("Answer head too large"));
        return;
      }
      const QByteArray head = m_buffer.left(end);
      m_buffer.remove(0, end + 4);
      // Splitting at the line feed leaves a carriage return on each line, which trimmed removes.
      // "HTTP/1.1 200 OK" then splits at the spaces, and item 1 is the code, 200.
      const QList<QByteArray> lines = head.split('\n');
      const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
      bool ok = false;
      const int code = status.value(1).toInt(&ok);
      if (!status.value(0).startsWith("HTTP/1.") || !ok || code < 100 || code > 999) {
        fail(HttpTransportError::Kind::transport, QStringLiteral("No HTTP status"));
        return;
      }
      // An interim answer (100 Continue): the real one follows.
      if (code < 200) continue;
      HttpAnswer answer;
      answer.status = code;
      for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        const QByteArray key = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        // Names are stored in lower case so that later lookups match. A repeated header is joined
        // with a comma: values a and b become "a,b".
        auto it = answer.headers.find(key);
        if (it == answer.headers.end()) answer.headers.insert(key, value);
        else it.value() += "," + value;
      }
      startBody(std::move(answer));
      return;
    }
  }

  void startBody(HttpAnswer answer) {
    // From here on the idle limit is the only timer left; a long download is not held to the
    // head's limit.
    m_headTimer.cancel();
    m_outcome->answer = std::move(answer);
    const HttpAnswer& head = m_outcome->answer;
    const QByteArray location = head.headers.value("location");
    // The body of a redirect is not read. A redirect status without a Location is treated as an
    // ordinary answer outside 2xx.
    if (peerIsRedirect(head.status) && !location.isEmpty()) {
      m_outcome->redirect = QString::fromUtf8(location);
      succeed();
      return;
    }
    // An answer to HEAD states the length of a body that never comes.
    if (m_options.headOnly || (m_options.onHead && !m_options.onHead(head))) {
      succeed();
      return;
    }
    // onHead is the caller's code and may have aborted the hop.
    if (m_stage == Stage::over) return;
    m_success = head.status >= 200 && head.status <= 299;
    // The sink sees only the body of a 2xx answer. The body of any other answer is gathered in the
    // outcome, so an error text does not end up in the caller's data.
    m_streamed = m_success && static_cast<bool>(m_options.sink);
    m_limit = m_options.maxBodyBytes;
    // With a caller's limit of 8 MiB, a gathered 2xx body may reach 8 MiB but an error body only 1
    // MiB. A streamed body without a limit stays unlimited.
    if (!m_streamed && (!m_limit || !m_success)) m_limit = std::min(m_limit.value_or(kPeerWholeBodyBytes), kPeerWholeBodyBytes);
    const QByteArray encoding = head.headers.value("transfer-encoding").toLower();
    const QByteArray length = head.headers.value("content-length");
    // These statuses have no body, whatever their headers say. After them chunked framing wins
    // over a Content-Length when both are present.
    if (head.status == 204 || head.status == 304) {
      m_framing = Framing::none;
    } else if (encoding.contains("chunked")) {
      m_framing = Framing::chunked;
    } else if (!length.isEmpty()) {
      bool ok = false;
      // Two Content-Length headers, joined by readHead into something like "5,5", do not parse as
      // a number and fail the hop.
      m_length = length.trimmed().toLongLong(&ok);
      if (!ok || m_length < 0) {
        fail(HttpTransportError::Kind::transport, QStringLiteral("Bad Content-Length"));
        return;
      }
      m_framing = Framing::length;
      m_total = m_length;
      // A 2xx body that states too great a length is refused before any of it is read. An error
      // body is cut at the limit in take instead.
      if (m_success && m_limit && m_length > *m_limit) {
        tooLarge();
        return;
      }
    } else {
      m_framing = Framing::untilClose;
    }
    m_stage = Stage::body;
    // No bytes will arrive to wake readBody in these cases, so the hop ends here.
    if (m_framing == Framing::none || (m_framing == Framing::length && m_length == 0)) succeed();
  }

  void readBody() {
    // The stage is tested on each turn because take can end the hop through the size limit or the
    // sink.
    while (m_stage == Stage::body && !m_buffer.isEmpty()) {
      switch (m_framing) {
        case Framing::none:
          succeed();
          return;
        case Framing::untilClose: {
          const QByteArray piece = std::exchange(m_buffer, QByteArray());
          take(piece);
          break;
        }
        case Framing::length: {
          // Takes no more than the stated length. With 10 announced, 6 received and 7 in the
          // buffer, 4 are used and the other 3 ignored.
          const qint64 want = m_length - m_received;
          const QByteArray piece = m_buffer.left(want);
          m_buffer.remove(0, piece.size());
          take(piece);
          if (m_stage == Stage::body && m_received >= m_length) succeed();
          break;
        }
        case Framing::chunked:
          if (!readChunk()) return;
          break;
      }
    }
  }

  // One step of a chunked body; false when more bytes are needed.
  bool readChunk() {
    switch (m_chunkStep) {
      case ChunkStep::size: {
        const qsizetype end = m_buffer.indexOf("\r\n");
        if (end < 0) {
          // A size line is short; a kilobyte without a line end is not one.
          if (m_buffer.size() > 1024) fail(HttpTransportError::Kind::transport, QStringLiteral("Bad chunk size"));
          return false;
        }
        QByteArray size = m_buffer.left(end);
        m_buffer.remove(0, end + 2);
        // Chunk extensions after the semicolon are ignored, and the size is hexadecimal: "1a;x=1"
        // gives 26.
        if (const qsizetype ext = size.indexOf(';'); ext >= 0) size.truncate(ext);
        bool ok = false;
        m_chunkLeft = size.trimmed().toLongLong(&ok, 16);
        if (!ok || m_chunkLeft < 0) {
          fail(HttpTransportError::Kind::transport, QStringLiteral("Bad chunk size"));
          return false;
        }
        m_chunkStep = m_chunkLeft == 0 ? ChunkStep::trailer : ChunkStep::data;
        return true;
      }
      case ChunkStep::data: {
        // The buffer may hold only part of the chunk. m_chunkLeft carries the remainder over to
        // the next read, and the step changes when it reaches zero.
        const QByteArray piece = m_buffer.left(m_chunkLeft);
        m_buffer.remove(0, piece.size());
        m_chunkLeft -= piece.size();
        take(piece);
        if (m_chunkLeft == 0) m_chunkStep = ChunkStep::dataEnd;
        return true;
      }
      case ChunkStep::dataEnd:
        // The line end after the data may itself be split between two reads.
        if (m_buffer.size() < 2) return false;
        if (!m_buffer.startsWith("\r\n")) {
          fail(HttpTransportError::Kind::transport, QStringLiteral("Bad chunk end"));
          return false;
        }
        m_buffer.remove(0, 2);
        m_chunkStep = ChunkStep::size;
        return true;
      case ChunkStep::trailer: {
        // Trailer lines are skipped and do not reach the answer's headers.
        const qsizetype end = m_buffer.indexOf("\r\n");
        if (end < 0) return false;
        m_buffer.remove(0, end + 2);
        if (end == 0) succeed();  // the empty line after the trailers
        return true;
      }
    }
    return false;
  }

  void take(const QByteArray& piece) {
    if (piece.isEmpty() || m_stage != Stage::body) return;
    m_received += piece.size();
    // A body of exactly the limit passes. Beyond it, a 2xx answer fails, since half a file is no
    // use as a whole one.
    if (m_limit && m_received > *m_limit) {
      if (m_success) {
        tooLarge();
        return;
      }
      // The body of a refusal is only read for what it says: its start will do.
      m_outcome->answer.body += piece.left(piece.size() - (m_received - *m_limit));
      succeed();
      return;
    }
    // A gathered body is not reported to onProgress; only a streamed one is.
    if (!m_streamed) {
      m_outcome->answer.body += piece;
      return;
    }
    if (!m_options.sink(piece)) {
      // Enough was read: the rest is left unread, which is no failure.
      if (m_stage == Stage::body) succeed();
      return;
    }
    // The sink may have ended the hop. The total is -1 unless the answer stated its length.
    if (m_stage == Stage::body && m_options.onProgress) m_options.onProgress(m_received, m_total);
  }

  void tooLarge() {
    fail(HttpTransportError::Kind::transport, QStringLiteral("Answer larger than %1 bytes").arg(m_limit.value_or(0)));
  }

  void succeed() { end(std::nullopt); }
  void fail(HttpTransportError::Kind kind, const QString& text) { end(peerError(kind, text)); }

  void end(std::optional<HttpTransportError> failure) {
    // The first ending wins. Later signals, timers or a stop find the stage over and change
    // nothing in the outcome.
    if (m_stage == Stage::over) return;
    m_stage = Stage::over;
    m_headTimer.cancel();
    m_idleTimer.cancel();
    if (failure) m_outcome->failure = std::move(failure);
    dropSocket();
    Completer<bool> done = m_done;
    // Queued on the application object and not on this hop, because a call queued on the hop would
    // be lost if the hop were destroyed first.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [done]() mutable { done.complete(true); }, Qt::QueuedConnection);
  }

  QUrl m_url;
  QList<QHostAddress> m_addresses;
  // A reference into the frame of PeerFetch::get, which must outlive the hop.
  const PeerFetchOptions& m_options;
  std::shared_ptr<PeerHopOutcome> m_outcome;
  Completer<bool> m_done;
  const bool m_tls;
  qsizetype m_next = 0;
  QString m_lastError;
  QAbstractSocket* m_socket = nullptr;
  Stage m_stage = Stage::connecting;
  ClockTimer m_headTimer;
  ClockTimer m_idleTimer;
  QByteArray m_buffer;
  Framing m_framing = Framing::untilClose;
  ChunkStep m_chunkStep = ChunkStep::size;
  qint64 m_chunkLeft = 0;
  qint64 m_length = 0;
  qint64 m_total = -1;
  qint64 m_received = 0;
  std::optional<qint64> m_limit;
  bool m_success = false;
  bool m_streamed = false;
};

}  // namespace

void PeerFetch::setRoute(Route route) { peerRoute() = std::move(route); }

// The options, headers included, serve every hop, and each hop gets time limits of its own.
// Failures are thrown as HttpTransportError; an HTTP error status is returned as an answer.
QCoro::Task<PeerAnswer> PeerFetch::get(QUrl url, PeerFetchOptions options) {
  const std::shared_ptr<HttpAbortHandle> handle = options.abortHandle;
  const auto aborted = [&handle] { return handle && handle->isAborted(); };
  QUrl current = url;
  for (int hop = 0;; ++hop) {
    if (!peerIsWeb(current)) throw peerError(HttpTransportError::Kind::transport, QStringLiteral("Not an http(s) address"));
    if (aborted()) throw peerError(HttpTransportError::Kind::transport, QStringLiteral("Aborted"));
    const QList<QHostAddress> addresses = co_await PeerDestinationPolicy::checkedAddresses(current);
    // The lookup may take a while, and until a hop runs there is nothing for an abort to stop, so
    // the flag is read again.
    if (aborted()) throw peerError(HttpTransportError::Kind::transport, QStringLiteral("Aborted"));
    if (addresses.isEmpty())
      throw peerError(HttpTransportError::Kind::transport,
                      hop == 0 ? QStringLiteral("Address not allowed") : QStringLiteral("Redirect refused"));

    auto outcome = std::make_shared<PeerHopOutcome>();
    Completer<bool> done;
    auto exchange = std::make_unique<PeerHop>(current, addresses, options, outcome, done);
    // The abort handle may outlive the hop; the guarded pointer turns a late stop into a no-op.
    QPointer<PeerHop> running(exchange.get());
    if (handle) {
      handle->m_stopRunning = [running] {
        if (running) running->stop(QStringLiteral("Aborted"));
      };
    }
    exchange->start();
    co_await done.future();
    if (handle) handle->m_stopRunning = {};
    exchange.reset();
    if (outcome->failure) throw *outcome->failure;
    if (!outcome->redirect) {
      PeerAnswer answer;
      static_cast<HttpAnswer&>(answer) = std::move(outcome->answer);
      answer.url = current;
      co_return answer;
    }

    // Hops count from zero, so a limit of 3 allows four requests: the fourth may answer but not
    // redirect. A limit of 0 refuses the first redirect.
    if (hop >= options.maxRedirects) throw peerError(HttpTransportError::Kind::transport, QStringLiteral("Too many redirects"));
    // A relative Location is resolved against the address of this hop, not the one first asked
    // for.
    const QUrl next = current.resolved(QUrl(*outcome->redirect));
    const QString from = current.scheme().toLower();
    const QString to = next.scheme().toLower();
    // A step from https down to http is refused, while http up to https is followed. The new host
    // is judged at the top of the loop, before anything connects to it.
    if (!peerIsWeb(next) || (from == u"https" && to == u"http"))
      throw peerError(HttpTransportError::Kind::transport, QStringLiteral("Redirect refused"));
    current = next;
  }
}
