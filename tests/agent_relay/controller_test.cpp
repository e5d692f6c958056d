// The relay controller against the fake backend: names, grants in force,
// saving with the list read again, revoking with the earlier list back on a
// refusal, the search, every step of the send machine and the reply echo.

#include "relay_world.h"

#include "features/agent_relay/presentation/controller/agent_relay_controller.h"
#include "features/agent_relay/services/agent_relay_inbox.h"

#include <QSignalSpy>

namespace {

// Drives AgentRelayController against the fake backend and checks both what it answers and the
// state it leaves behind. Tests fill the backend's grants first and then call load(), which builds
// the controller and runs its first load to the end. The backend reads the fixture's lists anew at
// each request, so a change made there later stays unseen until the controller asks again. Names
// and relayed messages pass through the AgentRelayInbox singleton, which outlives the controller,
// so some checks look there instead.
class RelayControllerTest : public RelayWorld {
protected:
  // A failed ASSERT leaves only this helper, not the test that called it. That is why callers wrap
  // it in ASSERT_NO_FATAL_FAILURE; without that they would go on with a controller that is null or
  // half loaded.
  void load() {
    ctl = std::make_unique<AgentRelayController>();
    ASSERT_TRUE(runTask(ctl->load()));
    ASSERT_FALSE(ctl->loading());
  }
  std::unique_ptr<AgentRelayController> ctl;
};

TEST_F(RelayControllerTest, NamesAndTheGrantsInForce) {
  // The list now holds three people, one of them the signed-in user, so the size of 2 below shows
  // that the own entry is filtered out.
  connections.append(person("me", "c-me", "Me", "Myself", "me@example.com", "me"));
  addGrant("g-old", "u-sam", "outbound", {"a2a:*"}, "ask-first", "2026-01-01T00:00:00Z");
  addGrant("g-rev", "u-sam", "outbound", {"a2a:*"});
  // A QJsonArray hands out copies, so the object is taken out, changed and stored back. Index 1 is
  // g-rev because addGrant appends in call order.
  QJsonObject revokedGrant = grants[1].toObject();
  revokedGrant.insert("revoked", true);
  grants[1] = revokedGrant;
  // addGrant only appends. Unlike a grant created by POST it supersedes nothing, so g-voice and
  // g-text are in force side by side for the same person and direction.
  addGrant("g-voice", "u-sam", "outbound", {"a2a:relay-voice", "a2a:notify"});
  addGrant("g-text", "u-sam", "outbound", {"a2a:relay-text"});
  addGrant("g-in", "u-sam", "inbound", {"a2a:relay-text"});
  ASSERT_NO_FATAL_FAILURE(load());
  EXPECT_EQ(ctl->connections().size(), 2) << "the user is not their own connection";
  EXPECT_EQ(ctl->displayName(""), "someone");
  EXPECT_EQ(ctl->displayName("me"), "you");
  EXPECT_EQ(ctl->displayName("u-sam"), "Sam Example");
  EXPECT_EQ(ctl->displayName("u-stranger"), "u-stranger");
  // Of the four outbound grants, g-old is past its expiry and g-rev is revoked. That leaves
  // g-voice and g-text, and the first in list order is the active one.
  EXPECT_EQ(ctl->activeGrant("u-sam", RelayDirection::outbound)->id, "g-voice") << "expired and revoked never count";
  EXPECT_EQ(ctl->grantsFor("u-sam", RelayDirection::outbound).size(), 2);
  // The types come from the active grant alone: relay-text is missing although g-text, also in
  // force, would allow it.
  EXPECT_EQ(ctl->allowedSendTypes("u-sam"), (QList<RelayMessageType>{RelayMessageType::relayVoice, RelayMessageType::notify}));
  EXPECT_TRUE(ctl->allowedSendTypes("u-noor").isEmpty());
  EXPECT_EQ(AgentRelayInbox::instance().nameOf("u-sam"), "Sam Example");
  EXPECT_TRUE(AgentRelayInbox::instance().isListening());
  ctl.reset();
  EXPECT_EQ(AgentRelayInbox::instance().nameOf("u-sam"), "Sam Example") << "the names outlive the screen";
}

TEST_F(RelayControllerTest, ALoadThatFailsSaysSoAndKeepsWhatCame) {
  // A queued reply answers one request, then the standing handler takes over again. This makes the
  // first load fail and lets the second succeed without further setup.
  backend.enqueue("GET", "/AgentRelay/grants", FakeReply::json(QJsonObject{{"success", false}, {"message", "x"}}, 500));
  ASSERT_NO_FATAL_FAILURE(load());
  EXPECT_EQ(ctl->error(), std::optional<QString>("Could not load your relay permissions."));
  EXPECT_EQ(ctl->connections().size(), 2);
  ASSERT_TRUE(runTask(ctl->load()));
  EXPECT_EQ(ctl->error(), std::nullopt);
}

TEST_F(RelayControllerTest, SavingReadsTheListAgainAndRevokeComesBackOnRefusal) {
  addGrant("g-1", "u-sam", "outbound", {"a2a:*"}, "auto-low-risk");
  addGrant("g-2", "u-sam", "inbound", {"a2a:relay-text"});
  ASSERT_NO_FATAL_FAILURE(load());
  // An empty choice is turned down before anything is sent; the request count further down would
  // be higher otherwise.
  EXPECT_EQ(runTask(ctl->saveGrant(RelayAutonomy::askFirst, {}, RelayDirection::outbound, std::nullopt, "u-sam")).value(),
            std::optional<QString>("Choose at least one capability."));
  const QDateTime expiry = clock.nowUtc().addSecs(86400);
  // The backend marks g-1 revoked when it stores the new grant, but answers only with the new one.
  // The controller learns the rest by reading the list again.
  EXPECT_EQ(runTask(ctl->saveGrant(RelayAutonomy::askFirst, {RelayCapability::relayText}, RelayDirection::outbound, expiry,
                                   "u-sam")).value(),
            std::nullopt);
  EXPECT_EQ(posts("/AgentRelay/grants").last().json().value("expiresUtc").toString(), AgentRelayController::isoUtc(expiry));
  const std::optional<RelayGrant> out = ctl->activeGrant("u-sam", RelayDirection::outbound);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->capabilities, QList<RelayCapability>{RelayCapability::relayText});
  EXPECT_EQ(ctl->grantsFor("u-sam", RelayDirection::outbound).size(), 1) << "the broader grant is gone, here and there";
  EXPECT_TRUE(ctl->activeGrant("u-sam", RelayDirection::inbound)) << "the inbound side stays";
  // Counts both GET and POST on this path. Three also proves that the refused empty choice above
  // made no request.
  EXPECT_EQ(backend.requestsTo("/AgentRelay/grants").size(), 3) << "load, create, and the list read again";

