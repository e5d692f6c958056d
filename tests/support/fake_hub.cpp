/*
 * Plays the server side of a SignalR JSON hub: it answers the negotiate request over HTTP, then
 * speaks separator-terminated records over a websocket. Each accepted socket gets an entry in
 * m_peers. onText cuts incoming text into records, settles the handshake first, then records
 * invocations and answers them from the scripted answerers. Events, pings and raw records go only
 * to peers that have finished the handshake. The waits run the event loop, so the hub keeps
 * serving while a test blocks on them.
 */
#include "support/fake_hub.h"

#include <QJsonDocument>
#include <QUuid>
#include <QWebSocket>
#include <QtTest/QTest>

namespace {
// Ends each record in the SignalR JSON protocol. A websocket message may hold several records or
// only part of one, so framing goes by this byte and not by message.
constexpr char hubSeparator = '\x1e';

QByteArray hubFrame(const QJsonObject& message) {
  return QJsonDocument(message).toJson(QJsonDocument::Compact) + hubSeparator;
}
}  // namespace

FakeHub::FakeHub(FakeBackend& backend, QString path, QObject* parent)
    : QObject(parent), m_backend(backend), m_path(std::move(path)) {
  // The token is the id with a prefix, so the two never compare equal and a recorded upgrade shows
  // which one the client sent.
  m_backend.on("POST", m_path + "/negotiate", [](const RecordedRequest&) {
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return FakeReply::json(QJsonObject{
        {"negotiateVersion", 1},
        {"connectionId", id},
        {"connectionToken", "tok-" + id},
        {"availableTransports",
         QJsonArray{QJsonObject{{"transport", "WebSockets"}, {"transferFormats", QJsonArray{"Text", "Binary"}}}}},
    });
  });
  m_backend.onWebSocket(m_path, [this](QWebSocket* socket, const RecordedRequest& upgrade) { accept(socket, upgrade); });
}

FakeHub::~FakeHub() {
  // The websocket route's handler captures this, so it is replaced by an empty one. The negotiate
  // handler captures nothing and may stay.
  m_backend.onWebSocket(m_path, {});
  for (auto& p : m_peers)
    if (p.socket) disconnect(p.socket, nullptr, this, nullptr);
}

QUrl FakeHub::url(const QString& query) const { return m_backend.url(m_path + query); }

QList<RecordedRequest> FakeHub::negotiations() const { return m_backend.requestsTo(m_path + "/negotiate"); }

int FakeHub::openConnections() const {
  int n = 0;
  for (const auto& p : m_peers)
    if (p.socket && p.handshaken && p.socket->state() == QAbstractSocket::ConnectedState) ++n;
  return n;
}

bool FakeHub::waitForHandshakes(int count, Millis timeout) {
  // The count is a total since construction: after one handshake, waiting for a reconnect takes a
  // count of 2. A total already reached returns true at once.
  return QTest::qWaitFor([&] { return m_handshakes >= count; }, static_cast<int>(timeout.count()));
}

bool FakeHub::waitForInvocations(int count, Millis timeout) {
  return QTest::qWaitFor([&] { return m_invocations.size() >= count; }, static_cast<int>(timeout.count()));
}

void FakeHub::onInvoke(const QString& method, Answerer answer) {
  // Scripting a method again replaces its answerer, so at most one entry matches a name, whatever
  // its case.
  m_answerers.removeIf([&](const auto& a) { return a.first.compare(method, Qt::CaseInsensitive) == 0; });
  m_answerers.append({method, std::move(answer)});
}

void FakeHub::onInvoke(const QString& method, HubAnswer answer) {
  onInvoke(method, [answer](const QJsonArray&) { return answer; });
}

std::optional<RecordedRequest> FakeHub::upgradeOf(int connection) const {
  // Numbers are given out at the handshake, so a peer still at 0 must not match. Once a socket
  // object is deleted, accept may drop its peer, and the request is then found only in upgrades().
  for (const auto& p : m_peers)
    if (p.handshaken && p.number == connection) return p.upgrade;
  return std::nullopt;
}

