/*
 * Speaks the SignalR protocol as JSON records over a WebSocket. connectTransport() gets a token,
 * negotiates over HTTP, opens the socket and waits for the handshake; start() and reconnectLoop()
 * both run it and set the state from its outcome. Incoming text goes through onText() and
 * onMessage() to event listeners and waiting invocations, and a lost link goes through
 * transportLost() to a reconnect or a close. Two counters protect the waits: m_life changes with
 * each start, effective stop and destruction, and m_generation names the transport, so late
 * signals of an earlier socket are ignored.
 */
#include "core/shared/services/signalr/hub_connection.h"

#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/api/pinned_http_client.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/signalr/hub_protocol.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QUrlQuery>
#include <QWebSocket>

#include <exception>
#include <utility>

namespace {

struct HubNegotiation {
  QUrl url;  // the hub address to open, after redirects
  QString accessToken;
  QString connectionId;
  // Goes into the socket address, while connectionId is the one reported to users of the hub.
  QString connectionToken;
};

QString hubStoppedText() { return QStringLiteral("The connection was stopped during negotiation."); }

// Keeps the hub's own query and replaces an existing version entry: "/ChatHub/?a=1" becomes
// "/ChatHub/negotiate?a=1&negotiateVersion=1".
QUrl hubNegotiateUrl(const QUrl& hub) {
  QUrl out = hub;
  QString path = hub.path();
  while (path.endsWith(u'/')) path.chop(1);
  out.setPath(path + QStringLiteral("/negotiate"));
  QUrlQuery query(hub);
  query.removeAllQueryItems(QStringLiteral("negotiateVersion"));
  query.addQueryItem(QStringLiteral("negotiateVersion"), QStringLiteral("1"));
  out.setQuery(query);
  return out;
}

// The text format is required because frames are sent and read as text messages; a WebSockets
// entry offering other formats alone does not count.
bool hubOffersTextWebSockets(const QJsonArray& transports) {
  for (const QJsonValue& t : transports) {
    const QJsonObject o = t.toObject();
    if (o.value("transport").toString() != u"WebSockets") continue;
    for (const QJsonValue& f : o.value("transferFormats").toArray())
      if (f.toString() == u"Text") return true;
  }
  return false;
}

HubException hubNegotiationError(const QString& detail) {
  return {HubException::Kind::negotiation, QStringLiteral("Failed to complete negotiation with the server: ") + detail};
}

// Follows the hub's redirects (another address, maybe another token).
QCoro::Task<HubNegotiation> hubNegotiate(QUrl hub, QString token, Millis timeout) {
  // The bound ends a chain of redirects that never reaches a hub.
  for (int redirects = 0; redirects < 100; ++redirects) {
    HttpOutgoing out;
    out.url = hubNegotiateUrl(hub);
    out.method = "POST";
    out.body = QByteArray();
    out.timeout = timeout;
    out.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "text/plain;charset=UTF-8"));
    if (!token.isEmpty()) out.headers.append(std::pair<QByteArray, QByteArray>("Authorization", "Bearer " + token.toUtf8()));
    const auto client = CertPinning::createPinnedClient();
    HttpAnswer answer;
    std::optional<QString> failure;
    try {
      answer = co_await client->send(out);
    } catch (const HttpTransportError& e) {
      failure = e.text();
    }
    if (failure) throw hubNegotiationError(*failure);
    if (answer.status != 200) throw hubNegotiationError(QStringLiteral("status %1").arg(answer.status));
    const QJsonDocument doc = QJsonDocument::fromJson(answer.body);
    if (!doc.isObject()) throw hubNegotiationError(QStringLiteral("the answer is not a JSON object"));
    const QJsonObject o = doc.object();
    if (o.value("error").isString()) throw hubNegotiationError(o.value("error").toString());
    // An answer with an address carries no transports to look at, so the loop negotiates again
    // there. A token in the answer replaces the present one, which is otherwise kept.
    if (o.value("url").isString()) {
      const QUrl next(o.value("url").toString());
      if (next.scheme().toLower() != u"https") throw hubNegotiationError(QStringLiteral("redirect to a non-HTTPS address"));
      hub = next;
      if (o.value("accessToken").isString()) token = o.value("accessToken").toString();
      continue;
    }
    if (!hubOffersTextWebSockets(o.value("availableTransports").toArray()))
      throw HubException(HubException::Kind::transport,
                         QStringLiteral("Unable to connect to the server with any of the available transports."));
    HubNegotiation n;
    n.url = hub;
    n.accessToken = token;
    n.connectionId = o.value("connectionId").toString();
    // From version 1 the hub sends a separate token for the socket. A missing version reads as 0,
    // and then the connection id serves for both.
    n.connectionToken = o.value("negotiateVersion").toInt() >= 1 ? o.value("connectionToken").toString() : n.connectionId;
    co_return n;
  }
  throw hubNegotiationError(QStringLiteral("too many redirects"));
}

