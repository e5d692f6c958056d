/*
 * Checks the on-device MCP client at two levels. The fixture tests send real requests to a fake
 * server, queue a fault for a named method where one is needed, run the client's coroutines to
 * their end, and then read the server's call log for bodies, headers and counts. The plain tests
 * at the end feed bytes and JSON straight to the static parsing and conversion functions, with no
 * server. Order matters in the fixture tests: a fault is queued before the call it should hit, and
 * request ids and session headers depend on what the same client sent earlier.
 */
#include "support/fake_mcp_server.h"
#include "support/test_world.h"

#include "core/local_ai/mcp/on_device_mcp_client.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

class McpClientTest : public TestWorld {
protected:
  FakeMcpServer server;

  // Each call builds a fresh client with its own ids, session and tool cache, so a test that needs
  // continuity must keep the returned pointer. The token given here is what shows up later as
  // "Bearer tok-1".
  std::unique_ptr<OnDeviceMcpClient> client(Millis timeout = Millis(20000)) {
    return std::make_unique<OnDeviceMcpClient>(server.url(), QStringLiteral("tok-1"), timeout);
  }
  // The error text a task ends in, or "" when it succeeded.
  template <typename T>
  static QString failureOf(QCoro::Task<T> task) {
    try {
      (void)runTask(std::move(task));
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what());
    }
    return {};
  }
};

TEST_F(McpClientTest, HandshakeListAndCallCarryIdsHeadersAndTheSession) {
  // Three entries go in and two tools come out: the bare number 3 is not an object and is skipped
  // without failing the list.
  server.setTools(QJsonArray{QJsonObject{{"name", "toggle_socket"}, {"description", "Switch"},
                                         {"inputSchema", QJsonObject{{"type", "object"}}}},
                             QJsonObject{{"name", "list_my_devices"}, {"annotations", QJsonObject{{"readOnlyHint", true}}}},
                             QJsonValue(3)});
  auto c = client();
  ASSERT_TRUE(runTask(c->initialize()).value_or(false));
  const QList<McpToolDef> tools = runTask(c->listTools()).value();
  ASSERT_EQ(tools.size(), 2);
  EXPECT_EQ(tools[0].name, "toggle_socket");
  // A missing hint stays unset instead of turning into false, so "not stated" and "not read-only"
  // remain distinct.
  EXPECT_FALSE(tools[0].readOnlyHint.has_value());
  EXPECT_EQ(tools[1].readOnlyHint, std::optional<bool>(true));
  EXPECT_TRUE(tools[1].parameters.isEmpty());
  (void)runTask(c->listTools());  // cached
  const McpToolResult r = runTask(c->callTool("toggle_socket", QJsonObject{{"socketId", "s1"}})).value();
  EXPECT_EQ(r.text, "ok");
  runTask(c->close());

  const QList<McpCall> calls = server.calls();
  // The five are initialize, the initialized notification, one tools/list, tools/call and DELETE.
  // The second listTools adds nothing to the log. ASSERT stops the test here, since the indexing
  // below needs these entries.
  ASSERT_EQ(calls.size(), 5);
  EXPECT_EQ(calls[0].body, R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"halvix-on-device","version":"1.0"}}})");
  // The session is only learned from the answer to initialize, so that first request cannot carry
  // it; the later ones do.
  EXPECT_FALSE(calls[0].headers.contains("mcp-session-id"));
  EXPECT_EQ(calls[0].headers.value("authorization"), "Bearer tok-1");
  EXPECT_EQ(calls[0].headers.value("accept"), "application/json, text/event-stream");
  // A notification has no id and does not use one up, which is why tools/list below gets 2.
  EXPECT_EQ(calls[1].body, R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  EXPECT_EQ(calls[1].headers.value("mcp-session-id"), "session-1");
  EXPECT_EQ(calls[2].body, R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})");
  // Id 3 also shows that the cached listing took no id.
  EXPECT_EQ(calls[3].json().value("id").toInt(), 3);
  EXPECT_EQ(calls[3].json().value("params").toObject().value("arguments").toObject().value("socketId"), "s1");
  EXPECT_EQ(calls[4].verb, "DELETE");
  EXPECT_EQ(calls[4].headers.value("mcp-session-id"), "session-1");
}

