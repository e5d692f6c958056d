/*
 * Runs a small HTTP server that handles a request, answers as scripted and closes the connection.
 * onData buffers bytes until a request is complete, extracts the firmware file on uploads, checks
 * the signature, records the request and passes it to respond. Scripted answers and recorded
 * requests are shared with other threads under m_mutex. The sockets and m_buffers are used without
 * the lock, so they must stay on the device's own thread.
 */
#include "support/fake_lan_device.h"

#include "core/services/lan/lan_auth.h"

#include <QCryptographicHash>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// The "File" part of a multipart form body.
QByteArray fakeLanFilePart(const QByteArray& contentType, const QByteArray& body) {
  // Each step that finds nothing returns an empty array, so a malformed upload is treated as an
  // empty file.
  const qsizetype b = contentType.indexOf("boundary=");
  if (b < 0) return {};
  QByteArray boundary = contentType.mid(b + 9);
  // A quoted boundary ends at its closing quote, so "abc" followed by further parameters gives
  // abc.
  if (boundary.startsWith('"')) boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
  const QByteArray delimiter = "--" + boundary;
  const qsizetype name = body.indexOf("name=\"File\"");
  if (name < 0) return {};
  const qsizetype start = body.indexOf("\r\n\r\n", name);
  if (start < 0) return {};
  // The line break before the delimiter belongs to the delimiter, not the file. Content AB
  // followed by that break gives exactly AB; leaving the break in would change the digest.
  const qsizetype end = body.indexOf("\r\n" + delimiter, start + 4);
  if (end < 0) return {};
  return body.mid(start + 4, end - start - 4);
}

}  // namespace

FakeLanDevice::FakeLanDevice(QString keyId, QString psk, QObject* parent)
    : QObject(parent), m_keyId(std::move(keyId)), m_psk(std::move(psk)), m_server(new QTcpServer(this)) {
  QObject::connect(m_server, &QTcpServer::newConnection, this, [this] { onConnection(); });
}

FakeLanDevice::~FakeLanDevice() = default;

bool FakeLanDevice::listen(const QHostAddress& address, quint16 port) { return m_server->listen(address, port); }

quint16 FakeLanDevice::port() const { return m_server->serverPort(); }

void FakeLanDevice::setAnswer(Answer answer, int status, QByteArray body) {
  QMutexLocker lock(&m_mutex);
  m_answer = answer;
  m_status = status;
  m_body = std::move(body);
}

QList<FakeLanDevice::Request> FakeLanDevice::requests() const {
  QMutexLocker lock(&m_mutex);
  return m_requests;
}

void FakeLanDevice::onConnection() {
  // One newConnection signal may stand for several waiting sockets, so the queue is emptied.
  while (QTcpSocket* socket = m_server->nextPendingConnection()) {
    QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
    QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      m_buffers.remove(socket);
      socket->deleteLater();
    });
  }
}

void FakeLanDevice::onData(QTcpSocket* socket) {
  // This refers into m_buffers. Closing the socket in respond can remove the entry, so the
  // reference must not be used after that call.
  QByteArray& buffer = m_buffers[socket];
  buffer += socket->readAll();
  const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
  if (headerEnd < 0) return;

  Request request;
  const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
  const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
  request.method = first.value(0);
  request.path = first.value(1);
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    // Lines without a name before the colon are skipped, and a repeated header keeps its last
    // value.
    if (colon > 0) request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
  }
  // A missing length counts as 0, so such a request is complete once its headers end. With
  // headerEnd at 100 and a length of 20, 124 bytes are needed.
  const qsizetype length = request.headers.value("content-length").toLongLong();
  if (buffer.size() - headerEnd - 4 < length) return;  // more to come
  request.body = buffer.mid(headerEnd + 4, length);
  buffer.clear();
  if (request.path == "/firmware/upload")
    request.file = fakeLanFilePart(request.headers.value("content-type"), request.body);
  request.signatureOk = signatureMatches(request);
  {
    // Recorded before the answer goes out, so a test that has the reply also finds the request in
    // requests().
    QMutexLocker lock(&m_mutex);
    m_requests.append(request);
  }
  respond(socket, request);
}

bool FakeLanDevice::signatureMatches(const Request& request) const {
  const auto signature = LanAuth::parse(QString::fromUtf8(request.headers.value("x-halvix-auth")));
  if (!signature || signature->keyId != m_keyId) return false;
  QString signedBody = QString::fromUtf8(request.body);
  // For an upload the MAC covers the file's hex digest, not the multipart body. The digest is
  // computed from the received bytes and must equal the header, which ties the signature to the
  // actual file.
  if (request.path == "/firmware/upload") {
    const QByteArray digest = QCryptographicHash::hash(request.file, QCryptographicHash::Sha256).toHex();
    if (request.headers.value("x-firmware-sha256") != digest) return false;
    signedBody = QString::fromLatin1(digest);
  }
  const QString expected = LanAuth::mac(signedBody, QString::fromUtf8(request.method), signature->nonce,
                                        QString::fromUtf8(request.path), m_psk, signature->ts);
  // An empty expected MAC counts as a mismatch, so an empty one from the client cannot match it.
  return !expected.isEmpty() && LanAuth::constantTimeEquals(expected.toUtf8(), signature->mac.toUtf8());
}

void FakeLanDevice::setUnsignedPath(QByteArray path) {
  QMutexLocker lock(&m_mutex);
  m_unsignedPath = std::move(path);
}

void FakeLanDevice::setPathAnswer(QByteArray path, Answer answer, int status, QByteArray body,
                                  QList<std::pair<QByteArray, QByteArray>> headers) {
  QMutexLocker lock(&m_mutex);
  m_pathAnswers.insert(std::move(path), PathAnswer{answer, status, std::move(body), std::move(headers)});
}

void FakeLanDevice::respond(QTcpSocket* socket, const Request& request) {
  Answer answer;
  int status;
  QByteArray body;
  QByteArray unsignedPath;
  QList<std::pair<QByteArray, QByteArray>> extra;
  bool scripted = false;
  {
    // The script is copied out under the lock, which is released before any socket work. An answer
    // set for the path replaces the general one as a whole, its silence or flood included.
    QMutexLocker lock(&m_mutex);
    answer = m_answer;
    status = m_status;
    body = m_body;
    unsignedPath = m_unsignedPath;
    const auto it = m_pathAnswers.constFind(request.path);
    if (it != m_pathAnswers.cend()) {
      answer = it->answer;
      status = it->status;
      body = it->body;
      extra = it->headers;
      scripted = true;
    }
  }
  // The socket stays open with nothing written, so the client has to run into its own timeout.
  if (answer == Answer::silence) return;
  const bool open = scripted || (!unsignedPath.isEmpty() && request.path == unsignedPath);
  // Only a success turns into 401: an unsigned request scripted as 200 gets 401, while a scripted
  // 500 stays 500.
  if (!request.signatureOk && !open && status < 300) status = 401;
  if (answer == Answer::flood) body = QByteArray(1024 * 1024, 'x');
  QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\n";
  // A flood does not announce its size: the client must count what arrives.
  if (answer != Answer::flood) head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  for (const auto& [name, value] : extra) head += name + ": " + value + "\r\n";
  head += "Connection: close\r\n\r\n";
  socket->write(head + body);
  // The socket closes only after the pending bytes are written. For a flood, that close is the
  // sole mark of the body's end.
  socket->disconnectFromHost();
}