QList<int> FakeHub::liveConnections() const {
  QList<int> out;
  for (const auto& p : m_peers)
    if (p.socket && p.handshaken && p.socket->state() == QAbstractSocket::ConnectedState) out << p.number;
  return out;
}

FakeHub::Peer* FakeHub::peerOf(const QWebSocket* socket) {
  for (auto& p : m_peers)
    if (p.socket == socket) return &p;
  return nullptr;
}

void FakeHub::accept(QWebSocket* socket, const RecordedRequest& upgrade) {
  m_upgrades.append(upgrade);
  // Peers whose socket object was deleted are dropped only here, so null sockets can sit in
  // m_peers until the next connection; the loops over it check for that.
  m_peers.removeIf([](const Peer& p) { return !p.socket; });
  m_peers.append(Peer{socket, 0, false, {}, upgrade});
  // The peer is looked up for each message because changes to m_peers can move its elements, and a
  // captured Peer pointer would dangle.
  connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) {
    if (Peer* p = peerOf(socket)) onText(*p, text);
  });
}

void FakeHub::onText(Peer& peer, const QString& text) {
  peer.buffer += text.toUtf8();
  QPointer<QWebSocket> socket = peer.socket;
  QList<QJsonObject> records;
  // Complete records are all cut out before the first is handled, since handling emits signals
  // whose slots may change m_peers and invalidate peer. Text after the last separator stays
  // buffered for the next message: one full record plus half of another yields one record now.
  for (qsizetype end = peer.buffer.indexOf(hubSeparator); end >= 0; end = peer.buffer.indexOf(hubSeparator)) {
    records.append(QJsonDocument::fromJson(peer.buffer.left(end)).object());
    peer.buffer.remove(0, end + 1);
  }
  for (const QJsonObject& m : records) {
    if (!socket) return;
    // Looked up afresh for each record, because a slot run for the previous one may have altered
    // the list or deleted the socket.
    Peer* p = peerOf(socket);
    if (!p) return;
    if (!p->handshaken) {
      // The handshake is used up, not held: ending silent mode later does not answer it.
      if (m_silent) continue;
      if (m.value("protocol").toString() != u"json") {
        socket->sendTextMessage(QString::fromUtf8(hubFrame(QJsonObject{{"error", "Requested protocol is not available."}})));
        socket->close();
        return;
      }
      if (!m_handshakeError.isEmpty()) {
        socket->sendTextMessage(QString::fromUtf8(hubFrame(QJsonObject{{"error", m_handshakeError}})));
        socket->close();
        return;
      }
      // Held only after the protocol and error checks, which is why releaseHandshakes can accept
      // these peers without repeating them.
      if (m_holdHandshakes) {
        p->held = true;
        continue;
      }
      answerHandshake(*p);
      continue;
    }
    const int type = m.value("type").toInt();
    if (type == 6) {
      ++m_pingsReceived;
      continue;
    }
    if (type == 7) {
      socket->close();
      return;
    }
    // Only invocations are left to handle. A record that was not a JSON object became an empty one
    // with type 0 and is skipped here too.
    if (type != 1) continue;
    HubInvocation inv{m.value("target").toString(), m.value("arguments").toArray(),
                      m.value("invocationId").toString(), p->number};
    m_invocations.append(inv);
    Q_EMIT invoked(inv);
    // A slot on invoked may have deleted the socket. An empty id marks a send, which expects no
    // completion.
    if (!socket || inv.invocationId.isEmpty()) continue;
    HubAnswer reply = HubAnswer::fail(QStringLiteral("Unknown hub method '%1'").arg(inv.target));
    for (const auto& a : m_answerers)
      if (a.first.compare(inv.target, Qt::CaseInsensitive) == 0) reply = a.second(inv.arguments);
    // The answerer has already run by now; silence replaces only its reply. The invocation is then
    // parked in m_waiting, where complete() can still answer it.
    if (m_silent) reply = HubAnswer::none();
    if (reply.never) {
      m_waiting.insert(inv.invocationId, socket);
      continue;
    }
    answer(socket, inv.invocationId, reply);
  }
}

