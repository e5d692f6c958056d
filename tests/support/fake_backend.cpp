#include "support/fake_backend.h"

#include "support/test_ca.h"

#include "core/config/build_settings.h"
#include "core/runtime/async.h"

#include <algorithm>
#include <QAbstractHttpServer>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QSslSocket>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QtTest/QTest>

#include <stdexcept>
#include <utility>

namespace {
QString backendMethodName(QHttpServerRequest::Method m) {
  switch (m) {
    case QHttpServerRequest::Method::Get: return QStringLiteral("GET");
    case QHttpServerRequest::Method::Put: return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Delete: return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Post: return QStringLiteral("POST");
    case QHttpServerRequest::Method::Head: return QStringLiteral("HEAD");
    case QHttpServerRequest::Method::Options: return QStringLiteral("OPTIONS");
    case QHttpServerRequest::Method::Patch: return QStringLiteral("PATCH");
    case QHttpServerRequest::Method::Connect: return QStringLiteral("CONNECT");
    case QHttpServerRequest::Method::Trace: return QStringLiteral("TRACE");
    default: return QStringLiteral("UNKNOWN");
  }
}

bool backendPathMatches(const QString& pattern, const QString& path) {
  if (pattern.endsWith(u'*')) return path.startsWith(QStringView(pattern).chopped(1));
  return pattern == path;
}
}  // namespace

// --- RecordedRequest / FakeReply ---------------------------------------------

QByteArray RecordedRequest::header(const QByteArray& name) const {
  for (const auto& h : headers)
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
  return {};
}

bool RecordedRequest::hasHeader(const QByteArray& name) const {
  for (const auto& h : headers)
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

QJsonObject RecordedRequest::json() const {
  const auto doc = QJsonDocument::fromJson(body);
  return doc.isObject() ? doc.object() : QJsonObject{};
}

FakeReply FakeReply::json(const QJsonValue& body, int status) {
  const QJsonDocument doc = body.isArray() ? QJsonDocument(body.toArray()) : QJsonDocument(body.toObject());
  return json(doc.toJson(QJsonDocument::Compact), status);
}

FakeReply FakeReply::json(const QByteArray& body, int status) { return raw(status, body, "application/json"); }

FakeReply FakeReply::raw(int status, QByteArray body, QByteArray contentType) {
  FakeReply r;
  r.status = status;
  r.body = std::move(body);
  if (!contentType.isEmpty()) r.headers.append({"Content-Type", std::move(contentType)});
  return r;
}

FakeReply FakeReply::never() {
  FakeReply r;
  r.noAnswer = true;
  return r;
}

FakeReply FakeReply::deferred(std::function<QCoro::Task<FakeReply>()> make) {
  FakeReply r;
  r.later = std::move(make);
  return r;
}

FakeReply FakeReply::stream(int status, QByteArray contentType, QList<FakePiece> pieces, FakeStreamEnd end) {
  FakeReply r = raw(status, {}, std::move(contentType));
  r.streamed = true;
  r.pieces = std::move(pieces);
  r.streamEnd = end;
  return r;
}

FakeReply FakeReply::withHeader(const QByteArray& name, const QByteArray& value) const {
  FakeReply r = *this;
  r.headers.append({name, value});
  return r;
}

FakeReply FakeReply::after(Millis d) const {
  FakeReply r = *this;
  r.delay = d;
  return r;
}

FakeReply FakeReply::thenChunk(QByteArray bytes, Millis pause) const {
  FakeReply r = *this;
  r.chunks.append(FakeChunk{std::move(bytes), pause});
  return r;
}

FakeReply FakeReply::generatedBody(FakeGenerated body) {
  FakeReply r;
  r.status = 200;
  r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/octet-stream")));
  r.generated = body;
  return r;
}

QByteArray FakeBackend::generatedBytes(qint64 offset, qint64 length) {
  QByteArray out(length, Qt::Uninitialized);
  char* data = out.data();
  for (qint64 i = 0; i < length; ++i) {
    const quint64 at = static_cast<quint64>(offset + i);
    data[i] = static_cast<char>(((at * 2654435761u) >> 11) ^ (at >> 16));
  }
  return out;
}

FakeReply FakeReply::withoutContentLength() const {
  FakeReply r = *this;
  r.withoutLength = true;
  return r;
}

// --- FakeBackend -------------------------------------------------------------

class FakeBackend::Server final : public QAbstractHttpServer {
public:
  std::function<void(const QHttpServerRequest&, QTcpSocket*)> onRequest;
  bool writesAtOnce = false;
  static QHttpServerResponder responderFor(const QHttpServerRequest& request, QTcpSocket* socket) {
    return makeResponder(request, socket);
  }

protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
    if (writesAtOnce) socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Qt asks about websocket upgrades here too: it hands the socket over only
    // when this says yes and nothing was written to it.
    if (request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0) return true;
    onRequest(request, socket);
    return true;
  }
  void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}
};