QUrl hubSocketUrl(const HubNegotiation& n) {
  QUrl out = n.url;
  out.setScheme(QStringLiteral("wss"));
  QUrlQuery query(n.url);
  if (!n.connectionToken.isEmpty()) query.addQueryItem(QStringLiteral("id"), n.connectionToken);
  out.setQuery(query);
  return out;
}

}  // namespace

QString hubStateName(HubState state) {
  switch (state) {
    case HubState::disconnected: return QStringLiteral("Disconnected");
    case HubState::connecting: return QStringLiteral("Connecting");
    case HubState::connected: return QStringLiteral("Connected");
    case HubState::disconnecting: return QStringLiteral("Disconnecting");
    case HubState::reconnecting: return QStringLiteral("Reconnecting");
  }
  return QStringLiteral("Disconnected");
}

// All that belongs to one socket. Each attempt gets a new one, so buffered text, flags and timers
// do not carry over from the socket before it.
struct HubConnection::Transport {
  quint64 generation = 0;
  QPointer<QWebSocket> socket;
  // Text received so far that has not yet been taken out as records; one record may be spread over
  // several messages.
  QByteArray buffer;
  // Set when the first answer was judged, also when it was a refusal, so it does not by itself
  // mean that the hub accepted.
  bool handshakeDone = false;
  bool pinRefused = false;
  QStringList tlsErrors;
  // Empty once the hub accepted the handshake, else why it failed.
  Completer<std::optional<HubException>> ready;
  ClockTimer keepAlive;
  ClockTimer serverTimeout;
};

HubConnection::HubConnection(HubConnectionOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options)) {}

HubConnection::~HubConnection() {
  // Set before the transport goes, because dropping it may resume a waiting start() while the
  // QPointer to this object is still set; the flag makes that start() give up.
  m_destroying = true;
  ++m_life;
  dropTransport();
  failPending(HubException::closedWhileWaiting());
  // Releases a stop() that still waits for the socket to close.
  if (m_stopped) m_stopped->complete(true);
}

void HubConnection::setState(HubState state) {
  if (m_state == state) return;
  m_state = state;
  Q_EMIT stateChanged(state);
}

// Event names match without regard to case. The subscription ends with `context`, or earlier
// through the returned connection.
QMetaObject::Connection HubConnection::onArguments(const QString& event, QObject* context,
                                                   std::function<void(const QJsonArray&)> handler) {
  return connect(this, &HubConnection::eventReceived, context,
                 [event, handler = std::move(handler)](const QString& target, const QJsonArray& arguments) {
                   if (target.compare(event, Qt::CaseInsensitive) == 0) handler(arguments);
                 });
}

QCoro::Task<> HubConnection::start() {
  if (m_state != HubState::disconnected)
    throw HubException(HubException::Kind::notConnected,
                       QStringLiteral("Cannot start a HubConnection that is not in the 'Disconnected' state."));
  QPointer<HubConnection> self(this);
  // A stop() during the wait, or a start() after it, changes m_life, and this attempt then knows
  // it has been overtaken.
  const quint64 life = ++m_life;
  setState(HubState::connecting);
  std::optional<HubException> failure;
  try {
    co_await connectTransport();
  } catch (const HubException& e) {
    failure = e;
  } catch (const std::exception& e) {
    failure = HubException(HubException::Kind::transport, QString::fromUtf8(e.what()));
  }
  // Comes before the failure is handled: an overtaken attempt must not touch the transport or the
  // state, which may already belong to a newer start().
  if (!self || m_destroying || m_life != life) throw HubException(HubException::Kind::stopped, hubStoppedText());
  if (failure) {
    dropTransport();
    setState(HubState::disconnected);
    throw HubException(*failure);
  }
  setState(HubState::connected);
}

