/*
 * Signs users in and out against a fake hub and checks the live connection that follows the
 * session. Signing in starts the client through the session hooks, the client connects to the hub,
 * and the hub's events move the shared screening controller from idle to screening and ended.
 * Take-over and hang-up go the other way, as requests to the backend. The retry delays run on the
 * test clock, while `waitFor` runs the event loop in real time, so a test that waits for a retry
 * has to advance the clock itself.
 */
#include "core/services/session/session_lifecycle.h"
#include "core/shared/services/auth/auth_storage.h"
#include "features/ai_calls/live/ai_call_live.h"
#include "features/ai_calls/services/ai_call_session_hooks.h"
#include "realtime/background_task.h"
#include "support/fake_hub.h"
#include "support/fake_network_links.h"
#include "support/run_task.h"
#include "support/test_world.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

FakeReply aiOk(const QJsonObject& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

class LiveClientTest : public TestWorld {
protected:
  // The hooks are registered before any test signs in, or a sign-in would start nothing. The
  // controller is shared between tests, so a call left from an earlier one is dismissed.
  void SetUp() override {
    TestWorld::SetUp();
    ASSERT_TRUE(registerAiCallSessionHooks());
    screening().dismiss();
  }
  // Session first, then the client, then a short turn of the event loop so that work already
  // queued can run before the base class takes the world down.
  void TearDown() override {
    taskResult(SessionLifecycle::ended());
    taskResult(AiCallLive::stop());
    QTest::qWait(20);
    TestWorld::TearDown();
  }
  static AiScreeningController& screening() { return AiCallLive::controller(); }
  static bool waitFor(const std::function<bool()>& done, int ms = 5000) { return QTest::qWaitFor(done, ms); }
  // There is no client after a sign-out and no hub while a retry is pending, so both pointers are
  // checked before the connection is asked.
  bool live() const {
    AiCallLiveClient* c = AiCallLive::client();
    return c && c->hub() && c->hub()->isConnected();
  }
  void signOut() { (void)runTask(AuthStorage::clear()); }
  // The payload is sent as the single argument of the event, whatever its type, which lets tests
  // pass a map, a number or a text.
  void send(const QString& event, const QJsonValue& payload) { aiHub.sendEvent(event, QJsonArray{payload}); }

  FakeNetworkLinks links;
  // Built on the base class's `backend`, which exists by the time the members are made.
  FakeHub aiHub{backend, QStringLiteral("/AiCallHub")};
};

}  // namespace

TEST_F(LiveClientTest, WithoutAUserNothingConnectsAndTheNextStartTriesAgain) {
  // A start without a user gives a client without a hub. That is not a failure, so no retry is
  // scheduled, and it is the sign-in below that leads to the connection.
  taskResult(AiCallLive::start());
  ASSERT_TRUE(AiCallLive::client());
  EXPECT_FALSE(AiCallLive::client()->hub());
  EXPECT_TRUE(aiHub.negotiations().isEmpty());
  EXPECT_FALSE(AiCallLive::client()->retryPending());

  signIn("u1", "access-1");
  ASSERT_TRUE(waitFor([&] { return live(); }));
  EXPECT_EQ(aiHub.negotiations().first().header("Authorization"), "Bearer access-1");
}

TEST_F(LiveClientTest, TheTokenIsAskedOnEveryConnection) {
  signIn("u1", "access-1");
  ASSERT_TRUE(waitFor([&] { return live(); }));
  // A new token does not touch the open connection. It is the drop on the next line that forces a
  // new one, which must then carry `access-2`.
  replaceToken("u1", "access-2");
  aiHub.dropAll();
  ASSERT_TRUE(waitFor([&] {
    // The delay before reconnecting runs on the test clock, so each poll moves it on by 50 ms.
    clock.advance(Millis(50));
    // `live()` alone could still be true from the first connection, before the drop is noticed.
    // The second handshake rules that out.
    return aiHub.handshakes() >= 2 && live();
  }));
  EXPECT_EQ(aiHub.upgradeOf(2)->header("Authorization"), "Bearer access-2");
}

