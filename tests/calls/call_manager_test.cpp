/*
 * Runs the CallManager singleton in-process against a fake call hub, a scripted HTTP backend and a
 * clip player that records its plays. Retry, ringing, restart and duration timers follow the
 * fixture's fake clock, while the hub and backend traffic needs the event loop, so the tests
 * alternate clock.advance() with settle() or waitFor(). CallManagerTest supplies these fakes, and
 * the ICE fixtures derive from it with a user already signed in. The plain TEST cases at the end
 * need no fixture because they call static rules and payload builders directly.
 */
#include "calls_fixture.h"

#include "features/calls/services/call_audio_router.h"
#include "features/calls/services/call_manager.h"
#include "core/shared/services/auth/active_account_change.h"
#include "l10n/keys/call.h"
#include "support/fake_call_hub.h"
#include "support/fake_network_links.h"
#include "support/recording_clip_player.h"

#include <QJsonArray>

#include <memory>

namespace {

// A one-to-one connection that stays down and records what is asked of it.
class DownPeerLink final : public CallPeerLink {
public:
  bool hasPeerConnection() const override { return exists; }
  bool isPeerConnected() const override { return connected; }
  void setConfiguration(const QJsonObject& c) override { configurations << c; }
  // Stores the time of the request instead of acting on it, so a test can work out the gaps
  // between restarts. The fake clock supplies that time, which makes the gaps exact. The check
  // inside holds for each request: a renegotiation that is not an ICE restart fails the test.
  void requestRenegotiation(bool iceRestart) override {
    restarts << Clock::instance().monotonicMs();
    EXPECT_TRUE(iceRestart);
  }
  bool exists = true;
  // Stays false until a test sets it, since nothing here reacts to a restart. That is what keeps
  // the retry chain running.
  bool connected = false;
  QList<qint64> restarts;
  QList<QJsonObject> configurations;
};

class CallManagerTest : public CallsFixture {
protected:
  // The served list has a TURN relay with credentials, so the default load is neither empty, which
  // would bring retries, nor STUN only, which would leave a warning. Tests that want those cases
  // replace the reply afterwards.
  void SetUp() override {
    CallsFixture::SetUp();
    players.install();
    calls.serveIceConfig(QJsonObject{{"iceServers", QJsonArray{QJsonObject{{"urls", "turn:relay.test:3478"},
                                                                           {"username", "u"},
                                                                           {"credential", "c"}}}}});
  }
  CallManager& manager() { return CallManager::instance(); }
  // Signs u1 in and brings the manager's hub up.
  void connectHub() {
    // Signing in has to come first: the hub connection is opened for the signed-in user, and a
    // connect attempt that finds no user stops.
    signIn("u1", FakeCallHub::jwtFor("u1"));
    manager().initialize();
    ASSERT_TRUE(waitFor([&] { return manager().hub().isConnected(); }, 10000));
  }
  int changes = 0;
  // Context object for the connections to the manager's notifier. The manager is a singleton and
  // outlives the test, so the connections have to end with the fixture; otherwise a later
  // notification would run a lambda that refers to a destroyed test.
  QObject listener;
  void countChanges() { QObject::connect(&manager().changes(), &ChangeNotifier::changed, &listener, [this] { ++changes; }); }