  backend.enqueue("POST", "/AgentRelay/grants", FakeReply::json(QJsonObject{{"success", false}}, 500));
  EXPECT_EQ(runTask(ctl->saveGrant(RelayAutonomy::askFirst, {RelayCapability::notify}, RelayDirection::inbound,
                                   std::nullopt, "u-sam")).value(),
            std::optional<QString>("Could not save the permission."));
  EXPECT_FALSE(ctl->saving());

  // The id is copied now because the grant leaves the active list as soon as revoking starts.
  const QString inbound = ctl->activeGrant("u-sam", RelayDirection::inbound)->id;
  // The delay keeps the refusal back long enough to look at the state between the click and the
  // answer.
  backend.enqueue("POST", "/AgentRelay/grants/" + inbound + "/revoke",
                  FakeReply::json(QJsonObject{{"success", false}}, 500).after(Millis(500)));
  // The outer optional tells whether the call has finished, the inner one holds its error text or
  // nothing on success. A single optional could not tell "still running" from "revoked without
  // error".
  std::optional<std::optional<QString>> revoked;
  // The lambda captures nothing and takes all it needs as parameters, which are copied into the
  // coroutine's frame. Captures would live in the temporary lambda object, which is gone after
  // this statement while the coroutine is still waiting.
  fireAndForget([](AgentRelayController* c, QString id, std::optional<std::optional<QString>>* out) -> QCoro::Task<> {
    *out = co_await c->revokeGrant(id);
  }(ctl.get(), inbound, &revoked), QStringLiteral("test"));
  EXPECT_FALSE(ctl->activeGrant("u-sam", RelayDirection::inbound)) << "shown as revoked at once";
  ASSERT_TRUE(driveUntil(clock, [&] { return revoked.has_value(); }, 5000, Millis(50)));
  EXPECT_EQ(*revoked, std::optional<QString>("Could not revoke the permission."));
  EXPECT_TRUE(ctl->activeGrant("u-sam", RelayDirection::inbound)) << "the grant is back";
}

