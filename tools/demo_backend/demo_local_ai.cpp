/*
 * Serves two sides of a tool conversation. The "/mcp" route on the fake backend answers JSON-RPC
 * calls and holds the plug's state in kitchenPlugOn, while a small HTTP server on the local port
 * plays the chat model. The two never call each other: the engine just asks for toggle_socket in
 * its answer, the client has to run that call against "/mcp" and then send the chat again with the
 * tool's result. Both sets of handlers capture this object, so it must outlive the requests they
 * serve.
 */
#include "demo_local_ai.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>

#include <cstdio>

namespace {

// The shape of an MCP tool result: a list of content parts, here a single text part.
QJsonObject demoMcpText(const QString& text) {
  return QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", text}}}}};
}

// Content-Length counts the bytes of the encoded body, and "Connection: close" tells the client to
// expect one answer per connection.
QByteArray demoHttp(int status, const QByteArray& body) {
  return "HTTP/1.1 " + QByteArray::number(status) + " OK\r\nContent-Type: application/json\r\nContent-Length: " +
         QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The engine's answer to one chat request.
QByteArray demoChatAnswer(const QJsonObject& request) {
  const QJsonArray messages = request.value("messages").toArray();
  // Set once a tool's result is among the messages. It ends the exchange: the first request gets a
  // tool call, the second, with the result in it, gets plain text instead of the same call again.
  bool toolAnswered = false;
  QString prompt;
  for (const QJsonValue& m : messages) {
    const QJsonObject o = m.toObject();
    if (o.value("role").toString() == u"tool") toolAnswered = true;
    // Each user message overwrites the one before, so the latest decides.
    if (o.value("role").toString() == u"user") prompt = o.value("content").toString().toLower();
  }
  QJsonObject message{{"role", "assistant"}};
  const bool wantsPlug = prompt.contains(u"plug") || prompt.contains(u"socket") || prompt.contains(u"lamp");
  const bool hasTools = !request.value("tools").toArray().isEmpty();
  if (wantsPlug && hasTools && !toolAnswered) {
    // "turn on the lamp" contains " on" and gives true; "turn the lamp off" does not and gives
    // false.
    const bool on = prompt.contains(u" on");
    message.insert("content", "");
    // In the chat completions format "arguments" is a string holding JSON, not a nested object,
    // hence the separate compact serialisation.
    message.insert("tool_calls", QJsonArray{QJsonObject{
                                     {"id", "call-1"},
                                     {"type", "function"},
                                     {"function", QJsonObject{{"name", "toggle_socket"},
                                                              {"arguments", QString::fromUtf8(QJsonDocument(QJsonObject{
                                                                  {"socketId", "kitchen-plug"}, {"on", on}}).toJson(QJsonDocument::Compact))}}}}});
  } else if (toolAnswered) {
    message.insert("content", "Done — the kitchen plug is switched.");
  } else {
    message.insert("content", "Hello! This answer came from the demo engine on your own computer.");
  }
  const QJsonObject body{{"choices", QJsonArray{QJsonObject{{"index", 0}, {"message", message}, {"finish_reason", "stop"}}}},
                         {"usage", QJsonObject{{"prompt_tokens", 42}, {"completion_tokens", 9}}}};
  return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

}  // namespace

DemoLocalAi::DemoLocalAi(FakeBackend& backend) {
  backend.on("POST", "/mcp", [this](const RecordedRequest& r) {
    const QJsonObject rpc = r.json();
    // A JSON-RPC message without an id is a notification and gets no response object, just a
    // status that it was accepted.
    if (!rpc.contains("id")) return FakeReply::raw(202);
    const QString method = rpc.value("method").toString();
    QJsonObject result;
    if (method == u"initialize") {
      result = {{"protocolVersion", "2025-03-26"}, {"capabilities", QJsonObject{{"tools", QJsonObject{}}}},
                {"serverInfo", QJsonObject{{"name", "halvix-demo-mcp"}, {"version", "1"}}}};
    } else if (method == u"tools/list") {
      result = {{"tools", QJsonArray{
                              QJsonObject{{"name", "list_my_devices"},
                                          {"description", "Lists the user's devices and their sockets."},
                                          {"annotations", QJsonObject{{"readOnlyHint", true}}}},
                              QJsonObject{{"name", "toggle_socket"},
                                          {"description", "Switches one socket on or off."},
                                          {"inputSchema", QJsonObject{{"type", "object"},
                                                                      {"properties", QJsonObject{{"socketId", QJsonObject{{"type", "string"}}},
                                                                                                 {"on", QJsonObject{{"type", "boolean"}}}}}}}}}}};
    } else if (method == u"tools/call") {
      const QJsonObject params = rpc.value("params").toObject();
      const QString tool = params.value("name").toString();
      if (tool == u"list_my_devices") {
        result = demoMcpText(QStringLiteral("Kitchen plug (%1), Living room lamp (off)").arg(kitchenPlugOn ? "on" : "off"));
      } else if (tool == u"toggle_socket") {
        // A missing or non-boolean "on" reads as false and switches the plug off. The socketId is
        // not looked at, so any id switches this one plug.
        kitchenPlugOn = params.value("arguments").toObject().value("on").toBool();
        std::printf("demo mcp: kitchen plug %s\n", kitchenPlugOn ? "on" : "off");
        std::fflush(stdout);
        result = demoMcpText(QStringLiteral("Kitchen plug is now %1.").arg(kitchenPlugOn ? "on" : "off"));
      } else {
        result = demoMcpText(QStringLiteral("no such tool"));
        result.insert("isError", true);
      }
    }
    // The id goes back unchanged, whether number or string, since the client matches answers to
    // calls by it. A method not handled above gets an empty result.
    return FakeReply::json(QJsonObject{{"jsonrpc", "2.0"}, {"id", rpc.value("id")}, {"result", result}});
  });
  backend.on("DELETE", "/mcp", FakeReply::raw(200));

  // When the port is taken the routes registered above stay in use; just the chat engine is left
  // out.
  if (!engine.listen(QHostAddress::LocalHost, 11434)) {
    std::printf("demo engine: port 11434 is taken, not started\n");
    std::fflush(stdout);
    return;
  }
  QObject::connect(&engine, &QTcpServer::newConnection, &engine, [this] {
    while (QTcpSocket* socket = engine.nextPendingConnection()) {
      // One buffer per connection, shared with its handler, because a request may arrive over
      // several readyRead signals.
      auto buffer = std::make_shared<QByteArray>();
      QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer] {
        *buffer += socket->readAll();
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0) return;
        const QByteArray head = buffer->left(end);
        // Stays 0 for a request without the header, such as a GET, which is then answered as soon
        // as its head is complete.
        qsizetype length = 0;
        // Splitting at '\n' leaves a '\r' on each line, which trimmed() removes; 15 is the length
        // of "content-length:".
        for (const QByteArray& line : head.split('\n'))
          if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
        // With a head of 100 bytes and a body of 50, the answer waits until 154 bytes are there,
        // the 4 being the blank line's separator.
        if (buffer->size() < end + 4 + length) return;
        const QByteArray body = buffer->mid(end + 4, length);
        // "GET /api/tags HTTP/1.1" splits into three parts with the path second; value(1) yields
        // an empty path for a malformed line, which falls through to the 404.
        const QList<QByteArray> first = head.left(head.indexOf('\r')).split(' ');
        const QByteArray path = first.value(1);
        if (path == "/api/tags")
          socket->write(demoHttp(200, R"({"models":[{"name":"qwen2.5:1.5b"}]})"));
        else if (path == "/v1/chat/completions")
          socket->write(demoHttp(200, demoChatAnswer(QJsonDocument::fromJson(body).object())));
        else
          socket->write(demoHttp(404, "{}"));
        // Qt sends the bytes still waiting before it closes, and the disconnected signal then
        // deletes the socket.
        socket->disconnectFromHost();
      });
    }
  });
  std::printf("demo engine: listening on 127.0.0.1:11434\n");
  std::fflush(stdout);
}

void DemoLocalAi::addSettings(QJsonObject& settings, const FakeBackend& backend) const {
  settings.insert("mcpServerUrl", backend.baseUrl().toString());
}

// On the heap because the handlers hold the object's address, which must not change.
std::unique_ptr<DemoLocalAi> addDemoLocalAi(FakeBackend& backend) { return std::make_unique<DemoLocalAi>(backend); }