  FakeNetworkLinks links;
  FakeCallHub calls{backend};
  ClipPlayerLog players;
};

TEST_F(CallManagerTest, PeersGetFriendlyNames) {
  // A name with "Hub" in it is wrapped with the product's name unless it already carries it, and
  // "Support Hub" takes the support name rather than the wrapping. Missing, blank, "UNKNOWN" and
  // id-shaped names (32 hex digits, or the dashed form) fall back to the generic caller. Anything
  // else is only trimmed.
  const QList<std::pair<std::optional<QString>, QString>> cases = {
      {"Garage Hub", "Halvix Hub (Garage Hub)"},
      {"halvix hub 2", "halvix hub 2"},
      {"Support Hub", "Halvix Support"},
      {"UNKNOWN", "Halvix Caller"},
      {"  ", "Halvix Caller"},
      {std::nullopt, "Halvix Caller"},
      {"0123456789abcdef0123456789abcdef", "Halvix Caller"},
      {"6f9619ff-8b86-d011-b42d-00c04fc964ff", "Halvix Caller"},
      {"  Ada  ", "Ada"},
  };
  for (const auto& [name, friendly] : cases)
    EXPECT_EQ(CallPeerLabels::friendlyCallerName(name), friendly) << name.value_or("(none)").toStdString();
  // The suffix is added once: an existing "(ai)" counts in either case and is left as written, and
  // an empty name stays empty instead of turning into a bare suffix.
  EXPECT_EQ(CallPeerLabels::markAiCallerName("Kitchen tablet"), "Kitchen tablet (AI)");
  EXPECT_EQ(CallPeerLabels::markAiCallerName("Kitchen tablet (ai)"), "Kitchen tablet (ai)");
  EXPECT_EQ(CallPeerLabels::markAiCallerName(""), "");

  signIn();
  manager().labels().registerLabel("u2", " Grace ");
  // A blank label must not overwrite a known one. " Grace " was stored trimmed, and registering
  // spaces leaves it in place.
  manager().labels().registerLabel("u2", "   ");
  EXPECT_EQ(manager().labels().labelFor("u2"), "Grace");
  EXPECT_EQ(manager().activeCallPeerLabel(), std::nullopt);
  manager().setCallState(CallPhase::calling, "u2", true);
  EXPECT_EQ(manager().activeCallPeerLabel(), "Grace");
  EXPECT_EQ(manager().labels().displayLabelFor("halvix-ai-group"), "Halvix AI");
  // No label is registered for u9, so the generic caller name is shown rather than the raw user
  // id.
  manager().setCallState(CallPhase::calling, "u9", true);
  EXPECT_EQ(manager().activeCallPeerLabel(), "Halvix Caller");
  manager().setCallState(CallPhase::idle, {});
  EXPECT_EQ(manager().incomingCallerLabel(), std::nullopt);
  manager().setPendingIncoming(PendingCallOffer{true, "u2", "k1"});
  EXPECT_EQ(manager().incomingCallerLabel(), "Grace");
}

TEST_F(CallManagerTest, ACallCountsAsAnsweredOnlyOnceItConnects) {
  struct Case {
    std::optional<QString> active;
    QString id;
    CallPhase phase;
    bool answered;
  };
  // Two conditions have to hold. The phase must be connecting or inCall, and the ids must agree,
  // where a missing or empty id on either side counts as agreeing. So active "a" with id "b" is
  // not answered even in inCall, while active "a" with an empty id is.
  const QList<Case> cases = {
      {"a", "a", CallPhase::ringing, false}, {"a", "a", CallPhase::calling, false},
      {"a", "b", CallPhase::inCall, false},  {"a", "", CallPhase::inCall, true},
      {"a", "a", CallPhase::connecting, true}, {std::nullopt, "b", CallPhase::inCall, true},
      {"", "b", CallPhase::connecting, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Call::answeredFor(c.active, c.id, c.phase), c.answered)
        << c.active.value_or("(none)").toStdString() << " " << c.id.toStdString() << " " << callPhaseName(c.phase).toStdString();
}

TEST_F(CallManagerTest, TheDurationRunsWhileInCallAndResetsInTheSameNotificationThatLeavesIt) {
  signIn();
  manager().setCallState(CallPhase::inCall, "u2");
  clock.advance(Millis(3000));
  EXPECT_EQ(CurrentCall::durationSeconds(&manager()), 3);
  EXPECT_TRUE(CurrentCall::connectedAt(&manager()));
  std::optional<std::pair<int, bool>> seen;
  // Reads the duration from inside the handler, because a listener redraws at that moment. If the
  // phase changed first and the start time were cleared later, this would see 3 seconds or a
  // leftover start time instead of 0 and none.
  QObject::connect(&manager().changes(), &ChangeNotifier::changed, &listener, [&] {
    seen = std::pair{CurrentCall::durationSeconds(&manager()), CurrentCall::connectedAt(&manager()).has_value()};
  });
  manager().setCallState(CallPhase::connecting, "u2");
  ASSERT_TRUE(seen);
  EXPECT_EQ(*seen, (std::pair{0, false}));
  // Another 3 seconds pass in the connecting phase, and the duration stays 0: time outside inCall
  // is not counted.
  clock.advance(Millis(3000));
  EXPECT_EQ(CurrentCall::durationSeconds(&manager()), 0);
}

TEST_F(CallManagerTest, TheCallerHearsRingbackUnlessTheCallOutputIsMuted) {
  signIn();
  manager().setCallIds(std::nullopt, std::nullopt);
  ASSERT_TRUE(manager().devices().toggleOutputMute());
  manager().setCallState(CallPhase::calling, "u2");
  clock.advance(Millis(1000));
  EXPECT_TRUE(players.playTimes("callRingback").isEmpty());
  manager().setCallState(CallPhase::idle, {});

  // The next call starts with its voices on.
  manager().setCallIds(std::nullopt, std::nullopt);
  EXPECT_FALSE(manager().devices().outputMuted());
  manager().setCallState(CallPhase::calling, "u2");
  clock.advance(Millis(1000));
  // One second of calling logs two plays here, against none over the same second in the muted call
  // above.
  EXPECT_EQ(players.playTimes("callRingback").size(), 2);
  manager().setCallState(CallPhase::inCall, "u2");
  EXPECT_FALSE(manager().ringing().ringback().isPlaying());
}

TEST_F(CallManagerTest, InitializeTwiceWatchesOnceAndConnectsOnce) {
  connectHub();
  // With the call made by connectHub() this makes three initializations in all.
  manager().initialize();
  manager().initialize();
  // Leaves time for a surplus handshake or config request to arrive, since the counts below would
  // otherwise pass simply by being read too early.
  settle(200);
  EXPECT_EQ(manager().hub().lifecycleSubscriptions(), 1);
  EXPECT_EQ(manager().hub().linkSubscriptions(), 1);
  EXPECT_EQ(calls.hub().handshakes(), 1);
  EXPECT_EQ(backend.requestsTo("/Call/ice-config").size(), 1);
  EXPECT_EQ(calls.userOf(calls.hub().liveConnections().value(0)), "u1");
}

TEST_F(CallManagerTest, AHubDropOutsideACallShowsAndTheReconnectClearsIt) {
  connectHub();
  countChanges();
  // The refusal is set before the connections are closed, so a reconnect attempt cannot slip
  // through while the test looks at the disconnected state.
  calls.hub().setHandshakeError("maintenance");
  calls.hub().closeAll();
  ASSERT_TRUE(waitFor([&] { return !manager().hub().isConnected(); }));
  EXPECT_EQ(manager().status(), "Call signaling disconnected");
  EXPECT_TRUE(manager().hub().hasRetryPending());

  // Every 5 s while the hub refuses, then it comes back.
  clock.advance(Millis(5000));
  // Waits until the refused attempt is over and its successor is scheduled. Advancing the clock
  // earlier would move it past a timer that does not exist yet, and the second 5 seconds would
  // fire nothing.
  ASSERT_TRUE(waitFor([&] { return !manager().hub().isConnecting() && manager().hub().hasRetryPending(); }));
  calls.hub().setHandshakeError({});
  clock.advance(Millis(5000));
  ASSERT_TRUE(waitFor([&] { return manager().hub().isConnected(); }));
  EXPECT_EQ(manager().status(), std::nullopt);
  // At least one change for showing the disconnected status and one for clearing it.
  EXPECT_GE(changes, 2);
}

TEST_F(CallManagerTest, AfterSignOutThePendingRetryFindsNoUserAndStops) {
  connectHub();
  calls.hub().closeAll();
  ASSERT_TRUE(waitFor([&] { return manager().hub().hasRetryPending(); }));
  (void)runTask(AuthStorage::clear());
  // The baseline already holds the negotiation of the first connect, so the test compares against
  // it and not against zero.
  const int before = calls.hub().negotiations().size();
  clock.advance(Millis(5000));
  settle(300);
  // The retry due at 5 seconds has already run. These 20 seconds would cover four more intervals,
  // so a retry that rescheduled itself without a user would show up in the count.
  clock.advance(Millis(20000));
  settle(100);
  EXPECT_EQ(calls.hub().negotiations().size(), before);
  EXPECT_FALSE(manager().hub().hasRetryPending());
}

TEST_F(CallManagerTest, MomentaryDropsShowReconnectingAtMostOnceInFiveSeconds) {
  connectHub();
  // The return value tells whether the message describes a momentary drop of the connection. A
  // refused hub method is a real error, so it gives false and is left to the caller.
  EXPECT_FALSE(manager().hub().coalesceHubDrop("Hub method refused"));
  EXPECT_TRUE(manager().hub().coalesceHubDrop("Call hub not connected"));
  EXPECT_EQ(manager().status(), "Reconnecting…");
  // Puts another status in place, so that a suppressed "Reconnecting…" can be told from one left
  // over from the first drop.
  manager().setCallState(CallPhase::inCall, "u2", false, QStringLiteral("Connected"));
  clock.advance(Millis(3000));
  // The drop at 3 seconds is still recognised and returns true, but the status is left alone. The
  // next one comes at 6 seconds, past the 5 second window that opened with the first, and shows
  // again.
  EXPECT_TRUE(manager().hub().coalesceHubDrop("Server timeout elapsed"));
  EXPECT_EQ(manager().status(), "Connected");
  clock.advance(Millis(3000));
  EXPECT_TRUE(manager().hub().coalesceHubDrop("WebSocket closed"));
  EXPECT_EQ(manager().status(), "Reconnecting…");
}

TEST_F(CallManagerTest, AnAccountSwitchHangsUpTheLiveCallOnTheOldHubAndDropsARingingOffer) {
  connectHub();
  manager().setCallState(CallPhase::inCall, "u2", true);
  manager().reconnectForAccountSwitch();
  EXPECT_EQ(manager().phase(), CallPhase::idle);
  // The manager already counts as disconnected here, yet the hang-up checked below still reaches
  // the hub, followed by the close of the old connection. Closing before sending would leave u2 in
  // a dead call.
  EXPECT_FALSE(manager().hub().isConnected());
  EXPECT_FALSE(manager().ice().cache().isLoaded());
  ASSERT_TRUE(calls.hub().waitForInvocations(1));
  EXPECT_EQ(calls.hub().invocations().last().target, "SendHangUp");
  EXPECT_EQ(calls.hub().invocations().last().arguments,
            (QJsonArray{"u2", QJsonObject{{"reason", "hangup"}}}));
  ASSERT_TRUE(waitFor([&] { return calls.hub().liveConnections().isEmpty(); }));

  // The next account's ringing: the session ends before it is answered.
  manager().setPendingIncoming(PendingCallOffer{true, "u3", "k1"});
  manager().setCallState(CallPhase::ringing, {});
  EXPECT_TRUE(manager().ringing().alertActive());
  EXPECT_TRUE(manager().ringing().hasTimeout());
  // A short step is enough for the chime to start, and it makes the count of one below a real
  // baseline.
  clock.advance(Millis(100));
  EXPECT_EQ(players.count("callChime", "play"), 1);
  manager().reconnectForAccountSwitch();
  EXPECT_FALSE(manager().hasPendingIncomingOffer());
  EXPECT_FALSE(manager().ringing().alertActive());
  EXPECT_FALSE(manager().ringing().hasTimeout());
  EXPECT_EQ(manager().phase(), CallPhase::idle);
  EXPECT_TRUE(manager().ringing().isEnded("k1")) << "it never rings again";
  // Goes past the 60 second ringing limit. An unchanged count shows that the chime is not
  // repeating and that no leftover timeout starts it again.
  clock.advance(Millis(61000));
  EXPECT_EQ(players.count("callChime", "play"), 1);
}

TEST_F(CallManagerTest, TheAccountsEndHangsUpALiveCallBeforeItsHubStops) {
  connectHub();
  manager().setCallState(CallPhase::calling, "u2", true);
  // An outgoing call and a waiting offer from someone else exist together, so the teardown has
  // both to clean up: a hang-up to send and ringing to silence.
  manager().setPendingIncoming(PendingCallOffer{false, "u3", "k2"});
  runTask(ActiveAccountChange::teardown());
  ASSERT_TRUE(calls.hub().waitForInvocations(1));
  EXPECT_EQ(calls.hub().invocations().last().target, "SendHangUp");
  ASSERT_TRUE(waitFor([&] { return calls.hub().liveConnections().isEmpty(); }));
  // Nothing of it rings on.
  const int plays = players.events().size();
  clock.advance(Millis(61000));
  EXPECT_EQ(players.events().size(), plays);
}

TEST_F(CallManagerTest, AnUnansweredOfferTimesOutAfterSixtySeconds) {
  connectHub();
  manager().setPendingIncoming(PendingCallOffer{true, "u3", "k1"});
  manager().setCallState(CallPhase::ringing, {});
  // The hub stays up meanwhile: it pings every few seconds.
  for (int i = 0; i < 59; ++i) {
    // Pings at 0, 5, 10 and so on up to 55 seconds keep the client's server timeout from firing on
    // the fake clock. The settle() lets the ping be received before time moves on; without it the
    // hub could drop and disturb the test.
    if (i % 5 == 0) {
      calls.hub().ping();
      settle(20);
    }
    clock.advance(Millis(1000));
  }
  // 59 steps of 1000 ms have passed, one short of the limit. The single step below reaches 60
  // seconds exactly, which pins the timeout from both sides.
  EXPECT_TRUE(manager().hasPendingIncomingOffer());
  EXPECT_TRUE(manager().hub().isConnected());
  clock.advance(Millis(1000));
  EXPECT_FALSE(manager().hasPendingIncomingOffer());
  EXPECT_EQ(manager().status(), "Call timed out");
  EXPECT_EQ(manager().phase(), CallPhase::idle);
  ASSERT_TRUE(calls.hub().waitForInvocations(1));
  // The caller is told "timeout", which sets an unanswered call apart from the "hangup" sent when
  // a live call is ended.
  EXPECT_EQ(calls.hub().invocations().last().arguments, (QJsonArray{"u3", QJsonObject{{"reason", "timeout"}}}));
}

}  // namespace

namespace {

class CallIceTest : public CallManagerTest {
protected:
  void SetUp() override {
    CallManagerTest::SetUp();
    signIn();
  }
  // Runs `task` while the fake clock moves in 100 ms steps; the fake time it took.
  qint64 fakeMsToFinish(QCoro::Task<> task, int limitMs = 20000) {
    // Lets pending replies be handled before each step of the clock, so time does not run ahead of
    // work that is ready to finish. The result is a multiple of 100 ms and can exceed the true
    // delay slightly. With the default limit the loop makes at most 200 steps, and a task still
    // running after that fails the check below.
    BackgroundTask<> t(std::move(task));
    const qint64 start = clock.monotonicMs();
    for (int i = 0; i < limitMs / 100 && !t.done(); ++i) {
      settle(5);
      if (t.done()) break;
      clock.advance(Millis(100));
    }
    EXPECT_TRUE(t.wait(2000));
    return clock.monotonicMs() - start;
  }
  QStringList iceBreadcrumbs() {
    QStringList out;
    for (const CrashBreadcrumb& b : CrashReporter::instance().breadcrumbs())
      if (b.category == "call.ice") out << b.level + " " + b.message;
    return out;
  }
};

TEST_F(CallIceTest, AnEmptyRefreshAfterAGoodLoadIsTriedAgainAfter600Ms) {
  // The credentials run out 10 seconds from the fake now, so the second ensure() fetches again
  // instead of resting on the cached list.
  const QJsonObject soon{{"iceServers", QJsonArray{QJsonObject{{"urls", "turn:relay.test"}}}},
                         {"credentialExpiresAt", clock.nowUtc().addSecs(10).toString(Qt::ISODate)}};
  calls.serveIceConfig(soon);
  BackgroundTask<> first(manager().ice().ensure());
  ASSERT_TRUE(first.wait());
  calls.serveIceConfig(QJsonObject{{"iceServers", QJsonArray{}}});
  backend.clearLog();
  const auto fetches = [&] { return backend.requestsTo("/Call/ice-config").size(); };
  BackgroundTask<> second(manager().ice().ensure());
  ASSERT_TRUE(waitFor([&] { return fetches() == 1; }));
  // The empty reply has to be processed, and the retry timer armed, before the clock moves.
  // Otherwise the 599 ms would be counted from the wrong moment.
  settle(100);
  clock.advance(Millis(599));
  settle(100);
  EXPECT_EQ(fetches(), 1);
  clock.advance(Millis(1));
  ASSERT_TRUE(waitFor([&] { return fetches() == 2; }));
  settle(100);
  // The second retry keeps the same 600 ms delay. It is also the last: three fetches in all, and
  // the 5 seconds further down bring no fourth.
  clock.advance(Millis(600));
  ASSERT_TRUE(waitFor([&] { return fetches() == 3; }));
  ASSERT_TRUE(second.wait());
  clock.advance(Millis(5000));
  settle(100);
  EXPECT_EQ(fetches(), 3);
  // The list that worked stays in use.
  EXPECT_EQ(manager().ice().configuration()["iceServers"].toArray().size(), 1);
}

TEST_F(CallIceTest, ASlowFetchHoldsANewConnectionForFourSecondsAtMost) {
  backend.on("GET", "/Call/ice-config", okData(QJsonObject{{"iceServers", QJsonArray{}}}).after(Millis(10000)));
  const qint64 took = fakeMsToFinish(manager().ice().refreshBeforeUse());
  // The reply is held back for 10000 ms, so the wait ends at its own limit. The upper bound leaves
  // room for the 100 ms steps of fakeMsToFinish().
  EXPECT_GE(took, 4000);
  EXPECT_LT(took, 4300);
}

TEST_F(CallIceTest, AListWithoutTurnIsUsedAndLeavesAWarning) {
  calls.serveIceConfig(QJsonObject{{"iceServers", QJsonArray{QJsonObject{{"urls", "stun:stun.test"}}}}});
  fakeMsToFinish(manager().ice().ensure());
  // Compares the whole list, so a second breadcrumb in this category would fail the test as well
  // as a missing one.
  EXPECT_EQ(iceBreadcrumbs(), QStringList{"warning ICE config stunOnly (1 servers, no usable TURN relay)"});
  // A single "urls" string is turned into an array, and the SDP semantics are added to whatever
  // the backend sent.
  EXPECT_EQ(manager().ice().configuration(),
            (QJsonObject{{"iceServers", QJsonArray{QJsonObject{{"urls", QJsonArray{"stun:stun.test"}}}}},
                         {"sdpSemantics", "unified-plan"}}));
}

TEST_F(CallIceTest, WithNothingFetchedAndNoFallbackSettingThereIsNoServer) {
  backend.on("GET", "/Call/ice-config", FakeReply::raw(503));
  fakeMsToFinish(manager().ice().ensure());
  // An HTTP failure gets the same three tries as an empty list.
  EXPECT_EQ(backend.requestsTo("/Call/ice-config").size(), 3);
  EXPECT_EQ(manager().ice().configuration()["iceServers"].toArray(), QJsonArray{});
}

class CallIceFallbackTest : public CallIceTest {
protected:
  // The only difference from CallIceTest is this setting, so the two tests with a failing backend
  // show the fallback present and absent.
  QJsonObject extraSettings() const override { return {{"publicStunUrl", "stun:stun.fallback.test:3478"}}; }
};

TEST_F(CallIceFallbackTest, WithNothingFetchedThePublicStunSettingIsTheOneServer) {
  backend.on("GET", "/Call/ice-config", FakeReply::raw(503));
  fakeMsToFinish(manager().ice().ensure());
  EXPECT_EQ(manager().ice().configuration()["iceServers"].toArray(),
            (QJsonArray{QJsonObject{{"urls", QJsonArray{"stun:stun.fallback.test:3478"}}}}));
}

TEST_F(CallIceTest, ADroppedConnectionIsRestartedWithGrowingDelaysUntilItIsBack) {
  // The delay is 1200 ms doubled per attempt, and the exponent is kept between 0 and 4. Attempt 4
  // gives 1200 × 16 = 19200, attempt 9 gives the same, and -1 is treated as 0.
  EXPECT_EQ(CallRenegotiation::iceRestartBackoffMs(-1), 1200);
  EXPECT_EQ(CallRenegotiation::iceRestartBackoffMs(0), 1200);
  EXPECT_EQ(CallRenegotiation::iceRestartBackoffMs(4), 19200);
  EXPECT_EQ(CallRenegotiation::iceRestartBackoffMs(9), 19200);

  DownPeerLink link;
  manager().setPeerLink(&link);
  manager().initialize();
  // Fresh servers: the restarts need no fetch. The hub is up first (its
  // connect asks a live call for a restart of its own).
  ASSERT_TRUE(waitFor([&] { return manager().ice().cache().isLoaded() && manager().hub().isConnected(); }));
  manager().setCallState(CallPhase::inCall, "u2");
  const qint64 start = clock.monotonicMs();
  // The change of network is what starts the chain of restarts; from here each timer that finds
  // the link down asks for a restart and arms the next.
  links.setLinks({NetworkLink::ethernet});
  // 600 steps of 100 ms make 60 seconds. Restarts fall at 1.2, 3.6, 8.4, 18, 37.2 and 56.4
  // seconds, so six fit, and the cap of 19200 ms is seen twice.
  for (int i = 0; i < 600; ++i) {
    clock.advance(Millis(100));
    if (i % 20 == 0) settle(5);
  }
  settle(50);
  QList<qint64> gaps;
  qint64 previous = start;
  for (qint64 at : link.restarts) {
    gaps << at - previous;
    previous = at;
  }
  ASSERT_GE(gaps.size(), 5);
  EXPECT_EQ(gaps.mid(0, 6), (QList<qint64>{1200, 2400, 4800, 9600, 19200, 19200}).mid(0, gaps.size()));

  // Connected again: the next timer finds it so and the count starts over.
  link.connected = true;
  // The seventh timer is due at 75.6 seconds, 15.6 from here, so 20 seconds are sure to reach it.
  // It finds the link connected, asks for nothing and resets the attempts.
  clock.advance(Millis(20000));
  EXPECT_EQ(manager().call()->renegotiation().iceRestartAttempts(), 0);
  EXPECT_FALSE(manager().call()->renegotiation().hasIceRestartPending());
  const int restarts = link.restarts.size();
  link.connected = false;
  manager().call()->renegotiation().scheduleIceRestart();
  // After the reset the first delay is 1200 ms again; had the count been kept, this step would be
  // far too short.
  clock.advance(Millis(1200));
  EXPECT_EQ(link.restarts.size(), restarts + 1);
  // Going idle cancels the timer that the last restart armed. A minute without a new request
  // proves it, as no delay is longer than 19.2 seconds.
  manager().setCallState(CallPhase::idle, {});
  clock.advance(Millis(60000));
  EXPECT_EQ(link.restarts.size(), restarts + 1);
  // The link lives on this test's stack while the manager lives on, so it has to be detached
  // before it goes out of scope.
  manager().setPeerLink(nullptr);
}

TEST_F(CallIceTest, WithoutAOneToOneConnectionEachAttemptFindsNothingAndWaitsLonger) {
  manager().initialize();
  ASSERT_TRUE(waitFor([&] { return manager().ice().cache().isLoaded(); }));
  manager().setCallState(CallPhase::inCall, {});
  links.setLinks({NetworkLink::wifi, NetworkLink::vpn});
  // A single advance of 8400 ms runs three timers, although each is armed only when the one before
  // it fires. An attempt counts even when there is no connection to restart, hence 3 with the 9600
  // ms timer pending.
  clock.advance(Millis(1200 + 2400 + 4800));
  settle(20);
  EXPECT_EQ(manager().call()->renegotiation().iceRestartAttempts(), 3);
  EXPECT_TRUE(manager().call()->renegotiation().hasIceRestartPending());
  // The same links again are no change.
  links.setLinks({NetworkLink::wifi, NetworkLink::vpn});
  // Losing the network altogether does not start or count an attempt either.
  links.setLinks({NetworkLink::none});
  EXPECT_EQ(manager().call()->renegotiation().iceRestartAttempts(), 3);
}

}  // namespace

namespace {

TEST(CallManagerRules, WhoRingsWhoRenegotiatesAndWhatTheSignalsCarry) {
  // An offer while busy: declined as busy unless it is the peer's or the ringing caller's own.
  struct Busy {
    const char* sender;
    std::optional<QString> incoming;
    const char* offerCallId;
    bool declined;
  };
  // The first and last arguments are the current peer and the ringing caller. A stranger "b" is
  // also let through when its call id equals the ringing one, k1. An empty id never counts as such
  // a match, so that offer is declined.
  for (const Busy& c : {Busy{"a", "k1", "k2", false}, Busy{"p", "k1", "k9", false}, Busy{"b", "k1", "k9", true},
                        Busy{"b", "k1", "", true}, Busy{"b", "k1", "k1", false}})
    EXPECT_EQ(CallInbound::shouldBusyDecline("a", c.sender, c.incoming, c.offerCallId, "p"), c.declined)
        << c.sender << " " << c.offerCallId;
  // Only the call's peer renegotiates it; a matching call id from anyone else does not.
  struct Renegotiation {
    const char* sender;
    std::optional<QString> active;
    const char* offerCallId;
    bool renegotiates;
  };
  // The sender is checked first, then the ids, which conflict only when both are present. So "a"
  // passes with an empty id or with no active id, and fails with k2 against k1.
  for (const Renegotiation& c : {Renegotiation{"a", "k1", "k1", true}, Renegotiation{"a", "k1", "", true},
                                 Renegotiation{"a", std::nullopt, "k7", true}, Renegotiation{"a", "k1", "k2", false},
                                 Renegotiation{"c", "k1", "k1", false}})
    EXPECT_EQ(CallInbound::isForActiveCall("a", c.sender, c.active, c.offerCallId), c.renegotiates)
        << c.sender << " " << c.offerCallId;

  // Avatar address, device id and name are trimmed on the way in. The AI flag does two things: it
  // marks the name and adds callerKind.
  EXPECT_EQ(Call::buildOfferPayload(true, QString("k1"), " https://x/p.png ", " dev ", "  Kitchen ",
                                                   "v=0", "offer", true),
            (QJsonObject{{"sdp", "v=0"}, {"type", "offer"}, {"callType", "video"}, {"callId", "k1"},
                         {"callerName", "Kitchen (AI)"}, {"callerAvatarUrl", "https://x/p.png"},
                         {"callerDeviceId", "dev"}, {"callerKind", "ai_agent"}}));
  // Blank and missing values leave their keys out altogether instead of sending empty strings.
  EXPECT_EQ(Call::buildOfferPayload(false, std::nullopt, "", "", " ", "v=0", "offer", false),
            (QJsonObject{{"sdp", "v=0"}, {"type", "offer"}, {"callType", "voice"}}));
  EXPECT_EQ(CallRenegotiation::buildOfferPayload(QString("k1"), "v=0", "offer", false),
            (QJsonObject{{"sdp", "v=0"}, {"type", "offer"}, {"callType", "voice"}, {"renegotiation", true}, {"callId", "k1"}}));

  // A second video stream of the peer is its screen, or the one it named.
  EXPECT_TRUE(CallLink::incomingStreamIsScreen(false, "", true, "cam", true, "other"));
  // Each of the next three cases changes one argument of the case above and turns the answer to
  // no; in the last of them the stream is the known camera "cam" itself. The final case is a yes
  // by name alone, since the stream matches the announced "shared" with no camera known.
  EXPECT_FALSE(CallLink::incomingStreamIsScreen(true, "", true, "cam", true, "other"));
  EXPECT_FALSE(CallLink::incomingStreamIsScreen(false, "", false, "cam", true, "other"));
  EXPECT_FALSE(CallLink::incomingStreamIsScreen(false, "", true, "cam", true, "cam"));
  EXPECT_TRUE(CallLink::incomingStreamIsScreen(true, "shared", false, "", false, "shared"));

  // Matching ignores case, surrounding spaces and the exclamation mark, but takes the whole name:
  // "assistant" matches while "assistant bot" does not.
  for (const char* ai : {"  The AI! ", "Halvix-AI", "دستیار هوشمند", "assistant"})
    EXPECT_TRUE(AiCallTarget::matches(QString::fromUtf8(ai))) << ai;
  for (const char* person : {"my ai", "assistant bot", "u2"})
    EXPECT_FALSE(AiCallTarget::matches(QString::fromUtf8(person))) << person;

  EXPECT_EQ(CallLocalMedia::cameraConstraints(),
            (QVariantMap{{"width", QVariantMap{{"min", 320}, {"ideal", 640}, {"max", 1280}}},
                         {"height", QVariantMap{{"min", 240}, {"ideal", 480}, {"max", 720}}}}));
  EXPECT_EQ(CallLocalMedia::mediaConstraints(false).value("video"), QVariant(false));
}

TEST(CallManagerRules, AMultiCameraMessageIsReadLeniently) {
  // The entries are out of order, one index is a fraction and one entry is not an object. An index
  // of 0.9 is read as 0, so "Front" comes before "Back" in the result, and the string is skipped.
  const QJsonArray two{QJsonObject{{"i", 1}, {"label", "Back"}, {"facing", "environment"}},
                       QJsonObject{{"i", 0.9}, {"label", "Front"}}, "not a camera"};
  struct Case {
    const char* name;
    QJsonObject payload;
    MultiCamState state;
  };
  // Without a count the number of readable labels is used, here 2. A count that is present wins
  // over the labels, which are still all kept, and a count of 0 means the same as no multi-camera
  // message.
  const QList<Case> cases = {
      {"other kind", {{"kind", "mediaState"}, {"cameras", two}}, MultiCamState::single()},
      {"count from the labels", {{"kind", "multiCam"}, {"cameras", two}},
       MultiCamState{2, {MultiCamLabel{0, "Front", {}}, MultiCamLabel{1, "Back", "environment"}}}},
      {"count of one", {{"kind", "multiCam"}, {"count", 1}, {"cameras", two}},
       MultiCamState{1, {MultiCamLabel{0, "Front", {}}, MultiCamLabel{1, "Back", "environment"}}}},
      {"a stop", {{"kind", "multiCam"}, {"count", 0}, {"cameras", QJsonArray{}}}, MultiCamState::single()},
  };
  for (const Case& c : cases) EXPECT_EQ(parseMultiCamPayload(c.payload), c.state) << c.name;
  const QList<MultiCamLabel> labels{MultiCamLabel{0, "Front", "user"}, MultiCamLabel{1, "USB", {}}};
  EXPECT_EQ(parseMultiCamPayload(buildMultiCamPayload(QString("k1"), "u1", labels)), (MultiCamState{2, labels}));
  // An empty label list builds the stop message with count 0, and a missing call id leaves its key
  // out.
  EXPECT_EQ(buildMultiCamPayload(std::nullopt, "u1", {}),
            (QJsonObject{{"kind", "multiCam"}, {"fromUserId", "u1"}, {"count", 0}, {"cameras", QJsonArray{}}}));
}

TEST_F(CallManagerTest, RoutesAreRecordedAndEachCallStartsOnItsDefault) {
  {
    // The inner scope ends the first call's route object before the next one is made. The route
    // itself is held by the router and survives, while mute and manual choice belong to the object
    // and do not.
    CallAudioRoute last;
    last.setRouteManual(AudioRoute::wiredHeadset);
    last.setOutputMuted(true);
  }
  EXPECT_EQ(CallAudioRouter::currentRoute(), AudioRoute::wiredHeadset);
  // What the user chose in the last call is not the next one's.
  CallAudioRoute next;
  EXPECT_FALSE(next.outputMuted());
  EXPECT_FALSE(next.manualChoice());
  next.applyDefault(true);
  EXPECT_EQ(CallAudioRouter::currentRoute(), AudioRoute::speaker);
  next.applyDefault(false);
  EXPECT_EQ(CallAudioRouter::currentRoute(), AudioRoute::earpiece);
  // The user's choice stands for the rest of the call, and goes with it.
  signIn();
  manager().setCallState(CallPhase::inCall, "u2");
  ASSERT_TRUE(manager().controls());
  CallAudioRoute& audio = manager().controls()->audio();
  ASSERT_TRUE(runTask(manager().devices().setAudioRoute(AudioRoute::bluetooth)));
  // For a video-style default this would pick the speaker, as it did above, but a manual choice
  // turns applyDefault() into a no-op.
  audio.applyDefault(true);
  EXPECT_EQ(CallAudioRouter::currentRoute(), AudioRoute::bluetooth);
  EXPECT_TRUE(audio.manualChoice());
  // From Bluetooth the toggle goes to the speaker. Toggling again leads to the earpiece, not back
  // to Bluetooth.
  ASSERT_TRUE(runTask(manager().devices().toggleSpeaker()));
  EXPECT_EQ(CallAudioRouter::currentRoute(), AudioRoute::speaker);
  ASSERT_TRUE(runTask(manager().devices().toggleSpeaker()));
  EXPECT_EQ(CallAudioRouter::currentRoute(), AudioRoute::earpiece);
  manager().setCallState(CallPhase::idle, {});
  manager().setCallState(CallPhase::inCall, "u3");
  // Fetched again through controls() and not through the earlier reference, which belongs to the
  // call that went idle.
  EXPECT_FALSE(manager().controls()->audio().manualChoice());
  EXPECT_EQ(runTask(CallAudioRouter::availableRoutes()), (QList<AudioRoute>{AudioRoute::earpiece, AudioRoute::speaker}));
  QObject context;
  const AppLocalizations& texts = AppLocalizations::of(&context);
  QStringList labels;
  for (AudioRoute r : {AudioRoute::earpiece, AudioRoute::speaker, AudioRoute::bluetooth, AudioRoute::wiredHeadset})
    labels << AudioRouteL10n::localizedLabel(r, texts);
  EXPECT_EQ(labels, (QStringList{texts.text(tx::callAudioRouteEarpiece), texts.text(tx::callAudioRouteSpeaker),
                                 texts.text(tx::callAudioRouteBluetooth), texts.text(tx::callAudioRouteWiredHeadset)}));
  // Guards against two routes sharing one text, which the comparison above cannot notice because
  // both sides use the same keys.
  labels.removeDuplicates();
  EXPECT_EQ(labels.size(), 4);
}

}  // namespace
