/*
 * Acts as an MCP server speaking JSON-RPC over HTTP on a local port. onReadable cuts complete
 * requests out of a buffer kept for each socket, logs them in m_calls and hands them to answer.
 * That method builds the normal reply, then lets a fault queued for the method override parts of
 * it or suppress it. Connections are left open, so a client can send further requests on the same
 * socket.
 */
#include "support/fake_mcp_server.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

// A body that is not a JSON object gives an empty object rather than a failure.
QJsonObject McpCall::json() const { return QJsonDocument::fromJson(body).object(); }

FakeMcpServer::FakeMcpServer(QObject* parent) : QObject(parent), m_server(std::make_unique<QTcpServer>()) {
  // Port 0 lets the system pick a free port, so servers in parallel tests do not collide; url() is
  // built from the port it picked.
  m_server->listen(QHostAddress::LocalHost, 0);
  m_port = m_server->serverPort();
  connect(m_server.get(), &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
      socket->setParent(this);
      connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
      connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        m_buffers.remove(socket);
        socket->deleteLater();
      });
    }
  });
}

FakeMcpServer::~FakeMcpServer() = default;

QUrl FakeMcpServer::url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/mcp").arg(m_port)); }

void FakeMcpServer::onTool(const QString& name, std::function<QJsonObject(const QJsonObject&)> result) {
  m_toolAnswers.insert(name, std::move(result));
}

QList<McpCall> FakeMcpServer::callsOf(const QString& method) const {
  QList<McpCall> out;
  // A DELETE request is matched by its verb, with "DELETE" standing in for a method name. answer
  // uses the same name to look up faults.
  for (const McpCall& c : m_calls)
    if ((method == u"DELETE" && c.verb == "DELETE") || (c.verb == "POST" && c.method() == method)) out.append(c);
  return out;
}

bool FakeMcpServer::waitForCalls(const QString& method, int count, int timeoutMs) {
  // Counts calls since the start, not since this wait began, so earlier ones can satisfy it at
  // once.
  return QTest::qWaitFor([&] { return callsOf(method).size() >= count; }, timeoutMs);
}

QJsonObject FakeMcpServer::textResult(const QString& text, bool isError) {
  QJsonObject r{{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", text}}}}};
  // A failed tool is still a successful JSON-RPC response; the flag inside the result marks the
  // failure.
  if (isError) r.insert("isError", true);
  return r;
}

void FakeMcpServer::onReadable(QTcpSocket* socket) {
  QByteArray& buffer = m_buffers[socket];
  buffer += socket->readAll();
  // One read may bring several requests or part of one, so the loop runs until what is left is
  // incomplete.
  for (;;) {
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) return;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    McpCall call;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    call.verb = first.value(0);
    call.path = QString::fromUtf8(first.value(1));
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon < 0) continue;
      const QByteArray name = lines[i].left(colon).trimmed().toLower();
      const QByteArray value = lines[i].mid(colon + 1).trimmed();
      call.headers.insert(name, value);
      if (name == "content-length") length = value.toLongLong();
    }
    // Nothing is removed while the body is short, so the head is parsed again when more data
    // arrives. With headEnd at 100 and a length of 20, 124 bytes are needed.
    if (buffer.size() < headEnd + 4 + length) return;
    call.body = buffer.mid(headEnd + 4, length);
    // Only this request's bytes go; the rest is the start of the next one.
    buffer.remove(0, headEnd + 4 + length);
    m_calls.append(call);
    answer(socket, call);
  }
}

void FakeMcpServer::answer(QTcpSocket* socket, const McpCall& call) {
  const QJsonObject request = call.json();
  const QString method = call.verb == "DELETE" ? QStringLiteral("DELETE") : request.value(u"method").toString();
  std::optional<McpFault> fault;
  // Each fault serves one call and they are used in the order queued. Once the list is empty, the
  // method gets normal answers again.
  if (auto it = m_faults.find(method); it != m_faults.end() && !it->isEmpty()) fault = it->takeFirst();
  // The call is already in m_calls and the fault is spent; the socket stays open without a reply.
  if (fault && fault->never) return;

  int status = 200;
  QByteArray contentType = "application/json";
  QByteArray body;
  QList<QPair<QByteArray, QByteArray>> headers;
  if (call.verb == "DELETE") {
    body = "";
  } else if (!request.contains(u"id")) {
    // A message without an id is a notification, which is accepted with 202 and no body.
    status = 202;
  } else {
    QJsonObject result;
    if (method == u"initialize") {
      result = {{"protocolVersion", "2025-03-26"},
                {"capabilities", QJsonObject{{"tools", QJsonObject{}}}},
                {"serverInfo", QJsonObject{{"name", "fake-mcp"}, {"version", "1"}}}};
      headers.append({"Mcp-Session-Id", m_sessionId});
    } else if (method == u"tools/list") {
      result = {{"tools", m_tools}};
    } else if (method == u"tools/call") {
      const QJsonObject params = request.value(u"params").toObject();
      const QString name = params.value(u"name").toString();
      auto handler = m_toolAnswers.find(name);
      // A tool without a scripted answer returns the text "ok". A method not handled above gets an
      // empty result, not an error.
      result = handler != m_toolAnswers.end() ? (*handler)(params.value(u"arguments").toObject())
                                              : textResult(QStringLiteral("ok"));
    }
    const QJsonObject message{{"jsonrpc", "2.0"}, {"id", request.value(u"id")}, {"result", result}};
    const QByteArray json = QJsonDocument(message).toJson(QJsonDocument::Compact);
    if (m_sse) {
      contentType = "text/event-stream";
      // A progress notification comes before the response, so a client that takes the first event
      // as its answer fails here.
      body = "event: message\ndata: {\"jsonrpc\":\"2.0\",\"method\":\"notifications/progress\"}\n\n"
             "event: message\ndata: " + json + "\n\n";
    } else {
      body = json;
    }
  }
  // Applied after the normal answer is built, so a scripted tool handler has already run. Fields
  // left unset keep their normal values, and headers are added to the existing ones.
  if (fault) {
    if (fault->status) status = *fault->status;
    if (fault->contentType) contentType = *fault->contentType;
    if (fault->body) body = *fault->body;
    headers += fault->headers;
  }
  // The length is taken from the final body, so it also fits one supplied by a fault.
  QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + contentType +
                   "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
  for (const auto& [name, value] : headers) out += name + ": " + value + "\r\n";
  out += "\r\n" + body;
  socket->write(out);
}