// Brings up one transport or throws, and leaves the state to its caller. On return the handshake
// is accepted and both timers run.
QCoro::Task<> HubConnection::connectTransport() {
  QPointer<HubConnection> self(this);
  const quint64 life = m_life;
  // A copy in the coroutine's own frame, as the hub may be destroyed during any of the waits
  // below.
  const HubConnectionOptions options = m_options;
  const auto gone = [&] { return !self || m_destroying || m_life != life; };

  QString token;
  if (options.accessTokenProvider) {
    // Asked on every attempt, so a reconnect does not simply reuse the token of the first start.
    auto provider = options.accessTokenProvider;
    std::optional<QString> failure;
    try {
      token = co_await provider();
    } catch (const std::exception& e) {
      failure = QString::fromUtf8(e.what());
    }
    if (failure) throw hubNegotiationError(QStringLiteral("no access token: ") + *failure);
  }
  if (gone()) throw HubException(HubException::Kind::stopped, hubStoppedText());

  const HubNegotiation negotiation = co_await hubNegotiate(options.url, token, options.negotiateTimeout);
  if (gone()) throw HubException(HubException::Kind::stopped, hubStoppedText());

  dropTransport();
  m_transport = std::make_unique<Transport>();
  Transport& t = *m_transport;
  t.generation = ++m_generation;
  const quint64 generation = t.generation;
  // Shares its result with the transport's completer, so the wait below still ends when the
  // transport has been dropped in the meantime.
  auto ready = t.ready;
  auto* ws = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
  t.socket = ws;
  // The handshake request has to be the first frame. writeFrame() starts no keep-alive timer for
  // it, since handshakeDone is still false.
  connect(ws, &QWebSocket::connected, this, [this, generation] {
    if (m_transport && m_transport->generation == generation) writeFrame(HubProtocol::handshakeRequest());
  });
  connect(ws, &QWebSocket::disconnected, this, [this, generation, ws] {
    QString why = ws->closeReason();
    if (why.isEmpty()) why = ws->errorString();
    onSocketGone(generation, QStringLiteral("WebSocket closed: ") + why);
  });
  // The errors are collected but not ignored, so Qt ends the connection; onSocketGone() then uses
  // the texts to say why.
  connect(ws, &QWebSocket::sslErrors, this, [this, generation](const QList<QSslError>& errors) {
    if (!m_transport || m_transport->generation != generation) return;
    for (const auto& e : errors) m_transport->tlsErrors << e.errorString();
  });
  connect(ws, &QWebSocket::textMessageReceived, this,
          [this, generation](const QString& text) { onText(generation, text); });

  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  ws->setSslConfiguration(tls);
  QNetworkRequest request(hubSocketUrl(negotiation));
  if (!negotiation.accessToken.isEmpty()) request.setRawHeader("Authorization", "Bearer " + negotiation.accessToken.toUtf8());
  ws->open(request);
  // The pin is checked as soon as TLS is up, before the upgrade request
  // (with the token) is written out.
  const QString host = negotiation.url.host();
  // Looked up after open(), because that call creates the TLS socket as a child of the WebSocket.
  if (auto* ssl = ws->findChild<QSslSocket*>()) {
    connect(
        ssl, &QSslSocket::encrypted, this,
        [this, generation, ssl, host] {
          if (!CertPinning::isPinned(host) || CertPinning::evaluate(ssl->peerCertificate(), host)) return;
          // Set before abort(), since the disconnect that follows leads to onSocketGone(), which
          // picks its message by this flag.
          if (m_transport && m_transport->generation == generation) m_transport->pinRefused = true;
          ssl->abort();
        },
        Qt::DirectConnection);
  }

  const qint64 handshakeMs = options.handshakeTimeout.count();
  // Started right after open(), so the limit covers the TCP connection, TLS, the upgrade and the
  // handshake answer together.
  ClockTimer limit = Clock::instance().startTimer(options.handshakeTimeout, false, this, [ready, handshakeMs]() mutable {
    ready.complete(HubException(HubException::Kind::handshake,
                                QStringLiteral("Handshake timed out after %1 ms").arg(handshakeMs)));
  });
  const std::optional<HubException> failure = co_await ready.future();
  limit.cancel();
  // Tested before anything of this object is used. `t` may refer to a dropped transport by now and
  // must not be used after the wait.
  if (gone()) throw HubException(HubException::Kind::stopped, hubStoppedText());
  if (failure) {
    dropTransport();
    throw HubException(*failure);
  }
  // Taken over once the handshake is accepted, so a failed attempt does not replace the id.
  m_connectionId = negotiation.connectionId;
  restartKeepAlive();
  restartServerTimeout();
}