void FakeHub::write(QWebSocket* socket, const QJsonObject& message) {
  if (socket) socket->sendTextMessage(QString::fromUtf8(hubFrame(message)));
}

void FakeHub::answer(QWebSocket* socket, const QString& invocationId, const HubAnswer& reply) {
  // An error wins over a result. With neither set, the completion carries just the id, while
  // HubAnswer::ok() sends an explicit null result.
  QJsonObject m{{"type", 3}, {"invocationId", invocationId}};
  if (!reply.error.isEmpty()) m.insert("error", reply.error);
  else if (reply.result) m.insert("result", *reply.result);
  write(socket, m);
}

void FakeHub::complete(const QString& invocationId, const HubAnswer& reply) {
  // take() removes the entry, so completing an id twice, or an unknown one, does nothing.
  const QPointer<QWebSocket> socket = m_waiting.take(invocationId);
  if (socket) answer(socket, invocationId, reply);
}

void FakeHub::sendEvent(const QString& target, const QJsonArray& arguments) { sendEventTo(0, target, arguments); }

void FakeHub::sendEventTo(int connection, const QString& target, const QJsonArray& arguments) {
  // Connection 0 means everyone; it cannot clash with a real number because the first handshake
  // gets 1.
  for (const auto& p : m_peers)
    if (p.socket && p.handshaken && (connection == 0 || p.number == connection))
      write(p.socket, QJsonObject{{"type", 1}, {"target", target}, {"arguments", arguments}});
}

void FakeHub::answerHandshake(Peer& peer) {
  peer.held = false;
  // The peer's state is set and the empty object, which means acceptance, is sent before the
  // signal, so a slot on handshaken can send events at once and they arrive after the answer.
  peer.handshaken = true;
  peer.number = ++m_nextConnection;
  ++m_handshakes;
  peer.socket->sendTextMessage(QString::fromUtf8(hubFrame(QJsonObject{})));
  Q_EMIT handshaken(peer.number);
}

int FakeHub::heldHandshakes() const {
  int held = 0;
  for (const auto& p : m_peers)
    if (p.socket && p.held) ++held;
  return held;
}

void FakeHub::releaseHandshakes() {
  m_holdHandshakes = false;
  // Sockets are collected first because answerHandshake emits a signal whose slots may change
  // m_peers during the loop.
  QList<QPointer<QWebSocket>> waiting;
  for (const auto& p : m_peers)
    if (p.socket && p.held) waiting << p.socket;
  for (const auto& socket : waiting)
    if (Peer* p = socket ? peerOf(socket) : nullptr) answerHandshake(*p);
}

void FakeHub::sendRaw(const QByteArray& records) {
  for (const auto& p : m_peers)
    if (p.socket && p.handshaken) p.socket->sendTextMessage(QString::fromUtf8(records));
}

void FakeHub::ping() {
  if (m_silent) return;
  for (const auto& p : m_peers)
    if (p.socket && p.handshaken) write(p.socket, QJsonObject{{"type", 6}});
}

void FakeHub::dropAll() {
  for (auto& p : m_peers)
    if (p.socket) p.socket->abort();
}

void FakeHub::closeAll(const QString& error, bool allowReconnect) {
  for (auto& p : m_peers) {
    if (!p.socket) continue;
    QJsonObject m{{"type", 7}};
    if (!error.isEmpty()) m.insert("error", error);
    if (allowReconnect) m.insert("allowReconnect", true);
    // A peer still in its handshake gets just the websocket close, as a close message belongs
    // after the handshake.
    if (p.handshaken) write(p.socket, m);
    p.socket->close();
  }
}