struct FakeBackend::Pending {
  std::unique_ptr<QHttpServerResponder> responder;
  QPointer<QTcpSocket> socket;
  FakeReply reply;
  ClockTimer timer;
  int nextChunk = 0;
  qint64 generatedSent = 0;
  QMetaObject::Connection pump;
};

struct FakeBackend::Streaming {
  std::unique_ptr<QHttpServerResponder> responder;
  QPointer<QTcpSocket> socket;
  FakeReply reply;
  qsizetype next = 0;
  ClockTimer timer;
  QMetaObject::Connection closed;
};

FakeBackend::FakeBackend(QObject* parent) : QObject(parent), m_server(std::make_unique<Server>()) {
  const TestCa& ca = TestCa::instance();
  m_server->sslSetup(ca.serverCertificate(), ca.serverKey());
  m_server->onRequest = [this](const QHttpServerRequest& r, QTcpSocket* s) { handle(r, s); };
  connect(m_server.get(), &QAbstractHttpServer::newWebSocketConnection, this, &FakeBackend::acceptWebSockets);
  m_port = m_server->listen(QHostAddress::LocalHost, 0);
  if (m_port == 0) throw std::runtime_error("fake backend: cannot listen on 127.0.0.1");
}

FakeBackend::~FakeBackend() {
  // Unanswered requests die with their connections.
  for (auto& st : m_streams) QObject::disconnect(st.closed);
  for (auto& p : m_streaming) QObject::disconnect(p.pump);
  m_streams.clear();
  m_pending.clear();
  m_streaming.clear();
  m_server.reset();
}

void FakeBackend::sendWritesAtOnce() { m_server->writesAtOnce = true; }

QUrl FakeBackend::baseUrl() const { return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(m_port)); }

QUrl FakeBackend::url(const QString& pathAndQuery) const {
  return QUrl(baseUrl().toString() + pathAndQuery, QUrl::StrictMode);
}

QUrl FakeBackend::wsUrl(const QString& pathAndQuery) const {
  return QUrl(QStringLiteral("wss://127.0.0.1:%1").arg(m_port) + pathAndQuery, QUrl::StrictMode);
}

void FakeBackend::on(const QString& method, const QString& path, Handler handler) {
  const QString m = method.toUpper();
  m_routes.removeIf([&](const Route& r) { return r.method == m && r.path == path; });
  m_routes.append(Route{m, path, std::move(handler)});
}

void FakeBackend::on(const QString& method, const QString& path, FakeReply reply) {
  on(method, path, [reply](const RecordedRequest&) { return reply; });
}

void FakeBackend::enqueue(const QString& method, const QString& path, FakeReply reply) {
  m_queue.push_back(Queued{method.toUpper(), path, std::move(reply)});
}

void FakeBackend::onWebSocket(const QString& path, WebSocketHandler handler) {
  m_wsRoutes.removeIf([&](const auto& r) { return r.first == path; });
  m_wsRoutes.append({path, std::move(handler)});
}

QList<RecordedRequest> FakeBackend::requestsTo(const QString& path) const {
  QList<RecordedRequest> out;
  for (const auto& r : m_log)
    if (r.path == path) out.append(r);
  return out;
}

std::optional<RecordedRequest> FakeBackend::waitForRequest(const QString& path, Millis timeout, int count) {
  (void)QTest::qWaitFor([&] { return requestsTo(path).size() >= count; }, static_cast<int>(timeout.count()));
  const auto matching = requestsTo(path);
  if (matching.size() < count) return std::nullopt;
  return matching.last();
}

FakeReply FakeBackend::replyFor(const RecordedRequest& request) {
  if (m_filter) {
    if (std::optional<FakeReply> filtered = m_filter(request)) return std::move(*filtered);
  }
  for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
    if (it->method == request.method && backendPathMatches(it->path, request.path)) {
      FakeReply reply = std::move(it->reply);
      m_queue.erase(it);
      return reply;
    }
  }
  // The most recently added matching route wins, so a test can narrow a
  // prefix route with an exact one.
  for (auto it = m_routes.crbegin(); it != m_routes.crend(); ++it) {
    if (it->method == request.method && backendPathMatches(it->path, request.path)) return it->handler(request);
  }
  return FakeReply::json(QJsonObject{{"error", "no route"}, {"method", request.method}, {"path", request.path}}, 404);
}