void HubConnection::onText(quint64 generation, const QString& text) {
  if (!m_transport || m_transport->generation != generation) return;
  const QByteArray bytes = text.toUtf8();
  m_transport->buffer += bytes;
  // Records end only where a separator came, so a chunk without one adds to
  // the buffer unscanned.
  QList<std::optional<QJsonObject>> records;
  if (bytes.contains(HubProtocol::recordSeparator)) records = HubProtocol::takeRecords(m_transport->buffer);
  // Keeps a peer that sends no separator from growing the buffer without end. During the handshake
  // this fails the attempt; later it counts as a lost link that may be reconnected.
  if (m_transport->buffer.size() > maxRecordBytes) {
    const QString error = QStringLiteral("Hub record larger than %1 bytes").arg(maxRecordBytes);
    m_transport->buffer.clear();
    if (!m_transport->handshakeDone) {
      m_transport->handshakeDone = true;
      auto ready = m_transport->ready;
      ready.complete(HubException(HubException::Kind::handshake, error));
    } else {
      transportLost(error, true);
    }
    return;
  }
  QPointer<HubConnection> self(this);
  for (const auto& record : records) {
    // Tested for every record, because handling the one before may have deleted this hub or
    // replaced its transport.
    if (!self || !m_transport || m_transport->generation != generation) return;
    // Any record counts as a sign of life, pings and unreadable ones included.
    restartServerTimeout();
    // The first record answers the handshake: {} accepts it, one with "error" refuses it. Further
    // records in the same chunk are already ordinary messages.
    if (!m_transport->handshakeDone) {
      m_transport->handshakeDone = true;
      // Copied out because completing it may resume connectTransport(), which drops the transport
      // on a refusal and would destroy the member in use.
      auto ready = m_transport->ready;
      if (!record) {
        ready.complete(HubException(HubException::Kind::handshake, QStringLiteral("Invalid handshake answer")));
      } else if (record->contains("error")) {
        ready.complete(HubException(HubException::Kind::handshake,
                                    QStringLiteral("Server returned handshake error: ") + record->value("error").toString()));
      } else {
        ready.complete(std::nullopt);
      }
      continue;
    }
    if (record) onMessage(*record);
  }
}

void HubConnection::onMessage(const QJsonObject& message) {
  // A missing type reads as 0 and ends in the default branch.
  switch (message.value("type").toInt()) {
    case HubProtocol::invocation: {
      if (message.contains("invocationId")) {
        // Results from clients are not offered; the hub gets an error at once.
        writeFrame(HubProtocol::frame(QJsonObject{{"type", HubProtocol::completion},
                                                  {"invocationId", message.value("invocationId")},
                                                  {"error", "Client didn't provide a result."}}));
      }
      // Comes last, since a listener may delete this hub.
      Q_EMIT eventReceived(message.value("target").toString(), message.value("arguments").toArray());
      return;
    }
    case HubProtocol::completion: {
      // take() removes the entry, so an invocation is finished once. An answer that comes after
      // its timeout finds no entry and is ignored. Without a "result" the caller gets an undefined
      // value.
      const auto pending = m_pending.take(message.value("invocationId").toString());
      if (!pending) return;
      pending->deadline.cancel();
      if (message.value("error").isString())
        pending->completer.fail(std::make_exception_ptr(
            HubException(HubException::Kind::server, message.value("error").toString())));
      else
        pending->completer.complete(message.value("result"));
      return;
    }
    case HubProtocol::close: {
      QString error;
      if (message.value("error").isString())
        error = QStringLiteral("Server returned an error on close: ") + message.value("error").toString();
      // A close message without allowReconnect ends the connection for good, whereas a socket that
      // merely breaks is reconnected.
      transportLost(error.isEmpty() ? QStringLiteral("Connection closed by the server.") : error,
                    message.value("allowReconnect").toBool(false));
      return;
    }
    default:
      return;  // pings only keep the connection alive; streams are not used
  }
}

