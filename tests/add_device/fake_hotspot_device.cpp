/*
 * Plays an HTTP device over real TCP sockets, driven by Qt signals, so it answers only while the
 * event loop runs. Answers are stored under method and path; each connection gathers bytes until a
 * whole request is there, logs it and then looks up its answer. An answer has to be scripted
 * before its request is complete. Sockets left unanswered are remembered, so a test can tell those
 * still open from those the client gave up.
 */
#include "add_device/fake_hotspot_device.h"

#include <QTcpServer>
#include <QTcpSocket>

QByteArray HotspotRequest::header(const QByteArray& name) const {
  for (const auto& [key, value] : headers)
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  return {};
}

// Tells a header sent with an empty value from one not sent, which header() returns alike.
bool HotspotRequest::hasHeader(const QByteArray& name) const {
  for (const auto& header : headers)
    if (header.first.compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

FakeHotspotDevice::FakeHotspotDevice(const QHostAddress& address, quint16 port, QObject* parent)
    : QObject(parent), m_server(new QTcpServer(this)), m_address(address) {
  // If the address or port cannot be bound nothing is connected, and listening() stays false.
  if (m_server->listen(address, port))
    connect(m_server, &QTcpServer::newConnection, this, &FakeHotspotDevice::onConnection);
}

FakeHotspotDevice::~FakeHotspotDevice() {
  // The sockets are children and outlive this destructor body, while their handler changes a
  // member, so it is cut off first. Sockets already deleted read as null.
  for (const QPointer<QTcpSocket>& s : m_held)
    if (s) s->disconnect(this);
}

bool FakeHotspotDevice::listening() const { return m_server->isListening(); }
quint16 FakeHotspotDevice::port() const { return m_server->serverPort(); }

QString FakeHotspotDevice::address() const {
  if (port() == 80) return m_address.toString();
  return m_address.toString() + u':' + QString::number(port());
}

void FakeHotspotDevice::on(const QByteArray& method, const QByteArray& path, HotspotAnswer answer) {
  // The key looks like "GET /path"; scripting it again replaces the answer.
  m_answers.insert(method + ' ' + path, std::move(answer));
}

QList<HotspotRequest> FakeHotspotDevice::requestsTo(const QByteArray& path) const {
  QList<HotspotRequest> out;
  for (const HotspotRequest& r : m_log)
    if (r.path == path) out.append(r);
  return out;
}

int FakeHotspotDevice::held() const {
  int n = 0;
  for (const QPointer<QTcpSocket>& s : m_held)
    if (s && s->state() == QAbstractSocket::ConnectedState) ++n;
  return n;
}

void FakeHotspotDevice::onConnection() {
  // One signal can stand for several waiting connections, so the queue is emptied.
  while (QTcpSocket* socket = m_server->nextPendingConnection()) {
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  }
}

// One request per connection is all the client sends before it waits.
void FakeHotspotDevice::onData(QTcpSocket* socket) {
  // TCP may deliver a request in pieces, so what has arrived is kept on the socket between calls.
  QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
  socket->setProperty("buffer", buffer);
  const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
  if (headEnd < 0) return;
  const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
  HotspotRequest request;
  const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
  request.method = first.value(0);
  request.path = first.value(1);
  qsizetype length = 0;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) continue;
    const QByteArray name = line.left(colon).trimmed();
    const QByteArray value = line.mid(colon + 1).trimmed();
    request.headers.append({name, value});
    if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) length = value.toLongLong();
  }
  // The 4 is the blank line's "\r\n\r\n": with the head ending at 50 and a length of 10, parsing
  // waits for 64 bytes.
  if (buffer.size() < headEnd + 4 + length) return;
  request.body = buffer.mid(headEnd + 4, length);
  socket->setProperty("buffer", QByteArray());
  m_log.append(request);

  const HotspotAnswer answer =
      m_answers.value(request.method + ' ' + request.path, HotspotAnswer::text("not found", 404));
  switch (answer.kind) {
    case HotspotAnswer::Kind::silence:
      m_held.append(socket);
      // Connected for held sockets only, so ordinary replies do not raise the count.
      connect(socket, &QTcpSocket::disconnected, this, [this] { ++m_heldClosedByClient; });
      return;
    case HotspotAnswer::Kind::close:
      socket->abort();
      return;
    case HotspotAnswer::Kind::reply: break;
  }
  QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\n";
  for (const auto& [name, value] : answer.headers) out += name + ": " + value + "\r\n";
  out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n" + answer.body;
  socket->write(out);
  // Closes only after the pending reply has been written, unlike abort() above.
  socket->disconnectFromHost();
}