void FakeBackend::handle(const QHttpServerRequest& request, QTcpSocket* socket) {
  RecordedRequest rec;
  rec.method = backendMethodName(request.method());
  rec.path = request.url().path(QUrl::FullyEncoded);
  rec.query = request.query();
  rec.headers = request.headers();
  rec.body = request.body();
  rec.time = Clock::instance().nowUtc();
  rec.monotonicMs = Clock::instance().monotonicMs();
  if (socket) rec.clientPort = socket->peerPort();
  m_log.append(rec);

  FakeReply reply;
  try {
    reply = replyFor(rec);
  } catch (const std::exception& e) {
    reply = FakeReply::json(QJsonObject{{"error", QString::fromUtf8(e.what())}}, 500);
  }

  m_pending.push_back(Pending{std::make_unique<QHttpServerResponder>(Server::responderFor(request, socket)),
                              QPointer<QTcpSocket>(socket), std::move(reply), {}});
  auto it = std::prev(m_pending.end());
  if (it->reply.later) {
    fireAndForget(answerLater(it, std::exchange(it->reply.later, {})), QStringLiteral("fake_backend.later"));
  } else if (it->reply.noAnswer) {
    // kept until the backend goes away
  } else if (it->reply.delay.count() > 0) {
    it->timer = Clock::instance().startTimer(it->reply.delay, false, this, [this, it] { send(it); });
  } else {
    send(it);
  }
  Q_EMIT requestReceived(rec.path);
}

QCoro::Task<> FakeBackend::answerLater(std::list<Pending>::iterator it, std::function<QCoro::Task<FakeReply>()> make) {
  QPointer<FakeBackend> self(this);
  FakeReply reply;
  try {
    reply = co_await make();
  } catch (const std::exception& e) {
    reply = FakeReply::json(QJsonObject{{"error", QString::fromUtf8(e.what())}}, 500);
  }
  if (!self) co_return;
  it->reply = std::move(reply);
  if (!it->reply.noAnswer) send(it);
}

void FakeBackend::send(std::list<Pending>::iterator it) {
  Pending p = std::move(*it);
  m_pending.erase(it);
  // The client may have hung up while the answer was held back.
  if (!p.socket || !p.socket->isOpen()) return;
  if (p.reply.streamed) {
    startStream(std::move(p));
    return;
  }
  if (p.reply.generated) {
    startGenerated(std::move(p));
    return;
  }
  if (p.reply.chunks.isEmpty() && !p.reply.withoutLength) {
    QHttpServerResponder& out = *p.responder;
    out.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(p.reply.status));
    bool lengthGiven = false;
    for (const auto& h : p.reply.headers) {
      out.writeHeader(h.first, h.second);
      lengthGiven = lengthGiven || h.first.compare("Content-Length", Qt::CaseInsensitive) == 0;
    }
    // A reply that states its own length (the answer to a HEAD) keeps it.
    if (!lengthGiven) out.writeHeader("Content-Length", QByteArray::number(p.reply.body.size()));
    out.writeBody(p.reply.body);
    return;
  }
  // A streamed answer is written to the socket as it goes, piece by piece.
  qsizetype length = p.reply.body.size();
  for (const auto& chunk : p.reply.chunks) length += chunk.bytes.size();
  QByteArray head = "HTTP/1.1 " + QByteArray::number(p.reply.status) + " Streamed\r\n";
  for (const auto& h : p.reply.headers) head += h.first + ": " + h.second + "\r\n";
  head += p.reply.withoutLength ? QByteArray("Connection: close\r\n")
                                : "Content-Length: " + QByteArray::number(length) + "\r\n";
  p.socket->write(head + "\r\n" + p.reply.body);
  p.socket->flush();
  m_streaming.push_back(std::move(p));
  sendChunk(std::prev(m_streaming.end()));
}

