/*
 * Runs both ends of LAN signalling: it answers signed POSTs from peers and sends the same kind of
 * request to them. connect opens the server before discovery, because the beacon has to carry the
 * server's port. An incoming request passes the signature check, then the check against the
 * discovered peers, and then reaches the handler that handlerFor picks by path. The send
 * operations go through post, which looks the peer up, signs the envelope and judges the answer's
 * status. Both directions rest on m_discovery: while it is null no peer is known, so nothing can
 * be sent and a named sender is refused.
 */
#include "core/services/lan/lan_call_signaling.h"

#include "core/runtime/async.h"
#include "core/services/lan/lan_auth.h"
#include "core/services/lan/lan_http.h"
#include "core/services/lan/lan_json.h"

#include <QDebug>
#include <QUrl>

#include <exception>

LanPeerUnreachable::LanPeerUnreachable(const QString& userId)
    : std::runtime_error(("LanPeerUnreachable: LAN peer " + userId + " not reachable").toStdString()),
      m_userId(userId) {}

LanCallSignaling::LanCallSignaling(QString from, QString name, QObject* parent)
    : QObject(parent), m_from(std::move(from)), m_name(std::move(name)) {}

// A destructor cannot wait for stop(), so both parts are shut at once. The server's callback
// captures this, and the server, being a child, is deleted in ~QObject, when m_handlers is already
// gone; it has to be closed before that.
LanCallSignaling::~LanCallSignaling() {
  if (m_discovery) m_discovery->dispose();
  if (m_server) m_server->close();
}

QCoro::Task<> LanCallSignaling::connect(LanSignalingHandlers handlers) {
  m_handlers = std::move(handlers);
  auto* server = new LanHttpServer(
      "POST", [this](LanServerRequest request) { return handleRequest(std::move(request)); }, this);
  // Port 0 lets the system choose a free port; server->port() then gives the real one for the
  // beacon.
  if (!server->listen(LanPeerEndpoint::current().bindAddress, 0)) {
    delete server;
    throw LanSignalingError("LAN signaling server could not listen");
  }
  // Set before the wait, so that the destructor and the failure path below find the server while
  // discovery is still starting.
  m_server = server;

  QPointer<LanCallSignaling> self(this);
  auto* discovery = new LanCallDiscovery(m_name, m_from, server->port(), this);
  try {
    co_await discovery->start();
  } catch (...) {
    // Without discovery nobody can find the server: it goes too.
    if (self) {
      delete discovery;
      if (m_server) delete m_server.data();
    }
    throw;
  }
  if (!self) co_return;
  // Published after a successful start. Until then peerFor finds nobody, so a verified request
  // that names a sender is answered 403, and isConnected() stays false.
  m_discovery = discovery;
  if (m_handlers.status) m_handlers.status(true);
}

QCoro::Task<> LanCallSignaling::dispose() {
  if (m_handlers.status) m_handlers.status(false);
  QPointer<LanCallSignaling> self(this);
  if (QPointer<LanCallDiscovery> discovery = m_discovery) {
    // Cleared before the wait: peers() is empty at once, and a second dispose() does not stop the
    // same discovery again. The local QPointer notices if discovery is deleted along with this
    // object meanwhile.
    m_discovery = nullptr;
    co_await discovery->stop();
    if (discovery) {
      discovery->dispose();
      discovery->deleteLater();
    }
  }
  if (!self) co_return;
  if (m_server) {
    m_server->close();
    m_server->deleteLater();
    // deleteLater takes effect in the event loop; clearing the pointer makes serverPort() give 0
    // right away.
    m_server = nullptr;
  }
}

QList<LanCallPeer> LanCallSignaling::peers() const {
  return m_discovery ? m_discovery->currentPeers() : QList<LanCallPeer>();
}

std::optional<LanCallPeer> LanCallSignaling::peerFor(const QString& uid) const {
  return m_discovery ? m_discovery->peerFor(uid) : std::nullopt;
}

// The pointer leads into m_handlers, so it must not outlive this object. Null means an unknown
// path; a known path whose handler is not set gives a pointer to an empty function, which the
// caller has to test as well.
const LanSignalingHandlers::Inbound* LanCallSignaling::handlerFor(const QString& path) const {
  if (path == u"/call/offer") return &m_handlers.offer;
  if (path == u"/call/answer") return &m_handlers.answer;
  if (path == u"/call/ice") return &m_handlers.ice;
  if (path == u"/call/hangup") return &m_handlers.hangUp;
  if (path == u"/call/decline") return &m_handlers.decline;
  if (path == u"/lan/message") return &m_handlers.message;
  return nullptr;
}