TEST_F(LiveClientTest, HubEventsDriveTheScreening) {
  signIn();
  ASSERT_TRUE(waitFor([&] { return live(); }));
  // Outbound, and a call with no direction, are not screened.
  send("AiCallStarted", QJsonObject{{"callId", "o1"}, {"direction", "outbound"}});
  send("AiCallStarted", QJsonObject{{"callId", "o2"}});
  send("AiCallStarted", QJsonValue(42));
  // JSON text starts it like a map; the number id matches its text.
  send("AiCallStarted", QStringLiteral(R"({"callId":7,"direction":"inbound","room":"r7"})"));
  ASSERT_TRUE(waitFor([] { return screening().phase() == ScreeningPhase::screening; }));
  EXPECT_EQ(screening().call()->callId, "7");
  EXPECT_EQ(screening().call()->room, "r7");

  // Sent with the number 7 and without a speaker: it must match the call "7" and count as the
  // caller's line. The next one, with "ASSISTANT" in capitals, counts as the assistant's.
  send("AiCallTranscript", QJsonObject{{"callId", 7}, {"text", "Hi, it's Dana"}});
  send("AiCallTranscript", QJsonObject{{"callId", "7"}, {"text", "Hello"}, {"speaker", "ASSISTANT"}});
  // From here on the transcripts are dropped: an empty text, no call id, the id of another call
  // and a text that is not JSON. Of the six sent, two lines remain.
  send("AiCallTranscript", QJsonObject{{"callId", "7"}, {"text", ""}});
  send("AiCallTranscript", QJsonObject{{"text", "no id"}});
  send("AiCallTranscript", QJsonObject{{"callId", "8"}, {"text", "other call"}});
  send("AiCallTranscript", QStringLiteral("not json"));
  // Sent last, so once the phase is `ended` the transcripts before it have been handled and the
  // lines can be counted.
  send("AiCallEnded", QJsonObject{{"callId", "7"}});
  ASSERT_TRUE(waitFor([] { return screening().phase() == ScreeningPhase::ended; }));
  const QList<TranscriptLine> lines = screening().lines();
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0].speaker, TranscriptSpeaker::callee);
  EXPECT_EQ(lines[1].speaker, TranscriptSpeaker::ai);

  // Signing out clears the panel.
  send("AiCallStarted", QJsonObject{{"callId", "9"}, {"direction", "inbound"}, {"room", "r9"}});
  ASSERT_TRUE(waitFor([] { return screening().phase() == ScreeningPhase::screening; }));
  signOut();
  ASSERT_TRUE(waitFor([] { return screening().phase() == ScreeningPhase::idle; }));
  ASSERT_TRUE(waitFor([&] { return aiHub.openConnections() == 0; }));
}

TEST_F(LiveClientTest, TakeOverAndHangUpGoToTheService) {
  signIn();
  ASSERT_TRUE(waitFor([&] { return live(); }));
  // The service answers that the assistant is not muted. The take-over still succeeds, and
  // `aiMuted()` follows the answer instead of assuming silence.
  backend.on("POST", "/api/AiCall/supervise", aiOk(QJsonObject{{"aiMuted", false}}));
  backend.on("POST", "/api/AiCall/hangup", aiOk(QJsonObject{}));
  send("AiCallStarted", QJsonObject{{"callId", "c1"}, {"direction", "inbound"}, {"room", "room-1"}});
  ASSERT_TRUE(waitFor([] { return screening().phase() == ScreeningPhase::screening; }));

  BackgroundTask<bool> taking(screening().takeOver());
  ASSERT_TRUE(taking.wait());
  EXPECT_TRUE(*taking.value());
  EXPECT_FALSE(screening().aiMuted());
  EXPECT_EQ(backend.requestsTo("/api/AiCall/supervise").last().query.queryItemValue("room"), "room-1");

  BackgroundTask<bool> ending(screening().hangUp());
  ASSERT_TRUE(ending.wait());
  EXPECT_TRUE(*ending.value());
  EXPECT_EQ(backend.requestsTo("/api/AiCall/hangup").size(), 1);

  // A call with no room asks nothing and cannot be taken over.
  send("AiCallStarted", QJsonObject{{"callId", "c2"}, {"direction", "inbound"}});
  // Waits for the id, as the controller still holds the ended call `c1` until the new event
  // arrives.
  ASSERT_TRUE(waitFor([] { return screening().call() && screening().call()->callId == "c2"; }));
  BackgroundTask<bool> noRoom(screening().takeOver());
  ASSERT_TRUE(noRoom.wait());
  EXPECT_FALSE(*noRoom.value());
  // Still the one request from the first call, so the take-over without a room was turned down on
  // this side.
  EXPECT_EQ(backend.requestsTo("/api/AiCall/supervise").size(), 1);
}