void FakeBackend::sendChunk(std::list<Pending>::iterator it) {
  if (!it->socket || !it->socket->isOpen()) {
    m_streaming.erase(it);
    return;
  }
  if (it->nextChunk >= it->reply.chunks.size()) {
    if (it->reply.withoutLength) it->socket->disconnectFromHost();
    m_streaming.erase(it);
    return;
  }
  const FakeChunk& chunk = it->reply.chunks.at(it->nextChunk);
  const auto write = [this, it] {
    if (it->socket && it->socket->isOpen()) {
      it->socket->write(it->reply.chunks.at(it->nextChunk).bytes);
      it->socket->flush();
    }
    ++it->nextChunk;
    sendChunk(it);
  };
  if (chunk.pause.count() > 0)
    it->timer = Clock::instance().startTimer(chunk.pause, false, this, write);
  else
    write();
}

void FakeBackend::startGenerated(Pending p) {
  const FakeGenerated& g = *p.reply.generated;
  QByteArray head = "HTTP/1.1 " + QByteArray::number(p.reply.status) + " Generated\r\n";
  for (const auto& h : p.reply.headers) head += h.first + ": " + h.second + "\r\n";
  head += g.statesLength ? "Content-Length: " + QByteArray::number(g.size) + "\r\n" : QByteArray("Connection: close\r\n");
  p.socket->write(head + "\r\n");
  m_streaming.push_back(std::move(p));
  auto it = std::prev(m_streaming.end());
  // Over TLS the plain text is taken at once; what waits is the encrypted part.
  if (auto* tls = qobject_cast<QSslSocket*>(it->socket.data()))
    it->pump = connect(tls, &QSslSocket::encryptedBytesWritten, this, [this, it] { pumpGenerated(it); });
  else
    it->pump = connect(it->socket.data(), &QIODevice::bytesWritten, this, [this, it] { pumpGenerated(it); });
  pumpGenerated(it);
}

void FakeBackend::pumpGenerated(std::list<Pending>::iterator it) {
  constexpr qint64 kPiece = 64 * 1024;
  constexpr qint64 kAhead = 512 * 1024;
  const FakeGenerated& g = *it->reply.generated;
  const qint64 end = g.cutAfter ? std::min(*g.cutAfter, g.size) : g.size;
  if (!it->socket || !it->socket->isOpen()) {
    QObject::disconnect(it->pump);
    m_streaming.erase(it);
    return;
  }
  auto* tls = qobject_cast<QSslSocket*>(it->socket.data());
  const auto waiting = [&] { return it->socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0); };
  while (it->generatedSent < end && waiting() < kAhead) {
    const qint64 n = std::min(kPiece, end - it->generatedSent);
    it->socket->write(generatedBytes(it->generatedSent, n));
    it->generatedSent += n;
    ++m_piecesSent;
  }
  if (it->generatedSent < end || waiting() > 0) return;
  QObject::disconnect(it->pump);
  const QPointer<QTcpSocket> socket = it->socket;
  const bool close = g.cutAfter || !g.statesLength;
  m_streaming.erase(it);
  if (close && socket) socket->disconnectFromHost();
}

void FakeBackend::startStream(Pending p) {
  m_streams.push_back(Streaming{std::move(p.responder), p.socket, std::move(p.reply), 0, {}, {}});
  auto it = std::prev(m_streams.end());
  QHttpServerResponder& out = *it->responder;
  out.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(it->reply.status));
  for (const auto& h : it->reply.headers) out.writeHeader(h.first, h.second);
  out.writeHeader("Transfer-Encoding", "chunked");
  out.writeHeader("Cache-Control", "no-cache");
  it->closed = connect(it->socket.data(), &QAbstractSocket::disconnected, this, [this, it] { endStream(it, true); });
  // An empty write ends the header block now, before the first piece.
  out.writeBody(QByteArray());
  sendNextPiece(it);
}

void FakeBackend::sendNextPiece(std::list<Streaming>::iterator it) {
  if (it->next >= it->reply.pieces.size()) {
    switch (it->reply.streamEnd) {
      case FakeStreamEnd::finish:
        if (it->socket) it->socket->write("0\r\n\r\n");
        endStream(it, false);
        return;
      case FakeStreamEnd::cut: {
        const QPointer<QTcpSocket> socket = it->socket;
        endStream(it, false);
        if (socket) {
          socket->flush();
          socket->disconnectFromHost();
        }
        return;
      }
      case FakeStreamEnd::stall:
        return;  // open and silent until the client goes
    }
  }
  const FakePiece& piece = it->reply.pieces[it->next];
  const auto write = [this, it] {
    const FakePiece& p = it->reply.pieces[it->next];
    ++it->next;
    if (!it->socket || !it->socket->isOpen()) return;
    if (!p.bytes.isEmpty()) {
      it->socket->write(QByteArray::number(p.bytes.size(), 16) + "\r\n" + p.bytes + "\r\n");
      ++m_piecesSent;
    }
    sendNextPiece(it);
  };
  if (piece.pause.count() > 0) it->timer = Clock::instance().startTimer(piece.pause, false, this, write);
  else write();
}