QCoro::Task<int> LanCallSignaling::handleRequest(LanServerRequest request) {
  if (request.method != "POST") co_return 405;
  const std::optional<QString> body = LanJson::strictUtf8(request.body);
  if (!body) co_return 500;
  std::optional<QString> signature;
  if (request.headers.contains("x-halvix-auth"))
    signature = QString::fromUtf8(request.headers.value("x-halvix-auth"));

  QPointer<LanCallSignaling> self(this);
  // The body is checked together with method and path, and its JSON is not parsed until this has
  // passed.
  const bool verified = co_await LanCallAuth::verifyHeader(*body, signature, QStringLiteral("POST"), request.path);
  if (!self) co_return 500;
  if (!verified) co_return 401;

  const std::optional<OrderedJson> parsed = OrderedJsonIo::parse(request.body);
  if (!parsed) co_return 500;
  if (!parsed->is_object()) co_return 400;
  const QString from = LanJson::text(*parsed, "from");
  const auto payloadIt = parsed->find("payload");
  // A payload that is absent or not an object becomes an empty object, so a handler need not tell
  // the cases apart.
  const QJsonObject payload = payloadIt != parsed->end() && payloadIt->is_object()
                                  ? OrderedJsonIo::toQJson(*payloadIt).toObject()
                                  : QJsonObject();
  if (from.isEmpty()) co_return 200;

  // Holding the key is not enough to speak for a user: the sender must be
  // the discovered copy of that user, at the address it beacons from.
  const std::optional<LanCallPeer> peer = peerFor(from);
  // isEqual converts tolerantly by default, so an IPv4 peer still matches when the socket reports
  // it in IPv4-mapped IPv6 form.
  if (from == m_from || !peer || !QHostAddress(peer->address).isEqual(request.peerAddress)) co_return 403;

  const LanSignalingHandlers::Inbound* handler = handlerFor(request.path);
  if (!handler || !*handler) co_return 200;
  // Told apart by address within m_handlers. For a call request the 200 says that it arrived, not
  // how its handler fared.
  if (handler != &m_handlers.message) {
    fireAndForget((*handler)(from, payload), QStringLiteral("lan.signaling.inbound"));
    co_return 200;
  }
  // A text counts as delivered on 200, so the answer waits for it to be kept.
  const LanSignalingHandlers::Inbound keep = *handler;
  bool kept = true;
  try {
    // keep is a copy because m_handlers may be replaced, or destroyed with this object, during the
    // wait. No member is touched afterwards.
    co_await keep(from, payload);
  } catch (const std::exception& e) {
    // The handler has reported what is worth reporting.
    qDebug().noquote() << "[LAN] inbound text not kept:" << e.what();
    kept = false;
  } catch (...) {
    // Nothing to say beyond the answer: the sender learns it was not kept and sends again.
    kept = false;
  }
  co_return kept ? 200 : 500;
}

QCoro::Task<> LanCallSignaling::post(QString peerUid, QString path, QString type, OrderedJson payload) {
  // A copy of the record: the request still has its address and port if the peer is dropped while
  // signing is awaited.
  const std::optional<LanCallPeer> peer = peerFor(peerUid);
  if (!peer) throw LanPeerUnreachable(peerUid);

  OrderedJson envelope = OrderedJson::object();
  envelope["from"] = m_from.toStdString();
  envelope["type"] = type.toStdString();
  envelope["payload"] = std::move(payload);
  // Serialised once, and the same bytes are signed and sent; a second rendering that differed in
  // one byte would not fit the signature.
  const QByteArray body = OrderedJsonIo::toBytes(envelope);
  const std::optional<QString> signature = co_await LanCallAuth::signHeader(QString::fromUtf8(body), "POST", path);
  if (!signature) throw LanSignalingError(notAuthorizedText);

  LanHttpRequest request;
  request.url = QUrl(QStringLiteral("http://%1:%2%3").arg(peer->address).arg(peer->port).arg(path));
  request.headers = {{"Content-Type", "application/json; charset=utf-8"}, {"X-Halvix-Auth", signature->toUtf8()}};
  request.body = body;
  // Connecting is part of the 4 s wait for the answer to begin.
  request.firstByte = answerTimeout;
  request.afterFirstByte = Millis(2000);
  request.maxAnswerBytes = 64 * 1024;
  const LanHttpAnswer answer = co_await LanHttp::post(std::move(request));
  // A 403 from the peer's handleRequest surfaces here as LanSignalingError, and so does the 500
  // for a text that was not kept.
  if (answer.status < 200 || answer.status > 299)
    throw LanSignalingError(("LAN peer " + peerUid + " refused " + path + " with " + QString::number(answer.status))
                                .toStdString());
}

// Not a coroutine itself: it hands back post's task, and the moved arguments live in post's own
// frame, so nothing here has to outlive the call.
QCoro::Task<> LanCallSignaling::sendOffer(QString peerUid, OrderedJson payload) {
  return post(std::move(peerUid), QStringLiteral("/call/offer"), QStringLiteral("offer"), std::move(payload));
}
QCoro::Task<> LanCallSignaling::sendAnswer(QString peerUid, OrderedJson payload) {
  return post(std::move(peerUid), QStringLiteral("/call/answer"), QStringLiteral("answer"), std::move(payload));
}
QCoro::Task<> LanCallSignaling::sendIceCandidate(QString peerUid, OrderedJson payload) {
  return post(std::move(peerUid), QStringLiteral("/call/ice"), QStringLiteral("ice"), std::move(payload));
}
QCoro::Task<> LanCallSignaling::sendHangUp(QString peerUid, OrderedJson payload) {
  return post(std::move(peerUid), QStringLiteral("/call/hangup"), QStringLiteral("hangup"), std::move(payload));
}
QCoro::Task<> LanCallSignaling::sendDecline(QString peerUid, OrderedJson payload) {
  return post(std::move(peerUid), QStringLiteral("/call/decline"), QStringLiteral("decline"), std::move(payload));
}
// The peer answers a message after its handler has finished, so the time that handler takes counts
// against answerTimeout here.
QCoro::Task<> LanCallSignaling::sendMessage(QString peerUid, OrderedJson payload) {
  return post(std::move(peerUid), QStringLiteral("/lan/message"), QStringLiteral("message"), std::move(payload));
}