TEST_F(LiveClientTest, AFailedStartAndAClosedHubAreRetriedWithGrowingDelays) {
  // Set before the sign-in, so that the very first connection is refused.
  aiHub.setHandshakeError("not now");
  signIn();
  ASSERT_TRUE(waitFor([&] { return AiCallLive::client() && AiCallLive::client()->retryPending(); }));
  const int refused = aiHub.handshakes();
  aiHub.setHandshakeError({});
  // The first retry is due after 2000 ms. At 1999 nothing may happen, and the real wait that
  // follows gives a retry that came too early time to show itself. One more millisecond sets it
  // off.
  clock.advance(Millis(1999));
  QTest::qWait(50);
  EXPECT_FALSE(live());
  EXPECT_EQ(aiHub.handshakes(), refused);
  clock.advance(Millis(1));
  ASSERT_TRUE(waitFor([&] { return live(); }));

  // Closed for good: a new connection later.
  aiHub.closeAll("gone", false);
  ASSERT_TRUE(waitFor([&] { return AiCallLive::client()->retryPending(); }));
  // 2000 ms are enough again: the connection that worked in between has kept the delay from
  // growing.
  clock.advance(Millis(2000));
  ASSERT_TRUE(waitFor([&] { return live(); }));

  // A change of the network retries at once.
  aiHub.setHandshakeError("down");
  aiHub.closeAll("gone", false);
  // Also waits for the hub to be gone, so that the `live()` below can only come from a new
  // connection.
  ASSERT_TRUE(waitFor([&] { return AiCallLive::client()->retryPending() && !AiCallLive::client()->hub(); }));
  aiHub.setHandshakeError({});
  // The clock is not advanced here, so it is the change of links that brings the connection back
  // and not the pending delay.
  links.setLinks({NetworkLink::ethernet});
  ASSERT_TRUE(waitFor([&] { return live(); }));
}

TEST_F(LiveClientTest, AStopDuringConnectLeavesNoConnection) {
  // The silent hub takes the connection but leaves it unanswered, which holds the client in the
  // middle of connecting when the stop arrives.
  aiHub.setSilent(true);
  signIn();
  ASSERT_TRUE(waitFor([&] { return !aiHub.upgrades().isEmpty(); }));
  taskResult(AiCallLive::stop());
  aiHub.setSilent(false);
  // Far beyond the first retry delay of 2000 ms, so a retry that survived the stop would have come
  // up by now.
  clock.advance(Millis(20000));
  QTest::qWait(100);
  EXPECT_EQ(aiHub.openConnections(), 0);
  EXPECT_FALSE(AiCallLive::client());
}

TEST_F(LiveClientTest, ManySessionsLeaveNoOpenConnection) {
  for (int i = 0; i < 50; ++i) {
    // The users alternate between `u0` and `u1`, so each session follows one of a different user.
    signIn(QStringLiteral("u%1").arg(i % 2));
    ASSERT_TRUE(waitFor([&] { return live(); })) << i;
    // The next sign-in follows without waiting for the old connection to close, so a close and a
    // new start may overlap. The check after the loop then requires that none of the fifty
    // connections is left.
    signOut();
  }
  ASSERT_TRUE(waitFor([&] { return aiHub.openConnections() == 0; }));
  EXPECT_FALSE(AiCallLive::client());
}
