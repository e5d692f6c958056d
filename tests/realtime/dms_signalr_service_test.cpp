/*
 * Drives the process-wide chat hub client against a fake hub on the test backend. Listeners write
 * each event as a line of text to one log, which the tests mostly compare as a whole list, so
 * order and duplicates count. A typical test signs in, connects, scripts the hub's answers with
 * onInvoke, and then sends events or calls and waits for their effect. Listeners and group
 * handlers are tied to an owner object, and several tests check what remains once the owner or the
 * account is gone.
 */
#include "background_task.h"
#include "realtime_fixture.h"

#include "core/services/notifications/dms_notification_service.h"
#include "core/services/realtime/realtime_warmup.h"
#include "core/shared/services/auth/active_account_change.h"
#include "core/shared/services/signalr/dms_signalr_service.h"

#include <QJsonDocument>

#include <memory>

namespace {

// Qt writes object keys in sorted order, so the text does not depend on how a payload was built:
// id, to, body comes out as body, id, to.
QString compact(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

class DmsHubTest : public RealtimeFixture {
protected:
  DMSSignalRService& dms() { return DMSSignalRService::instance(); }

  // Every listener kind of `owner` writes "<event> <payload>" to the log.
  DMSSignalRService::Listeners recording(QObject* owner, const QString& tag = {}) {
    DMSSignalRService::Listeners l;
    l.owner = owner;
    // The name is kept as a bare pointer, which holds because only string literals are passed in.
    // The listeners also capture the fixture, since they write to its log.
    const auto rec = [this, tag](const char* name) {
      return [this, tag, name](const QJsonObject& o) { log << tag + QString::fromLatin1(name) + " " + compact(o); };
    };
    l.onDirectMessage = rec("message");
    l.onDirectMessageSent = rec("sent");
    l.onDirectDelivered = rec("delivered");
    l.onDirectRead = rec("read");
    l.onDirectTyping = rec("typing");
    l.onPresenceChanged = rec("presence");
    // State changes carry no payload, so they read as "up" or, with a tag, "other up".
    l.onConnectionState = [this, tag](bool up) { log << tag + (up ? "up" : "down"); };
    return l;
  }

  // True when the task ends in time without an error. A connect that does nothing because nobody
  // is signed in counts as success too, so the tests check connected() or the handshakes
  // separately.
  bool connect(DMSSignalRService::Listeners l) {
    BackgroundTask<> task(dms().connect(std::move(l)));
    return task.wait(10000) && !task.failed();
  }
  // Passes with `count` lines or more, so a test still has to compare the whole list to notice
  // extra ones.
  bool waitForLog(int count) { return waitFor([&] { return log.size() >= count; }); }

  FakeHub chatHub{backend, QStringLiteral("/ConnectionsChatHub")};
  QObject screen;
  QStringList log;
};

// With nobody signed in, connect ends without an error, yet no negotiation goes out and not even a
// "down" is reported.
TEST_F(DmsHubTest, WithoutASignedInUserNothingConnectsOrReports) {
  ASSERT_TRUE(connect(recording(&screen)));
  EXPECT_FALSE(dms().connected());
  EXPECT_TRUE(chatHub.negotiations().isEmpty());
  EXPECT_TRUE(log.isEmpty());
}

TEST_F(DmsHubTest, ADirectMessageIsSentEchoedDeliveredAndRead) {
  // The slash, question mark and ampersand would break up the query if the id were not escaped;
  // the hub must read it back unchanged.
  signIn(QStringLiteral("me/?&"), QStringLiteral("access-1"));
  ASSERT_TRUE(connect(recording(&screen)));
  ASSERT_TRUE(dms().connected());
  EXPECT_EQ(chatHub.negotiations().first().query.queryItemValue("userId", QUrl::FullyDecoded), "me/?&");
  EXPECT_EQ(chatHub.negotiations().first().header("Authorization"), "Bearer access-1");

  // The echo comes before the invocation's completion.
  chatHub.onInvoke("SendMessage", [this](const QJsonArray& args) {
    chatHub.sendEvent("DirectMessageSent", {QJsonObject{{"id", "m1"}, {"to", args[0]}, {"body", args[1]}}});
    return HubAnswer::ok();
  });
  BackgroundTask<> send(dms().sendText("peer", "hi"));
  ASSERT_TRUE(send.wait());
  EXPECT_FALSE(send.failed()) << send.error().toStdString();
  // When sendText gets no third value, the hub receives an empty string in its place, not a
  // shorter argument list.
  EXPECT_EQ(chatHub.invocations().last().arguments, (QJsonArray{"peer", "hi", ""}));

  chatHub.sendEvent("DirectDelivered", {QJsonObject{{"messageId", "m1"}}});
  // This payload is a string that holds JSON. The listener must get it parsed, just like the
  // object in the event before.
  chatHub.sendEvent("DirectRead", {QString(R"({"reader":"peer"})")});
  ASSERT_TRUE(waitForLog(4));
  EXPECT_EQ(log, (QStringList{"up", R"(sent {"body":"hi","id":"m1","to":"peer"})", R"(delivered {"messageId":"m1"})",
                              R"(read {"reader":"peer"})"}));
}

TEST_F(DmsHubTest, AnEchoAfterTheSendReturnedStillReachesTheListeners) {
  signIn();
  ASSERT_TRUE(connect(recording(&screen)));
  // The hub gives no answer by itself, so the test completes the call by its invocation id and can
  // hold the echo back until the send has returned.
  chatHub.onInvoke("SendMessage", HubAnswer::none());
  BackgroundTask<> send(dms().sendText("peer", "late"));
  ASSERT_TRUE(chatHub.waitForInvocations(1));
  chatHub.complete(chatHub.invocations().first().invocationId, HubAnswer::ok());
  ASSERT_TRUE(send.wait());
  EXPECT_FALSE(send.failed()) << send.error().toStdString();
  // Only the connection report so far: a completed call alone must not produce a "sent" line,
  // which comes from the hub's echo.
  EXPECT_EQ(log, QStringList{"up"});

  chatHub.sendEvent("DirectMessageSent", {QJsonObject{{"id", "m2"}, {"to", "peer"}, {"body", "late"}}});
  chatHub.sendEvent("DirectDelivered", {QJsonObject{{"id", "m2"}}});
  ASSERT_TRUE(waitForLog(3));
  EXPECT_EQ(log, (QStringList{"up", R"(sent {"body":"late","id":"m2","to":"peer"})", R"(delivered {"id":"m2"})"}));
}

TEST_F(DmsHubTest, SendsFailVisiblyWithoutAConnectionAndOnADrop) {
  // Nobody is signed in and nothing is connected, so the send must fail rather than end quietly.
  BackgroundTask<> offline(dms().sendText("peer", "hi"));
  ASSERT_TRUE(offline.wait());
  EXPECT_TRUE(offline.failed());

  signIn();
  ASSERT_TRUE(connect(recording(&screen)));
  chatHub.onInvoke("SendAttachment", HubAnswer::fail("too big"));
  BackgroundTask<> rejected(dms().sendAttachment("peer", "{}", "cap"));
  ASSERT_TRUE(rejected.wait());
  EXPECT_TRUE(rejected.failed());
  EXPECT_EQ(chatHub.invocations().last().arguments, (QJsonArray{"peer", "{}", "cap", ""}));

  chatHub.onInvoke("SendMessage", HubAnswer::none());
  BackgroundTask<> send(dms().sendText("peer", "hi", QStringLiteral("r1")));
  // The attachment was the first invocation, this is the second. Waiting for it makes sure the hub
  // holds the unanswered send before the connection is cut.
  ASSERT_TRUE(chatHub.waitForInvocations(2));
  EXPECT_EQ(chatHub.invocations().last().arguments, (QJsonArray{"peer", "hi", "r1"}));
  chatHub.dropAll();
  ASSERT_TRUE(send.wait());
  EXPECT_TRUE(send.failed());

}

class DmsInsecureTest : public DmsHubTest {
protected:
  // Replaces the base address with a plain http one; the rest of the hub fixture stays as it is.
  QJsonObject extraSettings() const override { return {{"apiBaseUrl", "http://api.example.test"}}; }
};

TEST_F(DmsInsecureTest, APlainHttpEndpointIsRefused) {
  signIn();
  // Calls the service directly, not through the connect helper, because the helper hides the error
  // text.
  BackgroundTask<> task(dms().connect(recording(&screen)));
  ASSERT_TRUE(task.wait());
  EXPECT_TRUE(task.failed());
  EXPECT_EQ(task.error(), "Insecure SignalR URL: http://api.example.test. HTTPS is required for messaging.");
  EXPECT_TRUE(log.isEmpty());
}

TEST_F(DmsHubTest, AListenerIsCalledOncePerOwnerAndNotAfterItsOwnerIsGone) {
  signIn();
  auto other = std::make_unique<QObject>();
  ASSERT_TRUE(connect(recording(&screen)));
  ASSERT_TRUE(connect(recording(&screen)));  // a second visit of the same screen
  ASSERT_TRUE(connect(recording(other.get(), "other ")));
  EXPECT_EQ(chatHub.handshakes(), 1);
  // Three connects but two owners: the second visit replaced the screen's first set of listeners.
  // The first two connects log one "up" each and the third reports to both owners, which makes the
  // four lines below.
  EXPECT_EQ(dms().listenerCount(DMSSignalRService::Kind::directMessage), 2);
  // Connecting while connected tells every state listener again.
  EXPECT_EQ(log, (QStringList{"up", "up", "up", "other up"}));
  log.clear();

  // From here a line tagged "other" would mean that a listener was called after its owner was
  // destroyed.
  other.reset();
  struct Case {
    QJsonArray args;
    QStringList expected;
  };
  // The first argument decides what the listener gets: an object passes as it is and text holding
  // an object is parsed, while the number, the array and the unparsable text become an empty
  // object. An event without arguments calls no listener.
  const QList<Case> cases = {
      {{QJsonObject{{"from", "p"}}}, {R"(message {"from":"p"})"}},
      {{QString(R"({"from":"q"})")}, {R"(message {"from":"q"})"}},
      {{42}, {"message {}"}},
      {{QJsonArray{1, 2}}, {"message {}"}},
      {{QString("not json")}, {"message {}"}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    log.clear();
    chatHub.sendEvent("DirectMessageReceived", c.args);
    // Events arrive in the order sent, so once this marker is logged the message before it has
    // been dealt with. Without it the last case, which logs nothing, would have nothing to wait
    // for.
    chatHub.sendEvent("DirectTyping", {QJsonObject{{"from", "marker"}}});
    ASSERT_TRUE(waitFor([&] { return !log.isEmpty() && log.last().startsWith("typing"); }));
    log.removeLast();
    EXPECT_EQ(log, c.expected) << compact(QJsonObject{{"args", c.args}}).toStdString();
  }
}

TEST_F(DmsHubTest, GroupHandlersGetOnlyTheBoundGroupEvents) {
  signIn();
  ASSERT_TRUE(connect(recording(&screen)));
  // The same event and owner are registered twice, yet the log below must hold one line for the
  // event, not two.
  dms().addGroupHandler("GroupMessageReceived", &screen, [this](const QJsonObject& o) { log << "group " + compact(o); });
  dms().addGroupHandler("GroupMessageReceived", &screen, [this](const QJsonObject& o) { log << "group " + compact(o); });
  // This event is not passed on to group handlers: the hub sends it first and its handler must
  // still stay quiet.
  dms().addGroupHandler("GroupTyping", &screen, [this](const QJsonObject&) { log << "typing-group"; });
  dms().addGroupHandler("AgentRelayReceived", &screen, [this](const QJsonObject& o) { log << "relay " + compact(o); });
  log.clear();
  chatHub.sendEvent("GroupTyping", {QJsonObject{{"groupId", "g"}}});
  chatHub.sendEvent("GroupMessageReceived", {QJsonObject{{"groupId", "g"}}});
  chatHub.sendEvent("AgentRelayReceived", {QJsonObject{{"id", "r"}}});
  ASSERT_TRUE(waitForLog(2));
  // waitForLog returns at two lines; settling gives an unwanted third one time to show up.
  settle();
  EXPECT_EQ(log, (QStringList{R"(group {"groupId":"g"})", R"(relay {"id":"r"})"}));

  // Removal goes by event and owner, so the relay handler of the same owner must keep working.
  dms().removeGroupHandler("GroupMessageReceived", &screen);
  log.clear();
  chatHub.sendEvent("GroupMessageReceived", {QJsonObject{{"groupId", "g"}}});
  chatHub.sendEvent("AgentRelayReceived", {QJsonObject{{"id", "s"}}});
  ASSERT_TRUE(waitForLog(1));
  settle();
  EXPECT_EQ(log, (QStringList{R"(relay {"id":"s"})"}));
}

TEST_F(DmsHubTest, FetchesSendTheirPageSizesAndKeepOnlyObjects) {
  signIn();
  // Without a connection a fetch gives an empty list and no error, unlike a send, which fails.
  BackgroundTask<QList<QJsonObject>> offline(dms().getMessages("peer"));
  ASSERT_TRUE(offline.wait());
  EXPECT_TRUE(offline.value() && offline.value()->isEmpty());

  ASSERT_TRUE(connect(recording(&screen)));
  chatHub.onInvoke("GetMessages", HubAnswer::ok(QJsonArray{QJsonObject{{"id", "1"}}}));
  // Entries that are not objects have different effects: the 5 makes getMessagesBefore fail as a
  // whole, while getPresence drops "junk" and keeps the one object. getMessagesSince, answered
  // with an object instead of a list, gives an empty result.
  chatHub.onInvoke("GetMessagesBefore", HubAnswer::ok(QJsonArray{QJsonObject{{"id", "1"}}, 5}));
  chatHub.onInvoke("GetPresence", HubAnswer::ok(QJsonArray{QJsonObject{{"userId", "a"}}, "junk"}));
  chatHub.onInvoke("GetMessagesSince", HubAnswer::ok(QJsonObject{}));

  BackgroundTask<QList<QJsonObject>> latest(dms().getMessages("peer"));
  ASSERT_TRUE(latest.wait());
  ASSERT_TRUE(latest.value());
  EXPECT_EQ(latest.value()->size(), 1);
  // The client picks the page size itself: 200 for the latest messages here, 100 for older ones
  // further down.
  EXPECT_EQ(chatHub.invocations().last().arguments, (QJsonArray{"peer", 200}));

  BackgroundTask<QList<QJsonObject>> older(dms().getMessagesBefore("peer", "2026-01-01T00:00:00Z"));
  ASSERT_TRUE(older.wait());
  EXPECT_TRUE(older.failed());
  EXPECT_EQ(chatHub.invocations().last().arguments, (QJsonArray{"peer", 100, "2026-01-01T00:00:00Z"}));

  BackgroundTask<QList<QJsonObject>> since(dms().getMessagesSince("peer", "t"));
  ASSERT_TRUE(since.wait());
  EXPECT_TRUE(since.value() && since.value()->isEmpty());

  const int calls = chatHub.invocations().size();
  // An empty id list must be answered without asking the hub, so the number of invocations stays
  // the same.
  BackgroundTask<QList<QJsonObject>> none(dms().getPresence({}));
  ASSERT_TRUE(none.wait());
  EXPECT_EQ(chatHub.invocations().size(), calls);
  BackgroundTask<QList<QJsonObject>> presence(dms().getPresence({"a", "b"}));
  ASSERT_TRUE(presence.wait());
  ASSERT_TRUE(presence.value());
  EXPECT_EQ(presence.value()->size(), 1);
  EXPECT_EQ(chatHub.invocations().last().arguments, (QJsonArray{QJsonArray{"a", "b"}}));
}

TEST_F(DmsHubTest, TheAccountChangeClosesTheHubAndItsListenersGoWithIt) {
  signIn();
  ASSERT_TRUE(connect(recording(&screen)));
  BackgroundTask<> teardown(ActiveAccountChange::teardown());
  ASSERT_TRUE(teardown.wait());
  EXPECT_FALSE(dms().connected());
  EXPECT_TRUE(waitFor([&] { return chatHub.openConnections() == 0; }));
  // The listeners still hear the close before they are dropped.
  EXPECT_EQ(log.last(), "down");

  // Between two accounts the hub stays down.
  ASSERT_TRUE(connect({}));
  EXPECT_EQ(chatHub.handshakes(), 1);
  // The stored account's session begins again, with a hub of its own.
  AuthStorage::resumeStoredAccount();
  // Empty listeners add nothing that writes to the log, so a line logged from here on would have
  // to come from the old account's set.
  ASSERT_TRUE(connect({}));
  EXPECT_EQ(chatHub.handshakes(), 2);
  const qsizetype logged = log.size();
  chatHub.sendEvent("PresenceChanged", {QJsonObject{{"userId", "p"}}});
  // An event that must not arrive cannot be waited for, so it is given some real time instead.
  QTest::qWait(200);
  EXPECT_EQ(log.size(), logged) << "the old account's listeners went with its session";
}

TEST_F(DmsHubTest, WarmUpStartsAtMostOneAttemptEveryThreeSeconds) {
  signIn();
  RealtimeWarmup::warm();
  clock.advance(Millis(1000));
  RealtimeWarmup::warm();
  ASSERT_TRUE(chatHub.waitForHandshakes(1));
  ASSERT_TRUE(waitFor([&] { return dms().connected(); }));
  EXPECT_EQ(RealtimeWarmup::warmCount(), 1);
  // 1000 and 2000 ms make exactly three seconds since the first call, so the next one counts as a
  // new attempt. The call after one second did not count.
  clock.advance(Millis(2000));
  RealtimeWarmup::warm();
  EXPECT_EQ(RealtimeWarmup::warmCount(), 2);
  settle(200);
  EXPECT_EQ(chatHub.handshakes(), 1);  // already connected
  EXPECT_EQ(chatHub.negotiations().size(), 1);
}

TEST_F(DmsHubTest, ADirectMessagePushIsAcknowledgedOnceOverTheHub) {
  const auto push = [](QVariantMap data) {
    RemoteMessage m;
    m.data = std::move(data);
    BackgroundTask<> task(DmsNotificationService::handleRemoteMessage(m));
    // True when the push was handled in time and without an error, whether or not anything was
    // sent to the hub.
    return task.wait() && !task.failed();
  };
  ASSERT_TRUE(push({{"type", "dm"}, {"messageId", "m0"}}));  // no connection: nothing to send, no throw

  signIn();
  ASSERT_TRUE(connect(recording(&screen)));
  chatHub.onInvoke("AcknowledgeReceived", HubAnswer::ok());
  ASSERT_TRUE(push({{"type", "call"}, {"messageId", "m1"}}));
  ASSERT_TRUE(push({{"type", "dm"}}));
  ASSERT_TRUE(push({{"type", "dm"}, {"messageId", "m2"}}));
  // Only m2 is acknowledged: m1 is of another type, the push after it has no message id, and m0,
  // handled before the connection, is not sent later.
  ASSERT_EQ(chatHub.invocations().size(), 1);
  EXPECT_EQ(chatHub.invocations().first().target, "AcknowledgeReceived");
  EXPECT_EQ(chatHub.invocations().first().arguments, QJsonArray{"m2"});

  chatHub.onInvoke("AcknowledgeReceived", HubAnswer::fail("gone"));
  EXPECT_TRUE(push({{"type", "dm"}, {"messageId", "m3"}}));  // the error stays inside
}

}  // namespace
