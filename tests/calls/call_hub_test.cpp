#include "calls_fixture.h"

#include "features/calls/services/call_signalr_service.h"
#include "support/fake_call_hub.h"

#include <QJsonDocument>

#include <memory>

namespace {

QString compact(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

class CallHubTest : public CallsFixture {
protected:
  // Every handler writes "<tag><event> <from> <payload>" into the log.
  CallHubHandlers recording(const QString& tag = {}) {
    CallHubHandlers h;
    const auto rec = [this, tag](const char* name) {
      return [this, tag, name](const QString& from, const QJsonObject& p) {
        log << tag + QString::fromLatin1(name) + " " + from + " " + compact(p);
      };
    };
    h.onOffer = rec("offer");
    h.onAnswer = rec("answer");
    h.onIceCandidate = rec("ice");
    h.onHangUp = rec("hangup");
    h.onDecline = rec("decline");
    h.onHandledElsewhere = rec("elsewhere");
    h.onReaction = rec("reaction");
    h.onIncomingGroupCall = rec("invite");
    h.onRemovedFromCallRoom = rec("removed");
    h.onParticipantJoined = [this, tag](const QString& room, const QString& user) {
      log << tag + "joined " + room + " " + user;
    };
    h.onParticipantLeft = [this, tag](const QString& room, const QString& user) {
      log << tag + "left " + room + " " + user;
    };
    h.onConnectionState = [this, tag](bool up) { log << tag + (up ? "up" : "down"); };
    return h;
  }
  BackgroundTask<> connect(CallSignalRService& s, CallHubHandlers h) {
    BackgroundTask<> task(s.connect(std::move(h)));
    EXPECT_TRUE(task.wait(10000));
    return task;
  }
  bool succeeds(QCoro::Task<> task) {
    BackgroundTask<> t(std::move(task));
    return t.wait(10000) && !t.failed();
  }
  bool waitForLog(const QString& line) { return waitFor([&] { return log.contains(line); }); }

  FakeCallHub calls{backend};
  QStringList log;
};

TEST_F(CallHubTest, WithoutASignedInUserNothingConnects) {
  CallSignalRService service;
  EXPECT_FALSE(connect(service, recording()).failed());
  EXPECT_TRUE(calls.hub().negotiations().isEmpty());
  EXPECT_TRUE(log.isEmpty());
  BackgroundTask<> send(service.sendOffer("u2", {}));
  ASSERT_TRUE(send.wait());
  EXPECT_EQ(send.error(), "Call hub not connected");
}

TEST_F(CallHubTest, TwoAccountsExchangeSignalsAndTheCalleesOtherCopyHearsItWasHandled) {
  calls.setUserForToken("token-a", "u1");
  calls.setUserForToken("token-b", "u2");
  calls.setUserForToken("token-c", "u2");
  signIn("u1", "token-a");
  CallSignalRService a, b, c;
  ASSERT_FALSE(connect(a, recording("A:")).failed());
  replaceToken("u1", "token-b");
  ASSERT_FALSE(connect(b, recording("B:")).failed());
  replaceToken("u1", "token-c");
  ASSERT_FALSE(connect(c, recording("C:")).failed());
  // The hub address carries no query: the token says who connects.
  EXPECT_FALSE(calls.hub().negotiations().first().query.hasQueryItem("userId"));
  EXPECT_EQ(calls.hub().negotiations().first().path, "/CallHub/negotiate");

  ASSERT_TRUE(succeeds(a.sendOffer("u2", {{"sdp", "v=0"}, {"type", "offer"}, {"callId", "k1"}})));
  ASSERT_TRUE(waitForLog(R"(B:offer u1 {"callId":"k1","sdp":"v=0","type":"offer"})"));
  ASSERT_TRUE(waitForLog(R"(C:offer u1 {"callId":"k1","sdp":"v=0","type":"offer"})"));
  ASSERT_TRUE(succeeds(b.sendAnswer("u1", {{"sdp", "v=0"}, {"type", "answer"}, {"callId", "k1"}})));
  ASSERT_TRUE(waitForLog(R"(A:answer u2 {"callId":"k1","sdp":"v=0","type":"answer"})"));
  ASSERT_TRUE(waitForLog(R"(C:elsewhere u1 {"action":"answered","callId":"k1"})"));
  ASSERT_TRUE(succeeds(a.sendIceCandidate("u2", {{"candidate", "candidate:1"}, {"sdpMid", "0"}, {"sdpMLineIndex", 0}})));
  ASSERT_TRUE(waitForLog(R"(B:ice u1 {"candidate":"candidate:1","sdpMLineIndex":0,"sdpMid":"0"})"));
  ASSERT_TRUE(succeeds(a.sendReaction("u2", {{"kind", "ringing"}})));
  ASSERT_TRUE(succeeds(a.sendHangUp("u2", {{"reason", "hangup"}})));
  ASSERT_TRUE(waitForLog(R"(B:hangup u1 {"reason":"hangup"})"));
  EXPECT_TRUE(log.contains(R"(B:reaction u1 {"kind":"ringing"})"));
  EXPECT_FALSE(log.contains(R"(B:elsewhere u1 {"action":"answered","callId":"k1"})"));

  // Rooms: the joiner gets the roster, the members hear of joins and leaves.
  BackgroundTask<QStringList> joinA(a.joinCallRoom("r1"));
  ASSERT_TRUE(joinA.wait());
  EXPECT_EQ(joinA.value(), QStringList{});
  BackgroundTask<QStringList> joinB(b.joinCallRoom("r1"));
  ASSERT_TRUE(joinB.wait());
  EXPECT_EQ(joinB.value(), QStringList{"u1"});
  ASSERT_TRUE(waitForLog("A:joined r1 u2"));
  ASSERT_TRUE(succeeds(a.removeParticipant("r1", "u2")));
  ASSERT_TRUE(waitForLog(R"(B:removed u1 {"roomId":"r1"})"));
  ASSERT_TRUE(succeeds(a.inviteToCallRoom("r1", "u2", {{"roomName", "Kitchen"}})));
  ASSERT_TRUE(waitForLog(R"(B:invite u1 {"roomId":"r1","roomInfo":{"roomName":"Kitchen"}})"));
}

TEST_F(CallHubTest, EventsAreReadLenientlyAndThoseWithoutASenderAreDropped) {
  signIn("u1");
  CallSignalRService service;
  ASSERT_FALSE(connect(service, recording()).failed());
  const QList<std::pair<QJsonArray, QString>> cases = {
      {{"u2", QJsonObject{{"sdp", "x"}}}, R"(offer u2 {"sdp":"x"})"},
      {{"u3", R"({"sdp":"y"})"}, R"(offer u3 {"sdp":"y"})"},
      {{"u4", "[1,2]"}, "offer u4 {}"},
      {{"u5", "not json"}, "offer u5 {}"},
      {{"u6", 42}, "offer u6 {}"},
      {{"u7", QJsonValue::Null}, "offer u7 {}"},
  };
  for (const auto& [args, line] : cases) calls.hub().sendEvent("ReceiveOffer", args);
  // Dropped: too few arguments, an empty sender, a roster change without a user.
  calls.hub().sendEvent("ReceiveOffer", {"u8"});
  calls.hub().sendEvent("ReceiveOffer", {"", QJsonObject{{"sdp", "z"}}});
  calls.hub().sendEvent("ParticipantLeft", {"r1", ""});
  calls.hub().sendEvent("ParticipantLeft", {"r1", "u9"});
  ASSERT_TRUE(waitForLog("left r1 u9"));
  QStringList expected{"up"};
  for (const auto& [args, line] : cases) expected << line;
  expected << "left r1 u9";
  EXPECT_EQ(log, expected);
}

TEST_F(CallHubTest, ARosterIsReadFromAListItsJsonTextOrOneId) {
  const QList<std::pair<QJsonValue, QStringList>> cases = {
      {QJsonValue::Null, {}},
      {QJsonArray{" u1 ", "", "u2"}, {"u1", "u2"}},
      {QString(R"([" u1","u2 ",""])"), {"u1", "u2"}},
      {QString("  u3 "), {"u3"}},
      {QString("  "), {}},
      {QJsonObject{{"a", 1}}, {}},
  };
  for (const auto& [value, roster] : cases)
    EXPECT_EQ(CallSignalRService::rosterOf(value), roster) << QJsonDocument(QJsonArray{value}).toJson().toStdString();
}

TEST_F(CallHubTest, AFailedStartIsTriedOnceMoreAfterARefreshAttemptEvenWhenTheRefreshFailed) {
  struct Case {
    const char* name;
    FakeReply refresh;
    bool connects;
  };
  const QList<Case> cases = {{"refresh works", refreshAnswer("access-2"), true}, {"refresh fails", FakeReply::raw(503), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restartApp(false);
    signIn("u1", "access-1");
    backend.clearLog();
    backend.on("POST", "/token/refresh", c.refresh);
    backend.setFilter([](const RecordedRequest& r) -> std::optional<FakeReply> {
      if (r.path.startsWith("/CallHub") && r.header("Authorization") == "Bearer access-1")
        return FakeReply::json(QJsonObject{{"error", "expired"}}, 401);
      return std::nullopt;
    });
    CallSignalRService service;
    log.clear();
    BackgroundTask<> task = connect(service, recording());
    EXPECT_EQ(task.failed(), !c.connects) << task.error().toStdString();
    EXPECT_EQ(service.isConnected(), c.connects);
    EXPECT_EQ(log, QStringList{c.connects ? "up" : "down"});
    const auto negotiations = backend.requestsTo("/CallHub/negotiate");
    ASSERT_EQ(negotiations.size(), 2);
    EXPECT_EQ(backend.requestsTo("/token/refresh").size(), 1);
    EXPECT_LT(negotiations[0].monotonicMs, backend.requestsTo("/token/refresh").first().monotonicMs + 1);
    EXPECT_EQ(negotiations[1].header("Authorization"), c.connects ? "Bearer access-2" : "Bearer access-1");
    backend.setFilter({});
  }
}

TEST_F(CallHubTest, SendsWaitTenSecondsForTheConnectionAndRefuseNullArguments) {
  signIn("u1");
  CallSignalRService service;
  ASSERT_FALSE(connect(service, recording()).failed());
  BackgroundTask<> nullTarget(service.sendHangUp(QString(), {{"reason", "hangup"}}));
  ASSERT_TRUE(nullTarget.wait());
  EXPECT_EQ(nullTarget.error(), "Null argument not supported for SendHangUp");

  // The hub goes away and refuses to come back: the send waits 10 s, trying
  // to start it again, then fails with the last start error.
  calls.hub().setHandshakeError("down for maintenance");
  calls.hub().closeAll();
  ASSERT_TRUE(waitFor([&] { return !service.isConnected(); }));
  BackgroundTask<> send(service.sendOffer("u2", {{"sdp", "x"}}));
  for (int i = 0; i < 80 && !send.done(); ++i) {
    clock.advance(Millis(200));
    settle(30);
  }
  ASSERT_TRUE(send.done());
  EXPECT_TRUE(send.failed());
  EXPECT_TRUE(send.error().contains("down for maintenance")) << send.error().toStdString();

  // Back: a send while down brings the connection up and goes out.
  calls.hub().setHandshakeError({});
  BackgroundTask<> again(service.sendOffer("u2", {{"sdp", "y"}}));
  ASSERT_TRUE(again.wait(10000));
  EXPECT_FALSE(again.failed()) << again.error().toStdString();
  EXPECT_EQ(calls.hub().invocations().last().target, "SendOffer");
}

TEST_F(CallHubTest, TheHubCanFailOrDelayAMethodOnRequest) {
  calls.setUserForToken("token-a", "u1");
  calls.setUserForToken("token-b", "u2");
  signIn("u1", "token-a");
  CallSignalRService a, b;
  ASSERT_FALSE(connect(a, recording("A:")).failed());
  replaceToken("u1", "token-b");
  ASSERT_FALSE(connect(b, recording("B:")).failed());

  calls.failNext("SendOffer", "Peer is offline");
  BackgroundTask<> refused(a.sendOffer("u2", {{"sdp", "1"}}));
  ASSERT_TRUE(refused.wait());
  EXPECT_TRUE(refused.error().contains("Peer is offline")) << refused.error().toStdString();

  calls.delay("SendOffer", Millis(2000));
  BackgroundTask<> late(a.sendOffer("u2", {{"sdp", "2"}}));
  ASSERT_TRUE(calls.hub().waitForInvocations(calls.hub().invocations().size()));
  settle(200);
  EXPECT_FALSE(late.done());
  EXPECT_FALSE(log.contains(R"(B:offer u1 {"sdp":"2"})"));
  clock.advance(Millis(2000));
  ASSERT_TRUE(late.wait());
  EXPECT_FALSE(late.failed()) << late.error().toStdString();
  ASSERT_TRUE(waitForLog(R"(B:offer u1 {"sdp":"2"})"));
  EXPECT_FALSE(log.contains(R"(B:offer u1 {"sdp":"1"})"));
}

class CallHubInsecureTest : public CallHubTest {
protected:
  QJsonObject extraSettings() const override { return {{"apiBaseUrl", "http://api.example.test"}}; }
};

TEST_F(CallHubInsecureTest, APlainHttpEndpointIsRefused) {
  signIn("u1");
  CallSignalRService service;
  BackgroundTask<> task = connect(service, recording());
  EXPECT_EQ(task.error(), "Insecure SignalR URL: http://api.example.test. HTTPS is required for calling.");
  EXPECT_TRUE(log.isEmpty());
}

}  // namespace
