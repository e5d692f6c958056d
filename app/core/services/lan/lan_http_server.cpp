/*
 * Accepts connections, collects one request from each into a buffer and sends back the status its
 * handler returns. A socket is served only while it has an entry in m_connections; drop removes
 * that entry, and callbacks that come later find nothing and return. onReadable gathers the head,
 * checks it, waits for the body and starts dispatch, while a request refused earlier goes straight
 * to answer. A shared activity counter orders the connections, so that makeRoom can pick the
 * longest idle one when a limit is reached.
 */
#include "core/services/lan/lan_http_server.h"

#include "core/observability/app_errors.h"
#include "core/runtime/async.h"

#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <utility>

namespace {

QByteArray lanReason(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 405: return "Method Not Allowed";
    default: break;
  }
  return "Internal Server Error";
}

// A v4-mapped peer as plain IPv4, so it compares with discovery's addresses.
QHostAddress lanPlainPeer(const QTcpSocket* socket) {
  bool isV4 = false;
  const QHostAddress peer = socket->peerAddress();
  const quint32 v4 = peer.toIPv4Address(&isV4);
  return isV4 ? QHostAddress(v4) : peer;
}

}  // namespace

LanHttpServer::LanHttpServer(QByteArray acceptedMethod, Handler handler, QObject* parent)
    : LanHttpServer(std::move(acceptedMethod), std::move(handler), Limits{}, parent) {}

LanHttpServer::LanHttpServer(QByteArray acceptedMethod, Handler handler, Limits limits, QObject* parent)
    : QObject(parent), m_method(std::move(acceptedMethod)), m_handler(std::move(handler)), m_limits(limits) {}

LanHttpServer::~LanHttpServer() { close(); }

bool LanHttpServer::listen(const QHostAddress& address, quint16 port) {
  // Listening again starts afresh: the old server and all its connections go first.
  close();
  m_server = new QTcpServer(this);
  connect(m_server, &QTcpServer::newConnection, this, [this] { onNewConnection(); });
  if (!m_server->listen(address, port)) {
    delete m_server;
    m_server = nullptr;
    return false;
  }
  return true;
}

// Gives the port actually bound, which matters after listening on port 0, where the system picks
// one; 0 means not listening.
quint16 LanHttpServer::port() const { return m_server ? m_server->serverPort() : 0; }

void LanHttpServer::close() {
  if (m_server) {
    m_server->close();
    m_server->deleteLater();
    m_server = nullptr;
  }
  // Works on a copy of the keys, since drop removes entries from the hash.
  const QList<QTcpSocket*> open = m_connections.keys();
  for (QTcpSocket* socket : open) drop(socket);
}

void LanHttpServer::onNewConnection() {
  // m_server is tested each round because handling a connection may run a handler that closes this
  // server.
  while (m_server && m_server->hasPendingConnections()) {
    QTcpSocket* socket = m_server->nextPendingConnection();
    if (!socket) break;
    const QHostAddress peer = lanPlainPeer(socket);
    if (!makeRoom(peer)) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    auto* connection = new Connection;
    connection->peer = peer;
    connection->lastActivity = ++m_activity;
    m_connections.insert(socket, connection);
    connection->deadline = Clock::instance().startTimer(m_limits.readDeadline, false, socket, [this, socket] {
      // Too slow, or never ending: the connection goes, the server stays free.
      drop(socket);
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
    // An error drops the connection only if the socket is no longer connected.
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] {
      if (socket->state() != QAbstractSocket::ConnectedState) drop(socket);
    });
    // Bytes that came before readyRead was connected would raise no signal here, so they are
    // handled now.
    if (socket->bytesAvailable() > 0) onReadable(socket);
  }
}

// The peer's own limit comes first, and what it frees counts for the total: with 32 open, 4 of
// them from this peer, dropping one of the 4 leaves 31 and nobody else loses a place.
bool LanHttpServer::makeRoom(const QHostAddress& peer) {
  qsizetype fromPeer = 0;
  for (const Connection* c : std::as_const(m_connections))
    if (c->peer.isEqual(peer)) ++fromPeer;
  if (fromPeer >= m_limits.maxConnectionsPerPeer && !dropLongestIdle(&peer)) return false;
  if (m_connections.size() >= m_limits.maxConnections && !dropLongestIdle(nullptr)) return false;
  return true;
}

// The smallest lastActivity is the longest idle. Connections with a running handler are passed
// over, so with only those left nothing is dropped and the newcomer is refused.
bool LanHttpServer::dropLongestIdle(const QHostAddress* onlyFrom) {
  QTcpSocket* oldest = nullptr;
  quint64 oldestActivity = 0;
  for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
    const Connection* c = it.value();
    if (c->dispatching || (onlyFrom && !c->peer.isEqual(*onlyFrom))) continue;
    if (!oldest || c->lastActivity < oldestActivity) {
      oldest = it.key();
      oldestActivity = c->lastActivity;
    }
  }
  if (!oldest) return false;
  drop(oldest);
  return true;
}