TEST_F(McpClientTest, FailuresOfEachKindAndTheSessionOfAFailedAnswerIsKept) {
  struct Case {
    const char* name;
    McpFault fault;
    // A substring is enough, but it must not be empty: a call that succeeds gives "", which
    // contains none of these texts and so fails the check.
    const char* expected;  // contained in the failure text
  };
  const std::vector<Case> cases = {
      {"401 with a session", McpFault{401, std::nullopt, QByteArray("{}"), {{"Mcp-Session-Id", "s-401"}}},
       "MCP HTTP 401 on tools/call"},
      {"json-rpc error", McpFault{200, std::nullopt, QByteArray(R"({"jsonrpc":"2.0","id":1,"error":{"code":-1,"message":"no such tool"}})"), {}},
       "MCP error on tools/call: no such tool"},
      {"error without message", McpFault{200, std::nullopt, QByteArray(R"({"id":1,"error":{"code":7}})"), {}},
       "MCP error on tools/call: {\"code\":7}"},
      {"not json", McpFault{200, std::nullopt, QByteArray("<html>"), {}}, "invalid JSON"},
      {"scalar body", McpFault{200, std::nullopt, QByteArray("42"), {}}, "no response message for tools/call"},
      {"stream without data", McpFault{200, QByteArray("text/event-stream"), QByteArray("event: x\n: c\n\n"), {}},
       "no response message for tools/call"},
      {"stream of a notification only",
       McpFault{200, QByteArray("text/event-stream"), QByteArray("data: {\"jsonrpc\":\"2.0\",\"method\":\"notifications/x\"}\n\n"), {}},
       "no response message for tools/call"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.faultNext(QStringLiteral("tools/call"), c.fault);
    // A new client per case keeps a session or id from one failure out of the next.
    auto mcp = client();
    const QString failure = failureOf(mcp->callTool("t", {}));
    EXPECT_TRUE(failure.contains(QString::fromUtf8(c.expected))) << failure.toStdString();
  }

  // The session of the 401 answer goes with the next request.
  server.clearLog();
  server.faultNext(QStringLiteral("tools/call"), McpFault{401, std::nullopt, QByteArray("{}"), {{"Mcp-Session-Id", "s-401"}}});
  auto mcp = client();
  (void)failureOf(mcp->callTool("t", {}));
  (void)runTask(mcp->callTool("t", {}));
  EXPECT_EQ(server.calls().last().headers.value("mcp-session-id"), "s-401");
  // The failed call used id 1, so the retry on the same client gets 2; ids are not reused after an
  // error.
  EXPECT_EQ(server.calls().last().json().value("id").toInt(), 2);
}

TEST_F(McpClientTest, InitializeNeverThrowsAndAResultThatIsAnArrayListsNothing) {
  server.faultNext(QStringLiteral("initialize"), McpFault{500, {}, {}, {}, false});
  auto c = client();
  // The fallback is true so that an empty result fails the check too, and only a real false
  // passes.
  EXPECT_FALSE(runTask(c->initialize()).value_or(true));
  server.faultNext(QStringLiteral("tools/list"), McpFault{200, {}, QByteArray(R"({"jsonrpc":"2.0","id":1,"result":[1]})"), {}});
  EXPECT_TRUE(runTask(c->listTools()).value().isEmpty());
  EXPECT_TRUE(runTask(c->listTools()).value().isEmpty());
  // An empty list is cached like a full one: the second listTools above was answered without a
  // request.
  EXPECT_EQ(server.callsOf("tools/list").size(), 1);
  // The failed handshake still named a session: closing ends it, once.
  runTask(c->close());
  runTask(c->close());
  EXPECT_EQ(server.callsOf("DELETE").size(), 1);
  // A client that never heard of a session sends nothing.
  OnDeviceMcpClient quiet(server.url(), QStringLiteral("t"));
  runTask(quiet.close());
  EXPECT_EQ(server.callsOf("DELETE").size(), 1);
}

TEST_F(McpClientTest, AStallPastTheLimitFailsAsATimeOut) {
  // The limit is measured on the test clock, which moves only by the advance calls below.
  auto c = client(Millis(200));
  server.faultNext(QStringLiteral("tools/call"), McpFault{.never = true});
  QString failure;
  bool done = false;
  // The lambda is a named local because its coroutine reaches the captures through the lambda
  // object, which has to outlive every suspension.
  auto run = [&]() -> QCoro::Task<> {
    try {
      const QJsonObject noArgs;
      (void)co_await c->callTool(QStringLiteral("t"), noArgs);
    } catch (const std::exception& e) {
      failure = QString::fromUtf8(e.what());
    }
    done = true;
  };
  auto task = run();
  // The request must have reached the server before the clock moves, or the time advanced might
  // not count against it.
  ASSERT_TRUE(server.waitForCalls(QStringLiteral("tools/call"), 1));
  // 150 of 200 ms: still pending. The short wait lets the event loop deliver a timeout that fired
  // too early. The next 100 ms bring the total to 250 and pass the limit.
  clock.advance(Millis(150));
  QTest::qWait(20);
  EXPECT_FALSE(done);
  clock.advance(Millis(100));
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 2000));
  EXPECT_TRUE(failure.contains("timed out")) << failure.toStdString();
}