void HubConnection::onSocketGone(quint64 generation, const QString& error) {
  if (!m_transport || m_transport->generation != generation) return;
  if (!m_transport->handshakeDone) {
    QString why = error;
    // A refused pin and TLS errors are named ahead of the socket's own text, which would tell less
    // about the cause.
    if (m_transport->pinRefused) why = QStringLiteral("TLS pin mismatch (CertPinning)");
    else if (!m_transport->tlsErrors.isEmpty()) why = QStringLiteral("TLS: ") + m_transport->tlsErrors.join(QStringLiteral("; "));
    auto ready = m_transport->ready;
    // Just ends the wait in connectTransport(), which then drops the transport and throws.
    ready.complete(HubException(HubException::Kind::transport, QStringLiteral("WebSocket failed to connect: ") + why));
    return;
  }
  // The expected end of a stop(): it wakes the waiting call, which does the closing itself.
  if (m_state == HubState::disconnecting) {
    if (m_stopped) m_stopped->complete(true);
    return;
  }
  transportLost(error, true);
}

void HubConnection::transportLost(QString error, bool mayReconnect) {
  // In the other states start(), reconnectLoop() or stop() is in charge and deals with the loss
  // itself.
  if (m_state != HubState::connected) return;
  dropTransport();
  // Waiting invocations fail even when a reconnect follows. They are not sent again, as the hub
  // may already have carried them out.
  failPending(HubException::closedWhileWaiting());
  // A hub whose app is gone (its socket closing as the program ends) has
  // no network to reconnect through: it closes.
  if (mayReconnect && m_options.reconnectDelay && AppRoot::currentOrNull()) {
    fireAndForget(reconnectLoop(std::move(error), m_life), QStringLiteral("signalr.reconnect"));
  } else {
    completeClose(error);
  }
}

// Tries connectTransport() after each delay of the policy until it succeeds, the policy gives no
// delay or `life` is out of date.
QCoro::Task<> HubConnection::reconnectLoop(QString error, quint64 life) {
  QPointer<HubConnection> self(this);
  const auto policy = m_options.reconnectDelay;
  int attempts = 0;
  std::optional<Millis> delay = policy(attempts);
  // A policy without a first delay closes at once, and listeners do not hear of any reconnecting.
  if (!delay) {
    completeClose(error);
    co_return;
  }
  setState(HubState::reconnecting);
  Q_EMIT reconnecting(error);
  while (true) {
    // The signals just emitted may have led a listener to stop or delete the hub.
    if (!self || m_destroying || m_life != life || m_state != HubState::reconnecting) co_return;
    co_await Clock::instance().sleep(*delay);
    if (!self || m_destroying || m_life != life || m_state != HubState::reconnecting) co_return;
    std::optional<QString> failed;
    try {
      co_await connectTransport();
    } catch (const std::exception& e) {
      failed = QString::fromUtf8(e.what());
    }
    // An overtaken loop leaves quietly, since the stop() that changed m_life has already reported
    // the close.
    if (!self || m_destroying || m_life != life) co_return;
    if (!failed) {
      setState(HubState::connected);
      Q_EMIT reconnected(m_connectionId);
      co_return;
    }
    dropTransport();
    error = *failed;
    // The policy gets the number of failed attempts: 0 before the first try, 1 after the first
    // failure. When it gives up, `closed` carries the error of the last attempt, not the one that
    // broke the link.
    delay = policy(++attempts);
    if (!delay) {
      completeClose(error);
      co_return;
    }
  }
}