// Splits on line feeds and trims the carriage returns. The request line needs exactly three parts,
// as in "POST /a?b=1 HTTP/1.1", whose path becomes "/a". A header line without a name before its
// colon fails the whole head, and a repeated name keeps its last value.
bool LanHttpServer::parseHead(Connection& connection) {
  const QList<QByteArray> lines = connection.buffer.left(connection.headerEnd).split('\n');
  const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
  if (start.size() != 3 || !start[2].startsWith("HTTP/1.")) return false;
  connection.request.method = start[0];
  const QUrl target(QString::fromLatin1(start[1]));
  if (!target.isValid()) return false;
  connection.request.path = target.path(QUrl::FullyEncoded);
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    if (line.isEmpty()) continue;
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) return false;
    connection.request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
  }
  return true;
}

void LanHttpServer::onReadable(QTcpSocket* socket) {
  Connection* connection = m_connections.value(socket);
  if (!connection) return;
  if (connection->handled) {
    (void)socket->readAll();  // anything after the request is not read
    return;
  }
  connection->lastActivity = ++m_activity;
  // Reads at most one byte past the allowance, so an oversized head shows without buffering more.
  // Until the head is parsed contentLength is 0, which by default stops the buffer at 16389 bytes.
  const qsizetype room = m_limits.maxHeaderBytes + 4 + connection->contentLength;
  connection->buffer.append(socket->read(room - connection->buffer.size() + 1));

  if (connection->headerEnd < 0) {
    const qsizetype end = connection->buffer.indexOf("\r\n\r\n");
    if (end < 0) {
      if (connection->buffer.size() > m_limits.maxHeaderBytes) answer(socket, 500);
      return;
    }
    connection->headerEnd = end;
    if (!parseHead(*connection)) return answer(socket, 500);
    // Refused on the head alone, without waiting for a body.
    if (connection->request.method != m_method) return answer(socket, 405);
    const auto& headers = connection->request.headers;
    // Bodies are measured by Content-Length only, so a transfer encoding is refused; with neither
    // header the body is empty.
    if (headers.contains("transfer-encoding")) return answer(socket, 500);
    if (headers.contains("content-length")) {
      bool ok = false;
      const qlonglong length = headers.value("content-length").toLongLong(&ok);
      if (!ok || length < 0 || length > m_limits.maxBodyBytes) return answer(socket, 500);
      connection->contentLength = static_cast<qsizetype>(length);
    }
  }
  // The 4 is the blank line's length: with headerEnd 100 and a length of 20, the body is bytes 104
  // to 123.
  const qsizetype bodyStart = connection->headerEnd + 4;
  if (connection->buffer.size() - bodyStart < connection->contentLength) {
    // More may be waiting beyond what this round read.
    if (socket->bytesAvailable() > 0) onReadable(socket);
    return;
  }
  connection->handled = true;
  // The read deadline ends here and does not limit the handler.
  connection->deadline.cancel();
  connection->request.body = connection->buffer.mid(bodyStart, connection->contentLength);
  connection->buffer.clear();
  connection->request.peerAddress = connection->peer;
  connection->dispatching = true;
  // The handler may finish without suspending and answer during this call, so connection is not
  // used afterwards.
  fireAndForget(dispatch(QPointer<QTcpSocket>(socket), connection->request), QStringLiteral("lan.server.request"));
}

QCoro::Task<> LanHttpServer::dispatch(QPointer<QTcpSocket> socket, LanServerRequest request) {
  QPointer<LanHttpServer> self(this);
  int status = 500;
  try {
    status = co_await m_handler(std::move(request));
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("lan.server.handler"));
    status = 500;
  }
  // Server or socket may be gone after the wait. The map is checked too, because a dropped socket
  // lives on until its deferred deletion; self comes first, as the map belongs to it.
  if (!self || !socket || !m_connections.contains(socket.data())) co_return;
  answer(socket.data(), status);
}

void LanHttpServer::answer(QTcpSocket* socket, int status) {
  Connection* connection = m_connections.value(socket);
  if (connection) {
    connection->handled = true;
    // Once answered, the connection may be evicted again.
    connection->dispatching = false;
    connection->lastActivity = ++m_activity;
    // A client that never takes the answer does not keep its place.
    connection->deadline =
        Clock::instance().startTimer(m_limits.lingerAfterAnswer, false, socket, [this, socket] { drop(socket); });
  }
  socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + lanReason(status) +
                "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  // Closes after the pending bytes are written; the disconnected signal then leads to drop.
  socket->disconnectFromHost();
}

void LanHttpServer::drop(QTcpSocket* socket) {
  // Taking the entry first makes a second drop of the same socket do nothing.
  Connection* connection = m_connections.take(socket);
  if (!connection) return;
  delete connection;
  // Signals are cut before abort(), which would otherwise call back into drop; deletion is
  // deferred because a signal of this socket may be running.
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
}