TEST_F(RelayControllerTest, SearchFindsConnectionsHereAndThere) {
  ASSERT_NO_FATAL_FAILURE(load());
  backend.enqueue("GET", "/connections/search", FakeReply::json(QJsonObject{{"success", false}}, 500));
  QList<ConnectionListItem> found = runTask(ctl->searchConnections("  NOOR@ex ")).value();
  ASSERT_EQ(found.size(), 1) << "a failing backend search leaves the local match";
  EXPECT_EQ(found[0].user.userId, "u-noor");
  backend.enqueue("GET", "/connections/search",
                  ok(QJsonArray{QJsonObject{{"connectionId", " c-sam "}}, QJsonObject{{"connectionId", "c-stranger"}}}));
  // "zz" matches nobody locally, so Sam can only come from the backend's answer. His id arrives as
  // " c-sam " and is trimmed before the comparison; c-stranger belongs to no loaded connection and
  // is dropped.
  found = runTask(ctl->searchConnections("zz")).value();
  ASSERT_EQ(found.size(), 1) << "only the user's connections";
  EXPECT_EQ(found[0].user.userId, "u-sam");
  // A blank query is no filter: both connections come back.
  EXPECT_EQ(runTask(ctl->searchConnections("  ")).value().size(), 2);
}

TEST_F(RelayControllerTest, TheSendMachineThroughEveryStep) {
  addGrant("g-1", "u-sam", "outbound", {"a2a:*"}, "ask-first");
  peersAcceptingMe.insert("u-sam");
  ASSERT_NO_FATAL_FAILURE(load());
  QList<RelaySendPhase> phases;
  // Logs the phase at every signal, so the exact lists below also fail on a step that is announced
  // twice or not at all.
  QObject::connect(ctl.get(), &AgentRelayController::changed, ctl.get(), [&] { phases.append(ctl->machine().phase()); });
  runTask(ctl->confirmPending());
  EXPECT_TRUE(phases.isEmpty()) << "nothing to confirm";

  const RelayDraft draft{"u-sam", RelayMessageType::relayText, QStringLiteral(" Dinner? ")};
  runTask(ctl->send(draft));
  runTask(ctl->confirmPending());
  // The ask-first grant makes the backend hold the send, which gives sending and
  // needsConfirmation. The confirm request is not held again, which gives confirming and
  // delivered.
  EXPECT_EQ(phases, (QList<RelaySendPhase>{RelaySendPhase::sending, RelaySendPhase::needsConfirmation,
                                           RelaySendPhase::confirming, RelaySendPhase::delivered}));
  EXPECT_EQ(ctl->machine().delivered()->deliveredAt, "2026-03-01T10:05:00Z");
  EXPECT_FALSE(ctl->machine().pending());
  EXPECT_EQ(posts("/AgentRelay/confirm").last().json().value("intentToken"), "intent-1");
  ctl->resetSend();
  EXPECT_EQ(ctl->machine().phase(), RelaySendPhase::idle);

  phases.clear();
  runTask(ctl->send(RelayDraft{"u-noor", RelayMessageType::relayText, "hi"}));
  EXPECT_EQ(ctl->machine().phase(), RelaySendPhase::denied);
  // The backend's 403 has an empty message, so this wording is the app's own.
  EXPECT_EQ(ctl->machine().deniedReason(), std::optional<QString>("Your agent isn't allowed to relay to this person."));

  // A held relay whose confirm fails keeps its draft; trying again sends afresh.
  runTask(ctl->send(draft));
  backend.enqueue("POST", "/AgentRelay/confirm", FakeReply::json(QJsonObject{{"success", false}, {"message", "boom"}}, 500));
  runTask(ctl->confirmPending());
  EXPECT_EQ(ctl->machine().phase(), RelaySendPhase::failed);
  EXPECT_EQ(ctl->machine().failure(), std::optional<QString>("boom"));
  EXPECT_TRUE(ctl->machine().pending()) << "a failure leaves the held relay";
  // A rate limit is no REST exception of the relay's table: still a failure, never stuck.
  backend.enqueue("POST", "/AgentRelay/send",
                  FakeReply::json(QJsonObject{{"success", false}, {"message", "slow down"}}, 429).withHeader("Retry-After", "1"));
  runTask(ctl->send(draft));
  EXPECT_EQ(ctl->machine().phase(), RelaySendPhase::failed);
  // Unlike "boom" above, the backend's "slow down" is not passed on; the general text stands in
  // for it.
  EXPECT_EQ(ctl->machine().failure(), std::optional<QString>("The relay could not be sent."));
}