void HubConnection::dropTransport() {
  // Moved out first, so code that runs during the teardown finds no transport and a nested call
  // returns at once.
  std::unique_ptr<Transport> t = std::move(m_transport);
  if (!t) return;
  t->keepAlive.cancel();
  t->serverTimeout.cancel();
  if (QWebSocket* ws = t->socket) {
    // Cut before abort(), whose disconnected signal would otherwise come back as a lost link.
    disconnect(ws, nullptr, this, nullptr);
    if (auto* ssl = ws->findChild<QSslSocket*>()) disconnect(ssl, nullptr, this, nullptr);
    ws->abort();
    // This may run inside one of the socket's own signals (an answer whose
    // reader drops the connection), and the socket goes on reading after
    // it: as a child it would go with this object at once, so it waits for
    // the event loop on its own.
    ws->setParent(nullptr);
    ws->deleteLater();
  }
  // Last, because it may resume a start waiting for this transport.
  auto ready = t->ready;
  ready.complete(HubException(HubException::Kind::stopped, hubStoppedText()));
}

void HubConnection::failPending(const HubException& error) {
  // The map is emptied before anyone is told, because a resumed caller may invoke again or delete
  // this hub; the loop works on its own copy.
  const auto pending = std::exchange(m_pending, {});
  for (const auto& p : pending) {
    p->deadline.cancel();
    p->completer.fail(std::make_exception_ptr(error));
  }
}

// The state is already disconnected when `closed` goes out, so a listener may call start() from
// it. The signal comes last because a listener may also delete the hub.
void HubConnection::completeClose(const QString& error) {
  dropTransport();
  failPending(HubException::closedWhileWaiting());
  m_connectionId.clear();
  setState(HubState::disconnected);
  Q_EMIT closed(error);
}

// True means that the frame was handed to the socket, not that it reached the hub.
bool HubConnection::writeFrame(const QByteArray& frame) {
  if (!m_transport || !m_transport->socket) return false;
  m_transport->socket->sendTextMessage(QString::fromUtf8(frame));
  // Each frame puts the next ping off, so pings go out only when nothing else was sent for the
  // whole interval.
  if (m_transport->handshakeDone) restartKeepAlive();
  return true;
}

// The ping goes through writeFrame(), which calls this again, and that is what keeps the pings
// coming on an idle link.
void HubConnection::restartKeepAlive() {
  if (!m_transport) return;
  const quint64 generation = m_transport->generation;
  m_transport->keepAlive = Clock::instance().startTimer(m_options.keepAliveInterval, false, this, [this, generation] {
    if (m_transport && m_transport->generation == generation && m_state == HubState::connected)
      writeFrame(HubProtocol::pingFrame());
  });
}

void HubConnection::restartServerTimeout() {
  if (!m_transport) return;
  const quint64 generation = m_transport->generation;
  m_transport->serverTimeout = Clock::instance().startTimer(m_options.serverTimeout, false, this, [this, generation] {
    // The timer may have been started by a transport that was replaced since, so it acts for its
    // own generation alone.
    if (!m_transport || m_transport->generation != generation || !m_transport->handshakeDone) return;
    transportLost(QStringLiteral("Server timeout elapsed without receiving a message from the server."), true);
  });
}

QCoro::Task<QJsonValue> HubConnection::invoke(QString method, QJsonArray arguments, std::optional<Millis> timeout) {
  if (m_state != HubState::connected) throw HubException::notConnected();
  const QString id = QString::number(m_nextInvocation++);
  const Millis limit = timeout.value_or(m_options.invokeTimeout);
  auto pending = std::make_shared<Pending>();
  auto completer = pending->completer;
  // Entered before the frame is written, so that the answer finds its entry however soon it comes.
  m_pending.insert(id, pending);
  QPointer<HubConnection> self(this);
  pending->deadline = Clock::instance().startTimer(limit, false, this, [self, id, method, limit] {
    if (!self) return;
    // Taking the entry out makes this and an answer exclude each other: whichever comes first
    // finds it, the other finds nothing.
    const auto p = self->m_pending.take(id);
    if (!p) return;
    p->completer.fail(std::make_exception_ptr(HubException(
        HubException::Kind::timeout,
        QStringLiteral("Invocation of '%1' timed out after %2 ms").arg(method).arg(limit.count()))));
  });
  writeFrame(HubProtocol::frame(HubProtocol::invocationMessage(method, arguments, id)));
  const QJsonValue result = co_await completer.future();
  co_return result;
}

