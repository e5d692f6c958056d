// The company and customer controllers against the console's fake backend:
// an answer is stored only while its read is the newest of its kind and no
// clear came after it, each loading flag follows the newest read, a failed
// re-read keeps what was shown, and the three panels open, move and close.

#include "support_console_world.h"

#include "features/support_console/presentation/controller/support_company_controller.h"
#include "features/support_console/presentation/controller/support_customer_controller.h"

#include <QJsonArray>
#include <QMap>

namespace {

// Wraps data in the success envelope the console's reads expect, so a test's own route handler can
// stand in for the fake's usual answer.
FakeReply consoleData(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }
// Each record carries nothing but its id, which makes the id a marker: the list a controller holds
// shows which answer it stored.
QJsonArray agentsNamed(const QStringList& ids) {
  QJsonArray out;
  for (const QString& id : ids) out.append(QJsonObject{{"agentId", id}});
  return out;
}

class SupportCompanyControllerTest : public SupportConsoleWorld {
protected:
  // The base set-up comes first because the lines after it already use fake. Two agents with
  // different words let a test tell whose panel it is looking at.
  void SetUp() override {
    SupportConsoleWorld::SetUp();
    SupportConsoleFake::Grant g;
    g.id = "company-grant";
    g.tenantRootId = "acme";
    g.grantedByUserId = "admin-1";
    g.delegatedPermissions = {"read.restricted", "connector.view", "telephony.view"};
    fake->addGrant("staff-1", g);
    SupportConsoleFake::Company& acme = fake->company("acme");
    acme.agents = agentsNamed({"a", "b"});
    acme.instructions.insert("a", QJsonObject{{"versionNumber", 1}, {"instructions", "A's words"}});
    acme.instructions.insert("b", QJsonObject{{"versionNumber", 2}, {"instructions", "B's words"}});
    acme.lines = QJsonArray{QJsonObject{{"lineId", "l1"}, {"hasPublishedPlan", true}}};
    // Routing exists for l1 alone. The panel test relies on that gap: asking for l2 has to end in
    // a 404.
    acme.routing.insert("l1", QJsonObject{{"version", 3}, {"rootNodeId", "n1"}, {"nodes", QJsonArray{QJsonObject{{"nodeId", "n1"}}}}});
  }
  // Waits for the test clock to move by d, not for some state of the controller, so a test can
  // also show that nothing changed in that time. Steps of 20 ms let delayed answers land on the
  // way.
  void passes(Millis d) {
    const QDateTime end = clock.nowUtc().addMSecs(d.count());
    (void)driveUntil(clock, [&] { return clock.nowUtc() >= end; }, kDriveLimitMs, Millis(20));
  }
  QStringList agentIds(const SupportCompanyController& c) const {
    QStringList out;
    for (const SupportCompanyAgent& a : c.agents()) out << a.agentId;
    return out;
  }
  // Counts the requests the backend logged for this path. A count that stays the same is how the
  // tests prove that a press or notice sent nothing.
  int sent(const QString& path) const { return int(backend.requestsTo(path).size()); }
};

TEST_F(SupportCompanyControllerTest, LoadingShowsBeforeTheSendAndAFailedReReadKeepsTheList) {
  SupportCompanyController c;
  int notified = 0;
  bool loadingAtFirstNotice = false;
  // Only the first notice is judged, and inside the callback: the flag must already be up while
  // the log still holds no request. Checked after the read had finished, both facts would be lost.
  QObject::connect(&c, &ChangeNotifier::changed, [&] {
    if (notified++ == 0) loadingAtFirstNotice = c.agentsLoading() && sent("/support/companies/agents") == 0;
  });
  ASSERT_TRUE(finish(c.loadAgents("company-grant")));
  EXPECT_TRUE(loadingAtFirstNotice);
  EXPECT_EQ(agentIds(c), QStringList({"a", "b"}));
  EXPECT_TRUE(c.agentsLoaded());

  // An enqueued answer is used for one request and then the fake answers as before, so the list
  // loaded above is already in place when this 500 arrives.
  backend.enqueue("GET", "/support/companies/agents",
                  FakeReply::json(QJsonObject{{"success", false}, {"message", "Server unwell"}}, 500));
  ASSERT_TRUE(finish(c.loadAgents("company-grant")));
  ASSERT_TRUE(c.agentsFailure());
  EXPECT_EQ(c.agentsFailure()->status(), std::optional<int>(500));
  EXPECT_EQ(agentIds(c), QStringList({"a", "b"})) << "the old list stays under the failure";
  EXPECT_FALSE(c.agentsLoading());
  EXPECT_FALSE(thrown) << "nothing is thrown to the caller";
}

TEST_F(SupportCompanyControllerTest, OnlyTheNewestReadStoresAndOwnsTheLoadingFlag) {
  SupportCompanyController c;
  // Each read's answer names its grant and lands after the grant's delay.
  QMap<QString, int> delays;
  // The handler captures delays by reference, so refilling the map below changes the timing of
  // later reads without registering the route again. Using the grant id as the agent id shows
  // which read was stored.
  backend.on("GET", "/support/companies/agents", [&](const RecordedRequest& r) {
    const QString grant = r.query.queryItemValue("grantId");
    return consoleData(agentsNamed({grant})).after(Millis(delays.value(grant)));
  });
  // The older answer lands after the newer one.
  delays = {{"old", 600}, {"new", 100}};
  // The tasks are kept instead of waited for, so both reads overlap. "new" lands at 100 ms and is
  // seen at the 300 ms check; "old" lands at 600 ms, inside the second wait, which ends at 800 ms.
  auto older = c.loadAgents("old");
  auto newer = c.loadAgents("new");
  passes(Millis(300));
  EXPECT_EQ(agentIds(c), QStringList({"new"}));
  EXPECT_FALSE(c.agentsLoading());
  passes(Millis(500));
  EXPECT_EQ(agentIds(c), QStringList({"new"})) << "a superseded answer is never stored";
  EXPECT_FALSE(c.agentsLoading());

  // The older answer lands first: the newer read is still running.
  delays = {{"first", 100}, {"second", 600}};
  auto first = c.loadAgents("first");
  auto second = c.loadAgents("second");
  // At 300 ms "first" has answered (100 ms) and "second" has not (600 ms). The list must still be
  // "new" from the part above, and the superseded answer must not lower a flag that now belongs to
  // "second".
  passes(Millis(300));
  EXPECT_TRUE(c.agentsLoading());
  EXPECT_EQ(agentIds(c), QStringList({"new"}));
  passes(Millis(500));
  EXPECT_EQ(agentIds(c), QStringList({"second"}));
  EXPECT_FALSE(c.agentsLoading());

  // A read that began before clear stores nothing and leaves no spinner behind.
  delays = {{"stale", 200}};
  // The read is overtaken by clear, not by another read. Its answer at 200 ms must be dropped yet
  // still lower the flag, since no newer read is there to do it.
  auto cleared = c.loadAgents("stale");
  c.clear();
  EXPECT_TRUE(c.agentsLoading()) << "clear leaves the running read's flag";
  passes(Millis(400));
  EXPECT_TRUE(c.agents().isEmpty());
  EXPECT_FALSE(c.agentsLoaded());
  EXPECT_FALSE(c.agentsLoading());
}

TEST_F(SupportCompanyControllerTest, APanelMovesClosesOnlyWhileShownAndReadsAgainAfterAFailure) {
  SupportCompanyController c;
  ASSERT_TRUE(finish(c.openInstructions("a", "company-grant")));
  // Asking for another agent while a panel is open moves the panel, so one call is enough and
  // nothing has to be closed first.
  ASSERT_TRUE(finish(c.openInstructions("b", "company-grant")));
  EXPECT_EQ(c.instructionsAgentId(), std::optional<QString>("b"));
  ASSERT_TRUE(c.instructions());
  EXPECT_EQ(c.instructions()->instructions, "B's words");
  EXPECT_EQ(sent("/support/companies/agents/a/instructions"), 1);
  EXPECT_EQ(sent("/support/companies/agents/b/instructions"), 1);

  // The same agent with its instructions on show means close. The request count stays at 1, which
  // separates closing from reading again.
  ASSERT_TRUE(finish(c.openInstructions("b", "company-grant")));
  EXPECT_FALSE(c.instructionsAgentId()) << "B's shown instructions close";
  EXPECT_EQ(sent("/support/companies/agents/b/instructions"), 1);

  // The count runs 1 for the first open, 2 for this 503 and 3 for the repeated call. With a
  // failure showing, the same call retries where it would otherwise close the panel.
  backend.enqueue("GET", "/support/companies/agents/b/instructions",
                  FakeReply::json(QJsonObject{{"success", false}, {"message", "down"}}, 503));
  ASSERT_TRUE(finish(c.openInstructions("b", "company-grant")));
  ASSERT_TRUE(c.instructionsFailure());
  ASSERT_TRUE(finish(c.openInstructions("b", "company-grant")));
  EXPECT_EQ(sent("/support/companies/agents/b/instructions"), 3) << "after a failure the button reads again";
  EXPECT_TRUE(c.instructions());
  EXPECT_FALSE(c.instructionsFailure());

  // The same for routing: A's slow plan does not land under B's panel.
  ASSERT_TRUE(finish(c.openRouting("company-grant", "l1")));
  ASSERT_TRUE(c.routing());
  EXPECT_EQ(c.routing()->version, 3);
  // Moving to l2 must also drop l1's plan. If it stayed, version 3 would be read as the routing of
  // a line that has none.
  ASSERT_TRUE(finish(c.openRouting("company-grant", "l2")));
  EXPECT_EQ(c.routingLineId(), std::optional<QString>("l2"));
  ASSERT_TRUE(c.routingFailure());
  EXPECT_EQ(c.routingFailure()->status(), std::optional<int>(404)) << "an unpublished plan answers 404";
  EXPECT_FALSE(c.routing());
}

TEST_F(SupportCompanyControllerTest, TheCustomerControllerShowsTheGrantNowInForce) {
  fake->addGrant("staff-1", [] {
    SupportConsoleFake::Grant g;
    g.id = "user-grant";
    g.targetUserId = "cust-1";
    return g;
  }());
  fake->customer("cust-1").calls = QJsonArray{QJsonObject{{"callId", "c1"}, {"isLive", true}}};
  SupportCustomerController c;
  fake->addGrant("staff-1", [] {
    SupportConsoleFake::Grant g;
    g.id = "earlier-grant";
    g.targetUserId = "cust-1";
    return g;
  }());
  // The two grants answer at different speeds: the one read before clear takes 300 ms, the other
  // has no delay. If the late answer were stored, calls()[0] would become "before-clear" within
  // the 500 ms wait.
  backend.on("GET", "/support/content/users/cust-1/calls", [&](const RecordedRequest& r) {
    if (r.query.queryItemValue("grantId") == "earlier-grant")
      return consoleData(QJsonArray{QJsonObject{{"callId", "before-clear"}}}).after(Millis(300));
    return consoleData(QJsonArray{QJsonObject{{"callId", "c1"}, {"isLive", true}}});
  });
  auto stale = c.loadCalls("earlier-grant", "cust-1");
  c.clear();
  auto fresh = c.loadCalls("user-grant", "cust-1");
  passes(Millis(500));
  ASSERT_EQ(c.calls().size(), 1);
  EXPECT_EQ(c.calls()[0].id, "c1");
  EXPECT_FALSE(c.callsLoading());

  // Outside a step-up window the seat is refused; the held seat is dropped as the request starts.
  auto refused = [&]() -> std::optional<SupportSupervisorSession> {
    // Holds what supervise returned and stays empty on a refusal. Despite the lambda's name, a
    // true result therefore means that the seat was granted.
    std::optional<SupportSupervisorSession> out;
    // The coroutine takes pointers as parameters because those are copied into its frame; captures
    // would live in the lambda object, which may be gone when the coroutine resumes.
    auto body = [](SupportCustomerController* c, std::optional<SupportSupervisorSession>* into) -> QCoro::Task<> {
      *into = co_await c->supervise("c1", "user-grant", "cust-1");
    };
    EXPECT_TRUE(finish(body(&c, &out)));
    return out;
  };
  fake->confirmStepUp("staff-1", clock.nowUtc().addSecs(60));
  ASSERT_TRUE(refused());
  ASSERT_TRUE(c.supervisorSession());
  // An end one second in the past closes the window without moving the clock, while the seat
  // granted above is still held.
  fake->confirmStepUp("staff-1", clock.nowUtc().addSecs(-1));
  EXPECT_FALSE(refused());
  EXPECT_FALSE(c.supervisorSession()) << "a held seat is dropped when another request fails";
  ASSERT_TRUE(c.superviseFailure());
  EXPECT_TRUE(c.superviseFailure()->needsStepUp());
  EXPECT_FALSE(c.supervising());
}

}  // namespace