void FakeBackend::endStream(std::list<Streaming>::iterator it, bool byClient) {
  QObject::disconnect(it->closed);
  if (byClient) ++m_streamsClosedByClient;
  // The responder and socket go with the server; a later timer finds nothing.
  it->timer.cancel();
  m_streams.erase(it);
}

void FakeBackend::acceptWebSockets() {
  while (m_server->hasPendingWebSocketConnections()) {
    std::unique_ptr<QWebSocket> ws = m_server->nextPendingWebSocketConnection();
    if (!ws) continue;
    RecordedRequest rec;
    rec.method = QStringLiteral("GET");
    rec.path = ws->requestUrl().path(QUrl::FullyEncoded);
    rec.query = QUrlQuery(ws->requestUrl());
    const QNetworkRequest upgrade = ws->request();
    for (const auto& name : upgrade.rawHeaderList()) rec.headers.append({name, upgrade.rawHeader(name)});
    rec.time = Clock::instance().nowUtc();
    rec.monotonicMs = Clock::instance().monotonicMs();
    m_log.append(rec);

    WebSocketHandler handler;
    for (const auto& r : m_wsRoutes)
      if (backendPathMatches(r.first, rec.path)) handler = r.second;
    QWebSocket* socket = ws.release();
    socket->setParent(this);
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    if (handler) {
      handler(socket, rec);
    } else {
      socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("no such hub"));
    }
    Q_EMIT requestReceived(rec.path);
  }
}

// --- ScopedBackendSettings ---------------------------------------------------

ScopedBackendSettings::ScopedBackendSettings(const FakeBackend& backend, const QJsonObject& extra) {
  if (!m_dir.isValid()) throw std::runtime_error("backend settings: no temporary folder");
  const QString base = backend.baseUrl().toString();
  const QString ws = backend.wsUrl({}).toString();
  m_values = QJsonObject{
      {"apiBaseUrl", base},
      {"webBaseUrl", base + "/web"},
      {"mqttUrl", ws + "/mqtt"},
      {"stagingApiBaseUrl", base + "/staging-api"},
      {"stagingWebBaseUrl", base + "/staging-web"},
      {"stagingMqttUrl", ws + "/staging-mqtt"},
      {"supportAiBaseUrl", base + "/support-ai"},
      {"mcpServerUrl", base + "/mcp"},
      {"languagePackBaseUrl", base + "/l10n"},
      {"githubWebBaseUrl", base + "/github"},
      {"socialLogoGoogle", base + "/brand/google.png"},
      {"socialLogoGitHub", base + "/brand/github.png"},
      {"socialLogoMicrosoft", base + "/brand/microsoft.png"},
      {"extraCaCertificates", TestCa::instance().caCertPath()},
      // No map tiles from outside the machine: a test names its own.
      {"mapTileUrlLight", ""},
      {"mapTileUrlDark", ""},
  };
  for (auto it = extra.begin(); it != extra.end(); ++it) m_values.insert(it.key(), it.value());

  m_path = m_dir.filePath("halvix.settings.json");
  QFile f(m_path);
  if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(m_values).toJson()) < 0)
    throw std::runtime_error("backend settings: cannot write the settings file");
  f.close();

  if (qEnvironmentVariableIsSet("HALVIX_SETTINGS")) m_previousEnv = qgetenv("HALVIX_SETTINGS");
  qputenv("HALVIX_SETTINGS", QFile::encodeName(m_path));
  m_previousOverrides = BuildSettings::instance().overrides();
  m_previousTls = QSslConfiguration::defaultConfiguration();

  // Read back what was written, so the file itself is what the client sees.
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("backend settings: cannot read the settings file");
  BuildSettings::instance().setOverrides(QJsonDocument::fromJson(f.readAll()).object());
  BuildSettings::instance().applyTrustedCertificates();
}

ScopedBackendSettings::~ScopedBackendSettings() {
  QSslConfiguration::setDefaultConfiguration(m_previousTls);
  BuildSettings::instance().setOverrides(m_previousOverrides);
  if (m_previousEnv)
    qputenv("HALVIX_SETTINGS", *m_previousEnv);
  else
    qunsetenv("HALVIX_SETTINGS");
}
