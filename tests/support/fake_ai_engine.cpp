/*
 * Runs a small HTTP server on localhost that answers like an Ollama or an OpenAI-style model
 * engine, depending on its flavour. Bytes gather per socket until a request is complete; it is
 * then recorded and answered from a route set by the test, else as a model pull or delete, else by
 * the built-in reply. Answers go out whole or line by line, and the connection closes afterwards
 * unless the reply says to stall or never answer. Everything runs on Qt's event loop, so a test
 * has to keep that loop turning while it waits.
 */
#include "support/fake_ai_engine.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <stdexcept>

// A body that is not a JSON object gives an empty object, so lookups fall back to their defaults.
QJsonObject EngineRequest::json() const { return QJsonDocument::fromJson(body).object(); }

EngineReply EngineReply::json(const QJsonObject& body, int status) {
  EngineReply r;
  r.status = status;
  r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
  return r;
}

EngineReply EngineReply::text(int status, QByteArray body) {
  EngineReply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

// Lines are given without line ends, since `writeLines` adds one to each. An empty entry therefore
// becomes the blank line that ends a server-sent event.
EngineReply EngineReply::stream(QList<QByteArray> lines, Millis pause) {
  EngineReply r;
  r.streamed = true;
  r.lines = std::move(lines);
  r.pause = pause;
  return r;
}

// Starts listening before it returns, and throws if it can't.
FakeAiEngine::FakeAiEngine(Flavour flavour, QObject* parent) : QObject(parent), m_flavour(flavour) {
  m_models = flavour == Flavour::ollama ? QStringList{"llama3.2:latest", "qwen2.5:7b"}
                                         : QStringList{"qwen2.5-7b-instruct", "phi-3-mini"};
  restart();
}

FakeAiEngine::~FakeAiEngine() = default;

// Ends listening only. Connections already accepted stay open and a running stream goes on.
void FakeAiEngine::stop() {
  if (m_server) m_server->close();
}

// Serves for the first start as well as for coming back after `stop`. The server and its signal
// connection are made once, and a call while listening does nothing. The port is saved after
// listening, so a later restart asks for the same one and clients can keep their address.
void FakeAiEngine::restart() {
  if (!m_server) {
    m_server = std::make_unique<QTcpServer>();
    connect(m_server.get(), &QTcpServer::newConnection, this, [this] {
      // One signal can stand for several waiting connections, so all of them are taken.
      while (QTcpSocket* s = m_server->nextPendingConnection()) {
        // A pending socket belongs to the server at first; this moves it to the engine.
        s->setParent(this);
        // Turns off the joining of small writes, so short stream lines leave at once.
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadable(s); });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  if (m_server->isListening()) return;
  if (!m_server->listen(QHostAddress::LocalHost, m_port)) throw std::runtime_error("fake engine: no port");
  m_port = m_server->serverPort();
}

// The path is matched exactly, without its query and whatever the method. Setting a path again
// replaces the earlier handler.
void FakeAiEngine::on(const QString& path, std::function<EngineReply(const EngineRequest&)> handler) {
  m_routes.insert(path, std::move(handler));
}

void FakeAiEngine::on(const QString& path, EngineReply reply) {
  m_routes.insert(path, [reply](const EngineRequest&) { return reply; });
}

QList<EngineRequest> FakeAiEngine::requestsTo(const QString& path) const {
  QList<EngineRequest> out;
  for (const EngineRequest& r : m_requests)
    if (r.path == path) out << r;
  return out;
}

// Processes events while waiting, which lets the engine serve on the same thread. `count` includes
// requests recorded before the call; the result is false if the time runs out first.
bool FakeAiEngine::waitForRequests(const QString& path, int count, Millis timeout) {
  return QTest::qWaitFor([&] { return requestsTo(path).size() >= count; }, static_cast<int>(timeout.count()));
}

QByteArray FakeAiEngine::pieceLine(const QString& content) {
  const QJsonObject chunk{{"choices", QJsonArray{QJsonObject{{"index", 0}, {"delta", QJsonObject{{"content", content}}}}}}};
  return "data: " + QJsonDocument(chunk).toJson(QJsonDocument::Compact);
}

// The usage chunk carries an empty "choices" list, so a reader must not expect a first choice in
// every chunk.
QByteArray FakeAiEngine::usageLine(int prompt, int completion) {
  const QJsonObject chunk{{"choices", QJsonArray{}},
                          {"usage", QJsonObject{{"prompt_tokens", prompt}, {"completion_tokens", completion},
                                                {"total_tokens", prompt + completion}}}};
  return "data: " + QJsonDocument(chunk).toJson(QJsonDocument::Compact);
}

QByteArray FakeAiEngine::oneShotBody(const QString& content, std::optional<std::pair<int, int>> usage) {
  QJsonObject body{{"id", "chatcmpl-1"},
                   {"choices", QJsonArray{QJsonObject{{"index", 0},
                                                       {"message", QJsonObject{{"role", "assistant"}, {"content", content}}},
                                                       {"finish_reason", "stop"}}}}};
  if (usage)
    body.insert("usage", QJsonObject{{"prompt_tokens", usage->first}, {"completion_tokens", usage->second},
                                     {"total_tokens", usage->first + usage->second}});
  return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// Picks by path alone. The model list path depends on the flavour, while "/v1/chat/completions"
// answers for both.
EngineReply FakeAiEngine::defaultReply(const EngineRequest& request) const {
  const bool ollama = m_flavour == Flavour::ollama;
  if (request.path == (ollama ? "/api/tags" : "/v1/models")) {
    QJsonArray list;
    for (const QString& m : m_models) list << (ollama ? QJsonObject{{"name", m}} : QJsonObject{{"id", m}});
    return EngineReply::json(ollama ? QJsonObject{{"models", list}} : QJsonObject{{"object", "list"}, {"data", list}});
  }
  if (ollama && request.path == "/api/ps") {
    QJsonArray list;
    for (const QString& m : m_loaded) list << QJsonObject{{"name", m}, {"model", m}};
    return EngineReply::json(QJsonObject{{"models", list}});
  }
  if (ollama && request.path == "/api/generate") {
    // Without a prompt a generate request only loads the model; with one it
    // is answered as Ollama answers a one-shot request.
    const QString prompt = request.json().value("prompt").toString();
    if (prompt.isEmpty()) return EngineReply::json(QJsonObject{{"done", true}});
    return EngineReply::json(QJsonObject{{"model", request.json().value("model")},
                                         {"response", m_answer},
                                         {"done", true},
                                         {"prompt_eval_count", 7},
                                         {"eval_count", int(m_answer.split(u' ').size())}});
  }
  if (request.path == "/v1/chat/completions") {
    if (request.json().value("stream").toBool()) {
      QList<QByteArray> lines;
      const QStringList words = m_answer.split(u' ');
      // Every word after the first keeps its leading space, so the pieces join to the exact
      // answer: "Hi there you" goes out as "Hi", " there", " you". The usage line then reports 7
      // prompt and 3 completion tokens, one per word.
      for (int i = 0; i < words.size(); ++i) lines << pieceLine(i ? u' ' + words[i] : words[i]) << QByteArray();
      lines << usageLine(7, words.size()) << QByteArray() << "data: [DONE]" << QByteArray();
      return EngineReply::stream(lines);
    }
    EngineReply r;
    // Without streaming the usage is a fixed 7 and 4, total 11, whatever the answer's length.
    r.body = oneShotBody(m_answer, std::pair<int, int>{7, 4});
    return r;
  }
  return EngineReply::text(404, "{\"error\":\"not found\"}");
}

// Gives the progress of a pull as one JSON object per line: the manifest, eleven steps from 0 to
// 10 tenths, then three closing lines, 15 in all. The digest comes from a hash of the model name,
// so each step of one pull names the same one.
QList<QByteArray> FakeAiEngine::pullLines(const QString& model) const {
  const auto line = [](const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); };
  const QString digest = QStringLiteral("sha256:") + QString::number(qHash(model), 16);
  QList<QByteArray> lines{line({{"status", "pulling manifest"}})};
  for (int tenth = 0; tenth <= 10; ++tenth)
    lines << line({{"status", "pulling " + digest.mid(7, 12)},
                   {"digest", digest},
                   {"total", static_cast<double>(m_pullBytes)},
                   {"completed", static_cast<double>(m_pullBytes / 10 * tenth)}});
  lines << line({{"status", "verifying sha256 digest"}}) << line({{"status", "writing manifest"}})
        << line({{"status", "success"}});
  return lines;
}

// An empty result means the request is no pull or delete, and the caller goes on to the built-in
// reply.
std::optional<EngineReply> FakeAiEngine::modelChange(const EngineRequest& request) {
  if (m_flavour != Flavour::ollama) return std::nullopt;
  const QString model = request.json().value("name").toString(request.json().value("model").toString());
  // `add` may run long after this method returns, at the end of a paced stream, so it holds the
  // engine weakly and does nothing once the engine is gone.
  const QPointer<FakeAiEngine> self(this);
  if (request.path == "/api/pull") {
    const auto add = [self, model] {
      if (self && !model.isEmpty() && !self->m_models.contains(model)) self->m_models << model;
    };
    // A pull streams unless the body says "stream": false, in which case the model is added at
    // once.
    if (!request.json().value("stream").toBool(true)) {
      add();
      return EngineReply::json(QJsonObject{{"status", "success"}});
    }
    EngineReply r = EngineReply::stream(pullLines(model), m_pullPace);
    // The model is listed only after the last progress line, so a model list fetched during the
    // pull doesn't show it yet. If the client's socket is deleted midway, it is never added.
    r.onEnd = add;
    return r;
  }
  if (request.path == "/api/delete") {
    if (!m_models.removeOne(model)) return EngineReply::text(404, "{\"error\":\"model not found\"}");
    return EngineReply::text(200, {});
  }
  return std::nullopt;
}

// A request may arrive in several reads, so each call adds to the socket's buffer and returns
// until headers and body are all there.
void FakeAiEngine::onReadable(QTcpSocket* socket) {
  QByteArray& buffer = m_buffers[socket];
  buffer += socket->readAll();
  const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
  if (headerEnd < 0) return;
  const QList<QByteArray> headerLines = buffer.left(headerEnd).split('\n');
  const QList<QByteArray> start = headerLines.value(0).trimmed().split(' ');
  qsizetype length = 0;
  for (const QByteArray& h : headerLines) {
    const qsizetype colon = h.indexOf(':');
    // Header names are compared in lower case. Without a Content-Length the body counts as empty.
    if (colon > 0 && h.left(colon).trimmed().toLower() == "content-length") length = h.mid(colon + 1).trimmed().toLongLong();
  }
  // The 4 is the blank line's "\r\n\r\n". With headers ending at byte 100 and a length of 20, this
  // waits for 124 bytes.
  if (buffer.size() < headerEnd + 4 + length) return;
  EngineRequest request;
  request.method = QString::fromLatin1(start.value(0));
  request.path = QString::fromLatin1(start.value(1)).section(u'?', 0, 0);
  request.body = buffer.mid(headerEnd + 4, length);
  // Ends the life of the `buffer` reference, so the body has to be copied out before. Bytes beyond
  // this request are dropped, as a connection carries one request.
  m_buffers.remove(socket);
  // Recorded before answering, so a request that never gets an answer still counts in
  // `waitForRequests`.
  m_requests << request;
  answer(socket, request);
}

void FakeAiEngine::answer(QTcpSocket* socket, const EngineRequest& request) {
  const auto route = m_routes.find(request.path);
  // Asked only when no route is set, because `modelChange` can alter the model list; a test's own
  // route for a pull or delete leaves the list alone.
  std::optional<EngineReply> change = route == m_routes.end() ? modelChange(request) : std::nullopt;
  const EngineReply reply = route != m_routes.end() ? route.value()(request) : change ? *change : defaultReply(request);
  // The socket stays open with nothing written, so the client is left waiting.
  if (reply.never) return;
  QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\n";
  if (reply.streamed) {
    // A stream has no Content-Length; the closing connection marks its end.
    head += "Content-Type: text/event-stream\r\nConnection: close\r\n\r\n";
    socket->write(head);
    writeLines(socket, reply.lines, reply.pause, reply.stallAtEnd, reply.onEnd);
    return;
  }
  head += "Content-Type: " + reply.contentType + "\r\nContent-Length: " + QByteArray::number(reply.body.size()) +
          "\r\nConnection: close\r\n\r\n";
  socket->write(head + reply.body);
  // Closing waits until the pending bytes are written, so the body is not cut off.
  socket->disconnectFromHost();
}

// Sends one line and calls itself with the rest until none is left. The pause comes before every
// line, the first included: three lines at 50 ms go out at 50, 100 and 150.
void FakeAiEngine::writeLines(QPointer<QTcpSocket> socket, QList<QByteArray> lines, Millis pause, bool stall,
                              std::function<void()> onEnd) {
  if (!socket) return;
  if (lines.isEmpty()) {
    // Runs before the connection closes, so a client that has seen the end finds the change
    // already made. A stalled stream runs it too, but stays open.
    if (onEnd) onEnd();
    if (!stall) socket->disconnectFromHost();
    return;
  }
  const QByteArray line = lines.takeFirst();
  // Captures by value because it may run after this call has returned. The socket can be deleted
  // during the pause, hence the second check inside.
  const auto send = [this, socket, line, lines, pause, stall, onEnd] {
    if (!socket) return;
    socket->write(line + "\n");
    socket->flush();
    writeLines(socket, lines, pause, stall, onEnd);
  };
  if (pause.count() <= 0) {
    send();
    return;
  }
  m_timers.push_back(Clock::instance().startTimer(pause, false, this, send));
}
