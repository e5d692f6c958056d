/*
 * Runs ChatSignalRService against a fake hub and checks what reaches a screen's callbacks and what
 * is sent back. Callbacks write lines to a shared log, and the hub records the calls it receives,
 * so a test compares text on both sides. Hub replies have to be registered before the call that
 * needs them. Most waits turn the event loop until a condition holds; where nothing should happen,
 * a marker event or a settling pause bounds the wait.
 */
#include "background_task.h"
#include "realtime_fixture.h"

#include "core/shared/services/signalr/chat_signalr_service.h"
#include "core/voice_assist/server_client_action_handler.h"

#include <QJsonDocument>

#include <memory>

namespace {

// Compact text with the keys in QJsonObject's sorted order, so "Id" comes before "id" and the
// result can be compared as a string.
QString aiHubText(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

class ChatHubTest : public RealtimeFixture {
protected:
  void SetUp() override {
    RealtimeFixture::SetUp();
    aiHub.onInvoke("ClientActionResult", HubAnswer::ok());
    aiHub.onInvoke("SetActiveChatRoom", HubAnswer::ok());
  }

  // A screen's client whose callbacks write to the log, prefixed with `tag`.
  bool connect(ChatSignalRService& service, const QString& tag = {}) {
    // The callbacks hold a pointer to the fixture and append to its log. Services are locals of
    // the test body, so they are gone before the log is.
    BackgroundTask<> task(service.connect(
        [this, tag](bool up) { log << tag + (up ? "up" : "down"); },
        [this, tag](const ChatHubMessage& m) {
          log << tag + "message " + m.chatRoomId + " " + m.message + " " +
                     (m.chatRoom ? aiHubText(*m.chatRoom) : QStringLiteral("null"));
        },
        [this, tag](const ChatHubVoice& v) { log << tag + "voice " + v.chatRoomId + " " + v.audioBase64; }));
    // Waiting ends on an error too, so a finished task must also be one that did not fail.
    return task.wait(10000) && !task.failed();
  }
  // Sends `event` and then a marker reply; what `event` caused is the log before the marker.
  QStringList effectOf(const QString& event, const QJsonArray& args) {
    // Lines left from connecting or from an earlier event would be taken for the effect of this
    // one.
    log.clear();
    aiHub.sendEvent(event, args);
    // Events on one connection arrive in order, so once the marker is logged, whatever the first
    // event caused is logged as well. This is how a case can expect an empty list without a fixed
    // delay.
    aiHub.sendEvent("ReceiveMessage", {QJsonObject{{"chatRoomId", "marker"}}});
    // The returned text matches no case, so a lost marker shows up as a failed comparison and not
    // as "no effect".
    if (!waitFor([&] { return !log.isEmpty() && log.last().startsWith("message marker"); })) return {"no marker"};
    log.removeLast();
    return log;
  }
  // Picks the results of client actions out of the hub's record, which also holds the other calls.
  QList<HubInvocation> answers() const {
    QList<HubInvocation> out;
    for (const HubInvocation& i : aiHub.invocations())
      if (i.target == u"ClientActionResult") out << i;
    return out;
  }

  FakeHub aiHub{backend, QStringLiteral("/ChatHub")};
  QObject screen;
  QStringList log;
};

// Connecting while signed out completes without an error, yet negotiates nothing and does not even
// report "down".
TEST_F(ChatHubTest, SignedOutNothingIsBuiltOrCalled) {
  ChatSignalRService service;
  ASSERT_TRUE(connect(service));
  EXPECT_FALSE(service.connected());
  EXPECT_TRUE(aiHub.negotiations().isEmpty());
  EXPECT_TRUE(log.isEmpty());
}

class ChatHubInsecureTest : public ChatHubTest {
protected:
  QJsonObject extraSettings() const override { return {{"apiBaseUrl", "http://api.example.test"}}; }
};

TEST_F(ChatHubInsecureTest, APlainHttpEndpointIsRefused) {
  // Signing in is needed to get as far as the address check; signed out, connect returns quietly
  // before it.
  signIn();
  ChatSignalRService service;
  BackgroundTask<> task(service.connect({}, {}, {}));
  ASSERT_TRUE(task.wait());
  EXPECT_EQ(task.error(), "Insecure SignalR URL: http://api.example.test. HTTPS is required for messaging.");
  EXPECT_TRUE(aiHub.negotiations().isEmpty());
}

TEST_F(ChatHubTest, RepliesArriveWholeAndDeltasChangeNothing) {
  // The id holds characters with a meaning in URLs. Unless they are escaped in the negotiate
  // query, the "&" would end the parameter and the hub would see another user.
  signIn(QStringLiteral("me/?&"));
  ChatSignalRService service;
  ASSERT_TRUE(connect(service));
  EXPECT_EQ(log, QStringList{"up"});
  EXPECT_EQ(aiHub.negotiations().first().query.queryItemValue("userId", QUrl::FullyDecoded), "me/?&");

  struct Case {
    QString event;
    QJsonArray args;
    QStringList expected;
  };
  // Holds both spellings to show that "Id" is taken before "id". For a message the outer
  // chatRoomId comes first, then the room's id, then the outer id, so {"ChatRoomId":"c"} with this
  // room gives "c". For voice the room's id comes first, so chatRoomId "c" with this room gives
  // "R". A numeric id 7 becomes "7", and an event naming no room is dropped.
  const QJsonObject room{{"Id", "R"}, {"id", "r"}};
  const QList<Case> cases = {
      {"ReceiveMessage", {QString(R"({"chatRoomId":"c1","message":"hi"})")}, {"message c1 hi null"}},
      {"ReceiveMessage", {QJsonObject{{"chatRoom", room}, {"Message", "m"}}}, {R"(message R m {"Id":"R","id":"r"})"}},
      {"ReceiveMessage", {QJsonObject{{"chatRoom", QJsonObject{{"id", "r"}}}, {"id", "x"}}}, {R"(message r  {"id":"r"})"}},
      {"ReceiveMessage", {QJsonObject{{"ChatRoomId", "c"}, {"chatRoom", room}}}, {R"(message c  {"Id":"R","id":"r"})"}},
      {"ReceiveMessage", {QJsonObject{{"Id", 7}, {"message", "n"}}}, {"message 7 n null"}},
      {"ReceiveMessage", {QJsonObject{{"message", "no room"}}}, {}},
      {"ReceiveMessage", {QString("not json")}, {}},
      {"ReceiveMessage", {QJsonArray{1}}, {}},
      {"ReceiveMessage", {}, {}},
      {"ReceiveMessageDelta", {QJsonObject{{"chatRoomId", "c1"}, {"delta", "h"}}}, {}},
      {"ReceiveMessageDelta", {QString("anything")}, {}},
      {"ReceiveVoice", {QJsonObject{{"chatRoomId", "c"}, {"chatRoom", room}, {"audio", "QUJD"}}}, {"voice R QUJD"}},
      {"ReceiveVoice", {QJsonObject{{"ChatRoomId", "c"}, {"Audio", "QQ=="}}}, {"voice c QQ=="}},
      {"ReceiveVoice", {QJsonObject{{"chatRoomId", "c"}, {"audio", ""}}}, {}},
      {"ReceiveVoice", {QJsonObject{{"audio", "QQ=="}}}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(effectOf(c.event, c.args), c.expected) << c.event.toStdString() << " "
                                                     << aiHubText(QJsonObject{{"a", c.args}}).toStdString();
}

TEST_F(ChatHubTest, SendsCarryTheirArgumentsAndFailVisibly) {
  ChatSignalRService service;
  // Without a connection a message must fail so that the user learns of it, while marking the
  // active room below passes quietly.
  BackgroundTask<> offline(service.sendMessage("r1", "hi"));
  ASSERT_TRUE(offline.wait());
  EXPECT_TRUE(offline.failed());
  BackgroundTask<> quiet(service.setActiveChatRoom("r1"));
  ASSERT_TRUE(quiet.wait());
  EXPECT_FALSE(quiet.failed());

  signIn();
  ASSERT_TRUE(connect(service));
  aiHub.onInvoke("SendMessage", HubAnswer::ok());
  // Two hub errors with different outcomes: the one for SendVoice reaches the caller, the one for
  // ClearActiveChatRoom is swallowed.
  aiHub.onInvoke("SendVoice", HubAnswer::fail("too long"));
  aiHub.onInvoke("ClearActiveChatRoom", HubAnswer::fail("unknown room"));
  // All four are started before any is awaited, and the list of calls below expects them in this
  // starting order.
  BackgroundTask<> text(service.sendMessage("r1", "hi"));
  BackgroundTask<> voice(service.sendVoice("QUJD", "r1"));
  BackgroundTask<> active(service.setActiveChatRoom("r1"));
  BackgroundTask<> cleared(service.clearActiveChatRoom("r1"));
  ASSERT_TRUE(text.wait() && voice.wait() && active.wait() && cleared.wait());
  EXPECT_FALSE(text.failed());
  EXPECT_TRUE(voice.failed());
  EXPECT_FALSE(cleared.failed());
  QStringList calls;
  for (const HubInvocation& i : aiHub.invocations())
    calls << i.target + " " + QString::fromUtf8(QJsonDocument(i.arguments).toJson(QJsonDocument::Compact));
  EXPECT_EQ(calls, (QStringList{R"(SendMessage [{"chatRoomId":"r1","message":"hi"}])", R"(SendVoice ["QUJD",true,"r1"])",
                                R"(SetActiveChatRoom ["r1"])", R"(ClearActiveChatRoom ["r1"])"}));

  // With no answer from the hub the send stays pending, so the loss of the connection is what ends
  // it.
  aiHub.onInvoke("SendMessage", HubAnswer::none());
  BackgroundTask<> dropped(service.sendMessage("r1", "again"));
  // Four calls were made above, and this is the fifth. Dropping earlier could cut the connection
  // before the message had left.
  ASSERT_TRUE(aiHub.waitForInvocations(5));
  aiHub.dropAll();
  ASSERT_TRUE(dropped.wait());
  EXPECT_TRUE(dropped.failed());
}

TEST_F(ChatHubTest, AClientActionIsAnsweredOncePerCallIdOnTheConnectionThatAsked) {
  signIn();
  ChatSignalRService first;
  ChatSignalRService second;
  ASSERT_TRUE(connect(first, "first "));
  ASSERT_TRUE(connect(second, "second "));
  ASSERT_EQ(aiHub.handshakes(), 2);

  // Connections are numbered from 1 in the order they were made, so 2 is the second service. No
  // tool is registered as open_page, so the answer carries the error both at the top and inside
  // value.
  aiHub.sendEventTo(2, "ReceiveClientAction", {QJsonObject{{"callId", "c1"}, {"tool", "open_page"}, {"args", QJsonObject{}}}});
  ASSERT_TRUE(waitFor([&] { return answers().size() == 1; }));
  EXPECT_EQ(answers()[0].connection, 2);
  EXPECT_EQ(answers()[0].arguments,
            (QJsonArray{QJsonObject{{"callId", "c1"},
                                    {"ok", false},
                                    {"value", QJsonObject{{"ok", false}, {"error", "unknown action: open_page"}}},
                                    {"error", "unknown action: open_page"}}}));

  // The same call id again, a request without one, then one named the Pascal way without a tool.
  aiHub.sendEventTo(1, "ReceiveClientAction", {QJsonObject{{"callId", "c1"}, {"tool", "open_page"}}});
  // Of the three requests only the last is answered. c1 was answered already, and that holds
  // across services, since this repeat arrives on the other connection; without an id there is
  // nothing to answer to.
  aiHub.sendEventTo(1, "ReceiveClientAction", {QJsonObject{{"tool", "open_page"}}});
  aiHub.sendEventTo(1, "ReceiveClientAction", {QString(R"({"CallId":"c2"})")});
  ASSERT_TRUE(waitFor([&] { return answers().size() == 2; }));
  // Leaves time for a surplus answer to turn up before the count is checked again.
  settle(100);
  ASSERT_EQ(answers().size(), 2);
  EXPECT_EQ(answers()[1].connection, 1);
  EXPECT_EQ(answers()[1].arguments[0].toObject().value("callId"), "c2");
  EXPECT_EQ(answers()[1].arguments[0].toObject().value("error"), "client action missing \"tool\"");
}

TEST_F(ChatHubTest, ASecondConnectReplacesTheFirstAndTheConnectionDiesWithItsScreen) {
  signIn();
  auto service = std::make_unique<ChatSignalRService>(&screen);
  ASSERT_TRUE(connect(*service));
  ASSERT_TRUE(connect(*service));
  EXPECT_EQ(aiHub.handshakes(), 2);
  // The old connection closes some time after the new handshake, so its end is waited for. If it
  // still delivered, the message below would be logged twice.
  ASSERT_TRUE(waitFor([&] { return aiHub.openConnections() == 1; }));
  EXPECT_EQ(effectOf("ReceiveMessage", {QJsonObject{{"chatRoomId", "c"}, {"message", "once"}}}),
            QStringList{"message c once null"});

  // Clears the lines logged so far, so that even a "down" from the closing connection would show.
  log.clear();
  service.reset();
  ASSERT_TRUE(waitFor([&] { return aiHub.openConnections() == 0; }));
  settle();
  EXPECT_TRUE(log.isEmpty());  // nothing calls back into a screen that is gone
}

TEST(ServerClientActionHandler, RemembersTheLast256CallIds) {
  // The task's own value is optional: it is empty when the request is not answered, as for a
  // repeated or empty call id. The keys use yet another accepted spelling, call_id and Tool.
  const auto answered = [](const QString& id) {
    return runTask(ServerClientActionHandler::handle(QJsonObject{{"call_id", id}, {"Tool", "t"}}))->has_value();
  };
  // Runs up to and including the limit, so ids 0 to 256 make 257 calls, one more than is
  // remembered.
  for (int i = 0; i <= ServerClientActionHandler::rememberedCallIds; ++i) ASSERT_TRUE(answered(QString::number(i)));
  EXPECT_FALSE(answered("256"));
  EXPECT_TRUE(answered("0"));  // pushed out by the 257th
  EXPECT_FALSE(answered(""));
}

}  // namespace
