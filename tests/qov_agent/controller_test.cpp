// The agent controller against the runtime on the loopback backend: which
// of live, create and preview a load ends in, start, pause and stop with
// their sentences, the host list, schedule saves, overlapping loads, and
// the credit-aware schedule notes.

#include "qov_agent_world.h"

#include "core/runtime/async.h"
#include "features/qov_agent/data/qov_agent_preview_data.h"

using namespace qov_agent;

namespace {

// Drives a QovAgentController against scripted answers and checks the state, the sentences and the
// requests that result. A test sets the fake runtime first, because load() reads it, then takes a
// controller from loaded() and passes later operations through run(). Replies given to enqueue()
// are used up by one request, while those given to on() stay in force. The small coroutines at the
// top serve as ports, for answers that are easier to give directly than over the fake backend.
// Checks of the request log tell a change that was sent from one that stayed local.
QCoro::Task<AgentRecord> failingWith(QovAgentApiUnavailable failure) {
  throw failure;
  // Never reached, yet needed: co_return is what makes this function a coroutine, so the throw is
  // kept in the task and comes out where the task is awaited. Without it the exception would leave
  // the call itself.
  co_return AgentRecord();
}

QCoro::Task<bool> hubCheck(bool owns, bool fails) {
  if (fails) throw ApiException(503, QStringLiteral("down"));
  co_return owns;
}

QCoro::Task<AiCredits> creditsOf(std::optional<AiCredits> credits) {
  // An empty optional becomes a failed fetch, so a case can tell unknown credit from a balance of
  // zero.
  if (!credits) throw ApiException(0, QStringLiteral("offline"));
  co_return *credits;
}

class QovControllerTest : public QovAgentWorld {
protected:
  // Ports left out keep the controller on its own requests, so a hub failure can be set on
  // /Hub/mine instead. A new controller must report loading before load() is called, or a page
  // built on it would show an empty state first.
  std::unique_ptr<QovAgentController> loaded(QovAgentControllerPorts ports = {}) {
    auto c = std::make_unique<QovAgentController>(std::move(ports));
    EXPECT_TRUE(c->loading());
    EXPECT_TRUE(runTask(c->load(), Millis(10000)));
    EXPECT_FALSE(c->loading());
    return c;
  }
  // Two optionals are nested here. The outer one, from runTask, is empty when the task did not end
  // in time, and value_or replaces just that one. The inner one is the answer itself, where
  // nullopt means success, so a stalled task gives the text "stalled" and cannot pass for a
  // success.
  static std::optional<QString> run(QCoro::Task<std::optional<QString>> task) {
    return runTask(std::move(task), Millis(10000)).value_or(QStringLiteral("stalled"));
  }
  // Puts kind, switch and rank into one comparison: an enabled desktop before a disabled cloud
  // gives "desktop+", "cloud-".
  static QStringList kinds(const QList<HostPreference>& list) {
    QStringList out;
    for (const HostPreference& p : list) out.append(hostKindName(p.kind) + (p.enabled ? "+" : "-"));
    return out;
  }
};

TEST_F(QovControllerTest, LoadEndsLiveWithTheAgentOrOfferingToCreateOne) {
  seed(QJsonArray{pref("desktop", true)});
  // The second run has no time, so lastRunAt() has to come from run-2.
  runtime.setRuns("a1", QJsonArray{QJsonObject{{"id", "run-2"}, {"at", "2026-01-02T10:00:00Z"}}, QJsonObject{{"id", "run-1"}}});
  runtime.setHosts(QJsonArray{host("d1", "desktop")});
  runtime.setProviders(QJsonObject{{"note", "From the runtime"}});
  auto c = loaded();
  EXPECT_EQ(c->dataSource(), QovAgentDataSource::live);
  EXPECT_FALSE(c->needsAgent());
  ASSERT_TRUE(c->agent().has_value());
  EXPECT_EQ(c->agent()->id, "a1");
  EXPECT_EQ(c->runs().size(), 2);
  EXPECT_EQ(c->lastRunAt(), "2026-01-02T10:00:00Z");
  EXPECT_EQ(c->providerInfo().note, "From the runtime");
  // The world answers with an empty chain that still allows the managed fallback, so the resolved
  // chain is that one provider and not an empty list.
  EXPECT_EQ(c->providerChain(), QStringList{"halvix"});
  EXPECT_TRUE(c->creditsLoaded());
  EXPECT_FALSE(c->showsSampleStandIns());

  // No agent yet: live, and a failing host list gives the sample hosts.
  runtime.seedAgent("someone-else", "theirs");
  // A second runtime on the same backend starts without any agent, so the next load no longer
  // finds a1.
  FakeAgentRuntime fresh(backend);
  backend.enqueue("GET", "/api/agent/hosts", FakeReply::json(QJsonObject{{"error", "down"}}, 500));
  auto empty = loaded();
  EXPECT_TRUE(empty->needsAgent());
  EXPECT_EQ(empty->dataSource(), QovAgentDataSource::live);
  EXPECT_FALSE(empty->agent().has_value());
  // The failed list costs the load nothing but the hosts: the source stays live, and
  // showsSampleStandIns() is what tells the page that the four shown are samples.
  EXPECT_EQ(empty->hosts().size(), 4);
  EXPECT_TRUE(empty->showsSampleStandIns());
}

TEST_F(QovControllerTest, NoRuntimeShowsThePreviewAndKeepsChangesLocal) {
  // A 404 is taken as no agent service being there and turns the whole load into the preview. A
  // 500 on the runs or the hosts, as in other tests here, keeps the load live.
  runtime.failWith(404);
  auto c = loaded();
  EXPECT_EQ(c->dataSource(), QovAgentDataSource::preview);
  EXPECT_FALSE(c->showsSampleStandIns()) << "all of it is the preview, said by its own banner";
  ASSERT_TRUE(c->agent().has_value());
  EXPECT_EQ(c->agent()->state, AgentState::running);
  EXPECT_EQ(c->hosts().size(), 4);
  EXPECT_EQ(c->runs().size(), 3);
  // Hub and app are listed although the world's user owns no hub; a live load would leave both
  // out.
  EXPECT_EQ(kinds(c->hostPreferences()), (QStringList{"hub+", "app+", "desktop-", "cloud-"}));
  // Loading has sent requests of its own, so the log is cleared to make the final check cover just
  // the three changes.
  backend.clearLog();
  EXPECT_EQ(run(c->pause()), std::nullopt);
  EXPECT_EQ(c->agent()->state, AgentState::paused);
  EXPECT_EQ(run(c->toggleHost(HostKind::cloud, true)), std::nullopt);
  EXPECT_EQ(run(c->saveSchedule(c->schedule().copyWith(60000))), std::nullopt);
  EXPECT_EQ(c->schedule().intervalMs, 60000);
  EXPECT_TRUE(backend.requests().isEmpty());
}

// Two quick changes: the first one's answer comes after the second's and
// does not take the schedule back to the first change.
TEST_F(QovControllerTest, ALateAnswerToAnEarlierScheduleChangeKeepsTheLaterOne) {
  // The seeded agent is kept so that the late answer can be built from it: the same record, with
  // the first change's single trigger in its schedule.
  QJsonObject agent = seed({}, QJsonObject{{"intervalMs", 300000}, {"enabled", true}, {"triggers", QJsonArray{}}, {"auto", false}});
  auto c = loaded();
  QJsonObject config = agent.value("config").toObject();
  config.insert("schedule", QJsonObject{{"intervalMs", 300000}, {"enabled", true}, {"triggers", QJsonArray{"energy.spike"}}, {"auto", false}});
  agent.insert("config", config);
  FakeReply late = FakeReply::json(agent);
  late.delay = Millis(300);
  // Queued for one PUT, so the first save takes the delayed answer and the second is answered by
  // the runtime without delay.
  backend.enqueue("PUT", "/api/agent/agents/a1", late);
  // The call starts the task at once and leaves it pending. It has to come before the second save,
  // or the delayed answer would go to the wrong change.
  QCoro::Task<std::optional<QString>> first = c->saveSchedule(c->schedule().copyWith(std::nullopt, std::nullopt, QStringList{"energy.spike"}));
  const AgentSchedule both = c->schedule().copyWith(std::nullopt, std::nullopt, QStringList{"energy.spike", "device.change"});
  EXPECT_EQ(run(c->saveSchedule(both)), std::nullopt);
  EXPECT_EQ(c->schedule().triggers, (QStringList{"energy.spike", "device.change"}));
  // The clock runs until the first save has its answer. Without this wait the last check would
  // pass merely because the late answer had not arrived.
  ASSERT_TRUE(driveUntil(clock, [&] { return first.isReady(); }, 5000));
  EXPECT_EQ(c->schedule().triggers, (QStringList{"energy.spike", "device.change"}));
}

TEST_F(QovControllerTest, RunsThatFailStayLiveWithTheSampleRuns) {
  seed();
  // The agent itself is read without trouble, so the failure touches the runs alone and the source
  // stays live.
  backend.enqueue("GET", "/api/agent/agents/a1/runs", FakeReply::json(QJsonObject{{"error", "boom"}}, 500));
  auto c = loaded();
  EXPECT_EQ(c->dataSource(), QovAgentDataSource::live);
  ASSERT_EQ(c->runs().size(), 3);
  EXPECT_EQ(c->lastRunAt(), "2026-06-25T08:00:00.000Z");
  EXPECT_TRUE(c->showsSampleStandIns());
}

TEST_F(QovControllerTest, StartPauseAndStopMoveTheAgentOnTheRuntime) {
  seed({}, {}, "paused");
  auto c = loaded();
  backend.clearLog();
  EXPECT_EQ(run(c->pause()), std::nullopt);
  EXPECT_TRUE(backend.requests().isEmpty()) << "pausing a paused agent sends nothing";
  EXPECT_EQ(run(c->start()), std::nullopt);
  EXPECT_EQ(c->agent()->state, AgentState::running);
  EXPECT_EQ(runtime.agentOf(me)->value("state").toString(), "running");

  // The runtime moved on its own: a refusal that says "already there" counts as done.
  runtime.seedAgent(me, "a1", "stopped");
  // The controller still holds running from the start above while the runtime is already at
  // stopped. The empty answer and the stopped state show that the two have come together again.
  EXPECT_EQ(run(c->stop()), std::nullopt);
  EXPECT_EQ(c->agent()->state, AgentState::stopped);
  // A move the runtime will not make goes back with its reason.
  EXPECT_EQ(run(c->pause()), "Could not pause the agent — your agent service will not move it from stopped to paused.");
  EXPECT_EQ(c->agent()->state, AgentState::stopped);
}

TEST_F(QovControllerTest, RefusedMovesGoBackWithTheirSentence) {
  // A gateway's HTML page is no reason a reader can use, so its case below expects the plain
  // sentence without any quote.
  const QString html = "<!DOCTYPE html><html><body>Bad gateway</body></html>";
  // Longer than the 160 characters that are quoted: the last case expects 160 of them, an ellipsis
  // and the full stop.
  const QString longLine(200, u'x');
  struct Case {
    QovAgentController::ControlAction action;
    // Zero and no status differ: zero gives the no-connection sentence, while a missing status
    // gives the plain one, even with "network error" as its message.
    std::optional<int> status;
    QString message;
    QString sentence;
  };
  using A = QovAgentController::ControlAction;
  // A status of 403, 0, 502 or 503 decides the sentence and the message is not quoted. A 409 is
  // read as a move whatever its case and spacing: "STOPPED -> Running" names both states, while
  // "paused->paused" means the agent is already there. Of a message with several lines the first
  // one is quoted.
  const QList<Case> cases = {
      {A::start, 403, "nope", "You do not have permission to do that."},
      {A::stop, 0, "offline", "No connection — please try again."},
      {A::stop, 503, "down", "The agent service is unavailable right now — could not stop the agent. Please try again later."},
      {A::pause, 502, "", "The agent service is unavailable right now — could not pause the agent. Please try again later."},
      {A::stop, 400, "Agent is busy\nat line 2", "Could not stop the agent — Agent is busy."},
      {A::stop, 400, html, "Could not stop the agent."},
      {A::stop, std::nullopt, "network error", "Could not stop the agent."},
      {A::start, 409, "Invalid Transition STOPPED -> Running",
       "Could not start the agent — your agent service will not move it from stopped to running."},
      {A::pause, 409, "invalid transition paused->paused", "Could not pause the agent — it is already paused."},
      {A::start, 400, longLine, "Could not start the agent — " + QString(160, u'x') + "…."},
  };
  for (const Case& k : cases)
    EXPECT_EQ(QovAgentController::humanControlError(QovAgentApiUnavailable(k.message, k.status), k.action), k.sentence)
        << k.message.left(40).toStdString();

  // On the wire: the runtime refuses stopped -> running, so the agent goes back.
  seed({}, {}, "stopped");
  QovAgentControllerPorts ports;
  ports.pause = [](QString) { return failingWith(QovAgentApiUnavailable("down", 503)); };
  auto c = loaded(ports);
  runtime.seedAgent(me, "a1", "running");  // moved on the runtime behind the page's back
  // This answer takes the place of the runtime's own. It names two different states, so it is a
  // real refusal and not the already-there case, and the controller returns to the stopped it had
  // loaded.
  backend.on("POST", "/api/agent/agents/a1/start",
             FakeReply::json(QJsonObject{{"error", "invalid transition stopped -> running"}}, 409));
  EXPECT_EQ(run(c->start()),
            "Could not start the agent — your agent service will not move it from stopped to running.");
  EXPECT_EQ(c->agent()->state, AgentState::stopped);
}

TEST_F(QovControllerTest, AMoveTheRuntimeHadMadeCountsAsDone) {
  seed({}, {}, "paused");
  auto c = loaded();
  runtime.seedAgent(me, "a1", "running");
  // The controller loaded paused, but the runtime is already running. Its refusal therefore names
  // the wanted state and is no error to the user.
  EXPECT_EQ(run(c->start()), std::nullopt);
  EXPECT_EQ(c->agent()->state, AgentState::running);
  QovAgentControllerPorts ports;
  // Unlike the refusal above, a 503 does not tell where the agent stands, so the controller goes
  // back to the running it loaded.
  ports.pause = [](QString) { return failingWith(QovAgentApiUnavailable("down", 503)); };
  auto d = loaded(ports);
  EXPECT_EQ(run(d->pause()),
            "The agent service is unavailable right now — could not pause the agent. Please try again later.");
  EXPECT_EQ(d->agent()->state, AgentState::running);
}

TEST_F(QovControllerTest, TheHostListFollowsWhatTheUserOwns) {
  // The stored list and the owned hosts differ on purpose: hub and app are stored but not owned,
  // dedicated is owned but not stored. The shown list drops the first two and adds dedicated at
  // the end, switched off.
  seed(QJsonArray{pref("hub", true), pref("app", true), pref("desktop", true), pref("cloud", true)});
  runtime.setHosts(QJsonArray{host("d1", "desktop"), host("c1", "cloud"), host("s1", "dedicated")});
  auto c = loaded();
  EXPECT_EQ(c->ownedHostKinds(), (QSet<HostKind>{HostKind::cloud, HostKind::desktop, HostKind::dedicated}));
  EXPECT_EQ(kinds(c->hostPreferences()), (QStringList{"desktop+", "cloud+", "dedicated-"}));
  EXPECT_EQ(c->hostPreferences()[0].id, "d1") << "an entry without id takes its host's";

  // Reordering: past the end goes last, an invalid start changes nothing.
  EXPECT_EQ(run(c->reorderHost(0, 9)), std::nullopt);
  EXPECT_EQ(kinds(c->hostPreferences()), (QStringList{"cloud+", "dedicated-", "desktop+"}));
  EXPECT_EQ(run(c->reorderHost(2, 0)), std::nullopt);
  EXPECT_EQ(kinds(c->hostPreferences()), (QStringList{"desktop+", "cloud+", "dedicated-"}));
  // Counted before the invalid move, so an equal count afterwards proves that nothing was sent for
  // it.
  const int sent = static_cast<int>(puts().size());
  EXPECT_EQ(run(c->reorderHost(5, 0)), std::nullopt);
  EXPECT_EQ(puts().size(), sent);
  // The entries of kinds not shown stay in the stored list, in their place.
  const QJsonArray stored = puts().last().json().value("hostPreferences").toArray();
  QStringList storedKinds;
  for (const QJsonValue& v : stored) storedKinds.append(v.toObject().value("kind").toString());
  // The two moves cancel out for the three shown kinds, while hub and app still lead the list.
  // Sending just what is shown would delete the user's settings for those two.
  EXPECT_EQ(storedKinds, (QStringList{"hub", "app", "desktop", "cloud", "dedicated"}));
}

TEST_F(QovControllerTest, HostInUseIsTheFirstEnabledHostThatIsAvailable) {
  struct Case {
    QJsonArray prefs;
    QJsonArray hosts;
    std::optional<HostKind> inUse;
    bool fallback;
  };
  // First case: the hub ranks first but is unavailable, so the desktop is used. Second: nothing
  // enabled is available, so the first enabled entry is still named and does not count as a
  // fallback. Third: nothing is enabled, so the cloud is given as the fallback although the host
  // list does not contain it.
  const QList<Case> cases = {
      {QJsonArray{pref("hub", true), pref("desktop", true)}, QJsonArray{host("h", "hub", false), host("d", "desktop")},
       HostKind::desktop, false},
      {QJsonArray{pref("hub", true), pref("desktop", true)},
       QJsonArray{host("h", "hub", false), host("d", "desktop", false)}, HostKind::hub, false},
      {QJsonArray{pref("desktop", false)}, QJsonArray{host("d", "desktop")}, HostKind::cloud, true},
  };
  for (const Case& k : cases) {
    seed(k.prefs);
    runtime.setHosts(k.hosts);
    QovAgentControllerPorts ports;
    // The world's user has no hub, and an unowned hub would drop out of the list before the choice
    // is made, so the port says it is owned.
    ports.hasHub = [] { return hubCheck(true, false); };
    auto c = loaded(ports);
    EXPECT_EQ(c->hostInUse(), k.inUse);
    EXPECT_EQ(c->hostInUseIsFallback(), k.fallback);
  }
  // Before any load there is no answer at all, not even the cloud fallback.
  QovAgentController none;
  EXPECT_FALSE(none.hostInUse().has_value());
  EXPECT_FALSE(none.hostInUseIsFallback());
}

TEST_F(QovControllerTest, HostChangesThatFailKeepOrRollBackWithASentence) {
  seed(QJsonArray{pref("desktop", false), pref("cloud", true)});
  runtime.setHosts(QJsonArray{host("d1", "desktop"), host("c1", "cloud")});
  auto c = loaded();
  // A 408 is treated like a lost connection and not like a refusal, so the change stays on screen
  // and the sentence says it is not saved.
  backend.enqueue("PUT", "/api/agent/agents/a1", FakeReply::json(QJsonObject{{"error", "slow"}}, 408));
  EXPECT_EQ(run(c->toggleHost(HostKind::desktop, true)), "No connection — change not saved.");
  EXPECT_EQ(kinds(c->hostPreferences()), (QStringList{"desktop+", "cloud+"})) << "kept on screen";
  backend.enqueue("PUT", "/api/agent/agents/a1", FakeReply::json(QJsonObject{{"error", "no"}}, 403));
  EXPECT_EQ(run(c->toggleHost(HostKind::cloud, false)), "You do not have permission to do that.");
  // Desktop stays on although its own save never went through: a rollback undoes this one change
  // and does not return to the last stored list.
  EXPECT_EQ(kinds(c->hostPreferences()), (QStringList{"desktop+", "cloud+"})) << "rolled back";
  backend.enqueue("PUT", "/api/agent/agents/a1", FakeReply::json(QJsonObject{{"error", "x"}}, 404));
  EXPECT_EQ(run(c->toggleHost(HostKind::cloud, false)), "Your agent service does not support this yet — not saved.");
  EXPECT_EQ(kinds(c->hostPreferences()), (QStringList{"desktop+", "cloud+"}));
}

TEST_F(QovControllerTest, AFailedHubCheckNeverDropsTheStoredHub) {
  seed(QJsonArray{pref("hub", true), pref("desktop", false), pref("cloud", true)});
  runtime.setHosts(QJsonArray{host("h1", "hub"), host("d1", "desktop"), host("c1", "cloud")});
  // Set with on(), so the check fails for as long as the test runs. The runtime's host list does
  // name a hub, but hasHub() does not take that as an answer.
  backend.on("GET", "/Hub/mine", FakeReply::json(QJsonObject{{"error", "down"}}, 503));
  auto c = loaded();
  EXPECT_FALSE(c->hasHub());
  EXPECT_EQ(kinds(c->hostPreferences()), (QStringList{"desktop-", "cloud+"}));
  EXPECT_EQ(run(c->toggleHost(HostKind::desktop, true)), std::nullopt);
  const QJsonArray sent = puts().last().json().value("hostPreferences").toArray();
  // Two entries are shown but three are sent. The hidden hub keeps its place and its switch, so
  // the desktop, first on screen, is at index 1 here.
  ASSERT_EQ(sent.size(), 3);
  EXPECT_EQ(sent[0].toObject().value("kind").toString(), "hub");
  EXPECT_TRUE(sent[0].toObject().value("enabled").toBool());
  EXPECT_TRUE(sent[1].toObject().value("enabled").toBool());
}

TEST_F(QovControllerTest, AnOlderLoadThatEndsLastAppliesNothing) {
  seed();
  QovAgentController c;
  // The first load to ask gets this answer, 3000 ms late. The id "stale" would show up in the
  // controller if that load were applied.
  backend.enqueue("GET", "/api/agent/agents",
                  FakeReply::json(QJsonObject{{"agents", QJsonArray{QJsonObject{{"id", "stale"}}}}}).after(Millis(3000)));
  bool firstDone = false;
  // The pointers are parameters and not captures because the lambda object is gone at the end of
  // this statement, while the coroutine is still suspended. Parameters live in the coroutine's own
  // frame; captures would dangle.
  fireAndForget([](QovAgentController* ctl, bool* done) -> QCoro::Task<> {
    co_await ctl->load();
    *done = true;
  }(&c, &firstDone), QStringLiteral("test"));
  // The first request must be out before the second load starts, or the second load would take the
  // delayed answer.
  ASSERT_TRUE(backend.waitForRequest("/api/agent/agents").has_value());
  EXPECT_TRUE(runTask(c.load(), Millis(10000)));
  // The newer load decides the flag: it is down although the older load is still waiting.
  EXPECT_FALSE(c.loading());
  EXPECT_EQ(c.agent()->id, "a1");
  clock.advance(Millis(3500));
  // Waiting for the older load gives the checks below their meaning, and it keeps the controller
  // and the flag alive until the coroutine has finished with them.
  ASSERT_TRUE(QTest::qWaitFor([&] { return firstDone; }, 5000));
  EXPECT_EQ(c.agent()->id, "a1");
  EXPECT_FALSE(c.loading());
}

TEST_F(QovControllerTest, CreditAndHubDecideTheAutomaticSchedule) {
  const auto credits = [](qint64 monthly, qint64 remaining) {
    AiCredits k;
    k.monthlyTotal = monthly;
    k.totalRemaining = remaining;
    return std::optional<AiCredits>(k);
  };
  struct Case {
    bool autoMode;
    bool hub;
    std::optional<AiCredits> credits;
    bool needsCredit;
    const char* disposition;
  };
  // With the automatic mode off the result is manual, however short the credit. With it on and no
  // credit left, a hub gives local-free and no hub gives paused. A monthly total of -1, a failed
  // credit fetch and a single remaining credit do not count as needing credit.
  const Case cases[] = {
      {false, false, credits(0, 0), true, "manual"},
      {true, true, credits(0, 0), true, "local-free"},
      {true, false, credits(0, 0), true, "paused"},
      {true, false, credits(-1, 0), false, "as-configured"},
      {true, false, std::nullopt, false, "as-configured"},
      {true, false, credits(100, 1), false, "as-configured"},
  };
  for (const Case& k : cases) {
    seed({}, QJsonObject{{"auto", k.autoMode}});
    QovAgentControllerPorts ports;
    ports.hasHub = [hub = k.hub] { return hubCheck(hub, false); };
    ports.fetchCredits = [credit = k.credits] { return creditsOf(credit); };
    auto c = loaded(ports);
    EXPECT_EQ(c->halvixNeedsCredit(), k.needsCredit) << k.disposition;
    EXPECT_EQ(c->autoScheduleDisposition(), k.disposition);
  }
}

TEST_F(QovControllerTest, ScheduleSavesRollBackOnARefusalOnly) {
  seed({}, QJsonObject{{"enabled", true}});
  auto c = loaded();
  // An absent argument keeps the old value, so the false given here is a real change and the
  // interval stays as it was.
  EXPECT_EQ(run(c->saveSchedule(c->schedule().copyWith(std::nullopt, false))), std::nullopt);
  EXPECT_FALSE(c->schedule().enabled);
  EXPECT_FALSE(runtime.agentOf(me)->value("config").toObject().value("schedule").toObject().value("enabled").toBool());
  backend.enqueue("PUT", "/api/agent/agents/a1", FakeReply::json(QJsonObject{{"error", "down"}}, 503));
  EXPECT_EQ(run(c->saveSchedule(c->schedule().copyWith(60000))),
            "The agent service is unavailable right now — change not saved. Please try again later.");
  EXPECT_EQ(c->schedule().intervalMs, 60000);
  backend.enqueue("PUT", "/api/agent/agents/a1", FakeReply::json(QJsonObject{{"error", "Schedule too tight"}}, 422));
  EXPECT_EQ(run(c->saveSchedule(c->schedule().copyWith(1))), "Could not save the change — Schedule too tight.");
  // The rollback returns to the 60000 that was on screen. That value came from the save the 503
  // stopped, so the runtime does not hold it.
  EXPECT_EQ(c->schedule().intervalMs, 60000);
  QovAgentController none;
  EXPECT_EQ(run(none.saveSchedule(AgentSchedule())), std::nullopt);
}

TEST_F(QovControllerTest, CreatingMakesOneAgentAndAFailureSaysWhy) {
  auto c = loaded();
  ASSERT_TRUE(c->needsAgent());
  backend.enqueue("POST", "/api/agent/agents", FakeReply::json(QJsonObject{{"error", "down"}}, 503));
  EXPECT_EQ(run(c->createAgent()),
            "The agent service is unavailable right now — change not saved. Please try again later.");
  EXPECT_TRUE(c->needsAgent());
  EXPECT_FALSE(c->creating());
  // Both calls start before either is waited for, so the second arrives while the first is still
  // creating. It must end without an error and without a request of its own.
  auto first = c->createAgent();
  auto second = c->createAgent();
  EXPECT_EQ(run(std::move(second)), std::nullopt);
  EXPECT_EQ(run(std::move(first)), std::nullopt);
  EXPECT_FALSE(c->needsAgent());
  EXPECT_EQ(c->agent()->id, runtime.agentOf(me)->value("id").toString());
  int posts = 0;
  // The same path also serves the GET that lists the agents, so the requests are counted by
  // method.
  for (const RecordedRequest& r : backend.requestsTo("/api/agent/agents")) posts += r.method == u"POST";
  EXPECT_EQ(posts, 2) << "the refused one and one more";
}

}  // namespace