TEST_F(RelayControllerTest, AReplyShowsAtOnceAndTheHubsCopyReplacesIt) {
  addGrant("g-1", "u-sam", "outbound", {"a2a:relay-text"}, "auto-low-risk");
  peersAcceptingMe.insert("u-sam");
  ASSERT_NO_FATAL_FAILURE(load());
  // The spy starts after load(), so the signals of loading do not count.
  QSignalSpy changed(ctl.get(), &AgentRelayController::changed);
  const RelaySendResult r = runTask(ctl->replyInThread("m-in", "On my way", "t1", "u-sam")).value();
  ASSERT_TRUE(std::holds_alternative<RelayDelivered>(r));
  EXPECT_EQ(changed.size(), 0) << "the conversation follows the inbox";
  auto& inbox = AgentRelayInbox::instance();
  // The fake backend sends no hub event for a reply, so this one message can only be the local
  // echo.
  ASSERT_EQ(inbox.messages().size(), 1);
  // Taken by value, because the hub's copy will replace the front entry while the old time is
  // still needed.
  const RelayInboxMessage echo = inbox.messages().front();
  EXPECT_EQ(echo.direction, RelayInboxDirection::sent);
  EXPECT_EQ(echo.withUserId, "u-sam");
  EXPECT_EQ(echo.agentOwnerUserId, "me");
  EXPECT_EQ(echo.threadId, "t1");
  EXPECT_EQ(echo.text, "On my way");

  // The hub has to see the handshake and the service has to report itself connected before an
  // event is sent, or it may find no listener.
  ASSERT_TRUE(chatHub.waitForHandshakes(1));
  ASSERT_TRUE(driveUntil(clock, [] { return DMSSignalRService::instance().connected(); }, 5000, Millis(20)));
  // Same message id as the echo but another time. The list holds one message before and after, so
  // the changed time is the only sign that the copy has arrived.
  QJsonObject copy = relayed(std::get<RelayDelivered>(r).messageId, "t1", "me", "On my way");
  chatHub.sendEvent("AgentRelaySent", QJsonArray{copy});
  ASSERT_TRUE(driveUntil(clock, [&] { return inbox.messages().front().at != echo.at; }, 3000, Millis(10)));
  EXPECT_EQ(inbox.messages().size(), 1);

  // No grant covers u-noor, so the backend refuses with 403.
  const RelaySendResult denied = runTask(ctl->replyInThread("m-in", "Hi", "t2", "u-noor")).value();
  EXPECT_TRUE(std::holds_alternative<RelayDenied>(denied));
  EXPECT_EQ(inbox.messages().size(), 1) << "no echo for a refused reply";
}

}  // namespace