TEST_F(McpClientTest, ACancelledTokenAbortsTheRequestAndStartsNoOther) {
  // The token is shared: the test keeps one handle to cancel with while the client holds the
  // other.
  auto token = std::make_shared<McpCancelToken>();
  OnDeviceMcpClient c(server.url(), QStringLiteral("t"), Millis(20000), token);
  server.faultNext(QStringLiteral("tools/call"), McpFault{.never = true});
  bool done = false;
  auto run = [&]() -> QCoro::Task<> {
    try {
      const QJsonObject noArgs;
      (void)co_await c.callTool(QStringLiteral("t"), noArgs);
    } catch (const McpTransportError&) {
    }
    done = true;
  };
  auto task = run();
  ASSERT_TRUE(server.waitForCalls(QStringLiteral("tools/call"), 1));
  // Cancelling has to end a call already waiting on the server. Only McpTransportError is caught
  // above, so another exception type would leave done false and fail the wait.
  token->cancel();
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 2000));
  EXPECT_THROW((void)runTask(c.callTool(QStringLiteral("t"), QJsonObject{})), McpTransportError);
  // Still one: the call made after cancelling threw before anything was sent.
  EXPECT_EQ(server.callsOf("tools/call").size(), 1);
}

TEST(McpMessageExtraction, EventStreamsAndBodies) {
  struct Case {
    const char* name;
    QByteArray contentType;
    QByteArray body;
    std::optional<int> resultValue;  // the chosen message's result.v; nullopt for no message
  };
  // Id 1 is wanted in each case. A message with that number wins, the last one if there are
  // several; otherwise an answer with another id, even the text "1", is taken, and notifications
  // never are. The pieces of a split event are joined with nothing between them: {"id":1,"res and
  // ult":{"v":7}} give a result with v = 7.
  const std::vector<Case> cases = {
      {"plain json", "application/json", R"({"id":1,"result":{"v":1}})", 1},
      {"notification then answer", "text/event-stream",
       "data: {\"method\":\"notifications/progress\"}\n\ndata: {\"id\":1,\"result\":{\"v\":2}}\n\n", 2},
      {"other id is the fallback", "text/event-stream", "data: {\"id\":9,\"result\":{\"v\":3}}\n\n", 3},
      {"text id is the fallback", "text/event-stream", "data: {\"id\":\"1\",\"result\":{\"v\":4}}\n\n", 4},
      {"matching id beats the fallback", "Text/Event-Stream; charset=utf-8",
       "data: {\"id\":9,\"result\":{\"v\":1}}\r\n\r\ndata: {\"id\":1,\"result\":{\"v\":5}}\r\n\r\n", 5},
      {"last match wins", "text/event-stream",
       "data: {\"id\":1,\"result\":{\"v\":1}}\n\ndata: {\"id\":1,\"result\":{\"v\":6}}\n\n", 6},
      {"split over two data lines", "text/event-stream", "data: {\"id\":1,\"res\ndata:ult\":{\"v\":7}}\n\n", 7},
      {"spaces after the colon, no final blank line", "text/event-stream", "data:     {\"id\":1,\"result\":{\"v\":8}}", 8},
      {"bare carriage returns", "text/event-stream", "event: m\rdata: {\"id\":1,\"result\":{\"v\":9}}\r\r", 9},
      {"notification only", "text/event-stream", "data: {\"method\":\"n\"}\n\n", std::nullopt},
      {"bad json event skipped", "text/event-stream", "data: {oops\n\ndata: [1]\n\n", std::nullopt},
      {"array body", "application/json", "[1,2]", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<QJsonObject> m = OnDeviceMcpClient::extractMessage(c.contentType, c.body, 1);
    // Once both sides agree on presence, a set m means resultValue is set as well, so the
    // dereference below is valid.
    ASSERT_EQ(m.has_value(), c.resultValue.has_value());
    if (m) {
      EXPECT_EQ(m->value("result").toObject().value("v").toInt(), *c.resultValue);
    }
  }
  // A plain body that does not parse throws, whereas a bad event inside a stream is only skipped.
  EXPECT_THROW(OnDeviceMcpClient::extractMessage("application/json", "{nope", 1), McpException);
}

TEST(McpRecords, CallResultsAndFunctionToolForm) {
  const auto result = [](const char* json) {
    return OnDeviceMcpClient::resultFromJson(QJsonDocument::fromJson(json).object());
  };
  // The first text block is the result; the image before it is passed over and "b" is not
  // appended.
  EXPECT_EQ(result(R"({"content":[{"type":"image"},{"type":"text","text":"a"},{"type":"text","text":"b"}]})").text, "a");
  // Only a JSON boolean counts, so the string "true" does not mark an error.
  EXPECT_FALSE(result(R"({"isError":"true","content":[]})").isError);
  EXPECT_TRUE(result(R"({"isError":true})").isError);
  EXPECT_EQ(result(R"({"content":{"type":"text","text":"x"}})").text, "");
  EXPECT_EQ(result(R"({"content":[{"text":"untyped"}]})").text, "");

  McpToolDef tool{QStringLiteral("t"), QString(300, QChar('d')), {}, std::nullopt};
  QJsonObject f = toOpenAiTool(tool).value("function").toObject();
  EXPECT_EQ(f.value("description").toString().size(), 300);
  // A tool without a schema still gets an object schema with empty properties, not an empty
  // object.
  EXPECT_EQ(f.value("parameters").toObject(), (QJsonObject{{"type", "object"}, {"properties", QJsonObject{}}}));
  // Now 301 characters, one over the limit, so the added "e" is cut off.
  tool.description += QChar('e');
  EXPECT_EQ(toOpenAiTool(tool).value("function").toObject().value("description").toString(), QString(300, QChar('d')));
  // An emoji across the cut is dropped whole.
  tool.description = QString(299, QChar('d')) + QString::fromUtf8("😀") + QStringLiteral("tail");
  const QString cut = toOpenAiTool(tool).value("function").toObject().value("description").toString();
  EXPECT_EQ(cut, QString(299, QChar('d')));
  EXPECT_EQ(toOpenAiTool(tool).value("type").toString(), "function");
}

}  // namespace