// Sends without an invocation id, so the hub gives no answer. The wait ends when the socket
// reports written bytes, when it disconnects or at the time limit, and success says nothing about
// what the hub did with the message.
QCoro::Task<> HubConnection::send(QString method, QJsonArray arguments, std::optional<Millis> timeout) {
  if (m_state != HubState::connected || !m_transport || !m_transport->socket) throw HubException::notConnected();
  QWebSocket* ws = m_transport->socket;
  const Millis limit = timeout.value_or(m_options.sendTimeout);
  Completer<std::optional<HubException>> written;
  auto onWritten = connect(ws, &QWebSocket::bytesWritten, this, [written]() mutable { written.complete(std::nullopt); });
  auto onGone = connect(ws, &QWebSocket::disconnected, this,
                        [written]() mutable { written.complete(HubException::closedWhileWaiting()); });
  ClockTimer deadline = Clock::instance().startTimer(limit, false, this, [written, method, limit]() mutable {
    written.complete(HubException(HubException::Kind::timeout,
                                  QStringLiteral("Sending '%1' timed out after %2 ms").arg(method).arg(limit.count())));
  });
  QPointer<HubConnection> self(this);
  writeFrame(HubProtocol::frame(HubProtocol::invocationMessage(method, arguments, std::nullopt)));
  const std::optional<HubException> failure = co_await written.future();
  deadline.cancel();
  // If the hub was destroyed during the wait, its connections went with it and there is nothing
  // left to undo.
  if (self) {
    disconnect(onWritten);
    disconnect(onGone);
  }
  if (failure) throw HubException(*failure);
}

// What it does depends on the state. Stopping an attempt that has not yet connected sets the state
// without a `closed` signal; stopping a reconnect or an open link emits `closed` with an empty
// error.
QCoro::Task<> HubConnection::stop() {
  QPointer<HubConnection> self(this);
  switch (m_state) {
    case HubState::disconnected:
      co_return;
    case HubState::connecting:
      // The waiting start() sees its life has moved and gives up.
      ++m_life;
      dropTransport();
      // Dropping the transport may have resumed start(), whose caller may have deleted this hub.
      if (self) setState(HubState::disconnected);
      co_return;
    case HubState::reconnecting:
      // The sleeping loop sees the changed number when it wakes and ends without a further signal.
      ++m_life;
      completeClose(QString());
      co_return;
    case HubState::disconnecting: {
      // A second stop() waits for the first instead of sending another close.
      if (m_stopped) {
        auto stopped = *m_stopped;
        co_await stopped.future();
      }
      co_return;
    }
    case HubState::connected:
      break;
  }
  ++m_life;
  setState(HubState::disconnecting);
  // Callers are released now, as answers are not waited for once the close is sent.
  failPending(HubException::closedWhileWaiting());
  Completer<bool> stopped;
  // The member shares its result with the local completer, so onSocketGone() and the destructor
  // can end the wait below.
  m_stopped = stopped;
  writeFrame(HubProtocol::frame(QJsonObject{{"type", HubProtocol::close}}));
  if (m_transport && m_transport->socket) m_transport->socket->close();
  // A hub that never answers the close is cut after a while.
  ClockTimer limit = Clock::instance().startTimer(Millis(5000), false, this, [stopped]() mutable { stopped.complete(true); });
  co_await stopped.future();
  limit.cancel();
  if (!self || m_destroying) co_return;
  m_stopped.reset();
  // Skipped when something else has already moved the state on, so the close is not reported
  // twice.
  if (m_state == HubState::disconnecting) completeClose(QString());
}
