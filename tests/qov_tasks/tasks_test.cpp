// The controller's scheduled tasks against the loopback runtime: the checks
// a new task must pass, the wire form of a save, the local tasks of the
// preview, confirm and resolve, the optimistic cancel, and the order.

#include "qov_tasks_world.h"

#include "core/runtime/async.h"

#include <QJsonArray>

#include <ctime>

using namespace qov_agent;

namespace {

class QovTasksTest : public QovTasksWorld {
protected:
  void SetUp() override {
    // The zone is changed before the world is built. Tehran is hours away from UTC, so local time
    // sent without conversion would show up as a wrong runAt.
    m_tz = qgetenv("TZ");
    qputenv("TZ", "Asia/Tehran");
    // Makes the C library read TZ again; setting the variable alone may leave the old zone in use.
    tzset();
    QovTasksWorld::SetUp();
  }
  void TearDown() override {
    QovTasksWorld::TearDown();
    if (m_tz.isEmpty())
      qunsetenv("TZ");
    else
      qputenv("TZ", m_tz);
    tzset();
  }
  // Local (Tehran) time `seconds` from now.
  QDateTime inSeconds(int seconds) const { return clock.nowUtc().toLocalTime().addSecs(seconds); }
  static QJsonObject task(const char* id, const QString& runAt, const char* status = "pending") {
    return QJsonObject{{"id", id}, {"runAtUtc", runAt}, {"request", id}, {"status", status}};
  }
  QByteArray m_tz;
};

TEST_F(QovTasksTest, NewTasksAreCheckedInOrderAgainstTheClock) {
  auto c = live();
  // Both the text and the time are wrong here, and the answer names the text, which shows that it
  // is checked first.
  EXPECT_EQ(run(c->saveTaskGated("   ", inSeconds(-60))).message, "Type what you want your agent to do.");
  // Exactly now is not the future.
  EXPECT_EQ(run(c->saveTaskGated("Call Sara", inSeconds(0))).message, "Pick a time in the future.");
  const QDateTime soon = inSeconds(1);
  // The time was 1 second ahead when picked. After 2 more seconds it is 1 second in the past, so
  // the check must use the clock at saving, not at picking.
  clock.advance(Millis(2000));
  EXPECT_EQ(run(c->saveTaskGated("Call Sara", soon)).message, "Pick a time in the future.");
  EXPECT_TRUE(sent("POST", "/tasks").isEmpty());

  const AgentActionOutcome saved = run(c->saveTaskGated("  Call Sara  ", inSeconds(1)));
  EXPECT_EQ(saved.status, AgentActionStatus::ok);
  const QList<RecordedRequest> posts = sent("POST", "/api/agent/agents/a1/tasks");
  ASSERT_EQ(posts.size(), 1);
  const QString runAt = body(posts[0]).value("runAt").toString();
  // The Tehran time goes out as the same instant in UTC, with milliseconds and a Z. The comparison
  // holds only while the test clock stands where it stood at the save.
  EXPECT_EQ(runAt, clock.nowUtc().addSecs(1).toString("yyyy-MM-ddTHH:mm:ss.zzz") + "Z");
  EXPECT_EQ(body(posts[0]).value("request").toString(), "Call Sara");
  ASSERT_EQ(c->tasks().size(), 1);
  EXPECT_EQ(c->tasks()[0].id, "task-1");
  EXPECT_TRUE(c->tasksLoaded());
  EXPECT_FALSE(c->savingTask());

  QovAgentController none;  // no agent
  EXPECT_EQ(run(none.saveTaskGated("Call Sara", inSeconds(60))).message, "Create your agent first.");
}

TEST_F(QovTasksTest, ASecondSaveWhileOneRunsIsRefused) {
  seed();
  QovAgentControllerPorts ports;
  auto release = std::make_shared<bool>(false);
  // Keeps the save open until the test lets go. The loop reads its capture again after each delay,
  // so the controller that holds this port has to outlive the save.
  ports.saveTask = [release](QString, QDateTime, QString) -> QCoro::Task<AgentActionOutcome> {
    while (!*release) co_await delay(Millis(10));
    co_return AgentActionOutcome::ok();
  };
  auto c = live(ports);
  auto first = std::make_shared<std::optional<AgentActionOutcome>>();
  fireAndForget([](QovAgentController* ctl, QDateTime at, std::shared_ptr<std::optional<AgentActionOutcome>> out) -> QCoro::Task<> {
    *out = co_await ctl->saveTaskGated(QStringLiteral("one"), at);
  }(c.get(), inSeconds(60), first), "test");
  // The coroutine has already run up to its first wait inside the port, so the flag is set without
  // driving the clock.
  EXPECT_TRUE(c->savingTask());
  EXPECT_EQ(run(c->saveTaskGated("two", inSeconds(60))).message, "Already saving…");
  *release = true;
  // Moving the clock lets the pending 10 ms delay end, and the port then sees the release.
  ASSERT_TRUE(driveUntil(clock, [&] { return first->has_value(); }));
  EXPECT_FALSE(c->savingTask());
}

TEST_F(QovTasksTest, PreviewTasksAreLocalWithTheirOwnIdsAtOneInstant) {
  runtime.failWith(503);
  QovAgentController c;
  ASSERT_TRUE(runTask(c.load(), Millis(10000)));
  ASSERT_EQ(c.dataSource(), QovAgentDataSource::preview);
  ASSERT_TRUE(runTask(c.loadTasks()));
  EXPECT_EQ(c.tasks().size(), 3);
  const AgentActionOutcome a = run(c.saveTaskGated("First", inSeconds(3600)));
  // The clock has not moved since the first save, so an id made from the time alone would be the
  // same twice.
  const AgentActionOutcome b = run(c.saveTaskGated("Second", inSeconds(3600)));
  ASSERT_TRUE(a.task && b.task);
  EXPECT_TRUE(a.task->id.startsWith("task-local-"));
  EXPECT_NE(a.task->id, b.task->id);
  EXPECT_EQ(a.task->status, ScheduledTaskStatus::pending);
  // A forced reload keeps them; the earliest run comes first.
  ASSERT_TRUE(runTask(c.loadTasks(true)));
  // Three preview tasks and the two saved above. A reload that replaced the list with the preview
  // set would drop back to three.
  ASSERT_EQ(c.tasks().size(), 5);
  EXPECT_EQ(c.tasks()[0].id, "task-preview-3");
  EXPECT_EQ(run(c.resolveTask(a.task->id, AgentResolveAnswer())).status, AgentActionStatus::ok);
  EXPECT_TRUE(sent("POST", "/tasks").isEmpty());
}

TEST_F(QovTasksTest, ConfirmUpsertsAnyTaskItCarriesResolveOnlyOnOk) {
  runtime.setTasks("a1", QJsonArray{task("t1", hoursFromNow(2))});
  auto c = live();
  ASSERT_TRUE(runTask(c->loadTasks()));
  ASSERT_EQ(c->tasks().size(), 1);
  // The confirm takes the first answer and the resolve the second. Both report failure, but their
  // tasks differ in status, so the list shows whose task was taken over.
  runtime.scriptOutcomes({QJsonObject{{"status", "failed"}, {"task", task("t1", hoursFromNow(2), "failed")}},
                          QJsonObject{{"status", "failed"}, {"task", task("t1", hoursFromNow(2), "done")}}});
  EXPECT_EQ(run(c->confirmTask("t1", true)).status, AgentActionStatus::error);
  EXPECT_EQ(c->tasks()[0].status, ScheduledTaskStatus::failed);
  EXPECT_EQ(run(c->resolveTask("t1", AgentResolveAnswer())).message, "Something went wrong.");
  // The resolve's answer carried the task as "done". It was not ok, so the list keeps "failed"
  // from the confirm.
  EXPECT_EQ(c->tasks()[0].status, ScheduledTaskStatus::failed);
  const QList<RecordedRequest> confirms = sent("POST", "/tasks/t1/confirm");
  ASSERT_EQ(confirms.size(), 1);
  EXPECT_EQ(confirms[0].body, R"({"approve":true})");
  ASSERT_EQ(sent("POST", "/tasks/t1/resolve").size(), 1);
  EXPECT_EQ(sent("POST", "/tasks/t1/resolve")[0].body, "{}");
}

TEST_F(QovTasksTest, CancelShowsAtOnceAndComesBackOnAnyFailure) {
  runtime.setTasks("a1", QJsonArray{task("t1", hoursFromNow(2)), task("t2", hoursFromNow(3), "done")});
  QovAgentControllerPorts ports;
  auto mode = std::make_shared<int>(0);  // 0 runtime, 1 409, 2 a failure of another kind
  // Stands between the controller and the runtime, so one test can go through a conflict, an
  // unexpected exception and a real cancel by changing the shared number.
  ports.cancelTask = [mode](QString agent, QString id) -> QCoro::Task<> {
    if (*mode == 1) throw QovAgentApiUnavailable("task already ran", 409);
    if (*mode == 2) throw std::runtime_error("bad state");
    co_await QovAgentApi::cancelTask(agent, id);
  };
  auto c = live(ports);
  ASSERT_TRUE(runTask(c->loadTasks()));
  EXPECT_EQ(run(c->cancelTask("t2")), "Only a pending task can be canceled.");
  // An unknown id gives no message, the same result as a cancel that worked.
  EXPECT_EQ(run(c->cancelTask("nope")), std::nullopt);

  *mode = 1;
  EXPECT_EQ(run(c->cancelTask("t1")), "That task already ran — it cannot be canceled.");
  // The status and the finish time are both back to what they were, so the early change leaves no
  // trace.
  EXPECT_EQ(c->tasks()[0].status, ScheduledTaskStatus::pending);
  EXPECT_TRUE(c->tasks()[0].finishedAt.isEmpty());

  *mode = 2;
  // An exception that is not the API's own is passed on to the caller instead of becoming a
  // sentence, and the task is still put back first.
  EXPECT_THROW(runTask(c->cancelTask("t1")), std::runtime_error);
  EXPECT_EQ(c->tasks()[0].status, ScheduledTaskStatus::pending);

  *mode = 0;
  EXPECT_EQ(run(c->cancelTask("t1")), std::nullopt);
  EXPECT_EQ(c->tasks()[0].status, ScheduledTaskStatus::canceled);
  EXPECT_FALSE(c->tasks()[0].finishedAt.isEmpty());
  // The two failed attempts threw inside the port, so the last one is the only request that
  // reached the runtime.
  EXPECT_EQ(sent("DELETE", "/api/agent/agents/a1/tasks/t1").size(), 1);
}

TEST_F(QovTasksTest, FailureSentencesByStatus) {
  struct Case {
    std::optional<int> status;
    const char* message;
    const char* sentence;
  };
  // Status 0 stands for no connection. On a 400 the runtime's own text is added when it is
  // readable, and a page of markup such as "<html>" is left out. An unknown code and a missing one
  // share the general sentence.
  const Case cases[] = {
      {0, "", "No connection — please try again."},
      {400, "runAt must be in the future", "That time or request was not accepted — runAt must be in the future."},
      {400, "<html>", "That time or request was not accepted."},
      {403, "", "You do not have permission to do that."},
      {404, "", "Scheduled tasks are not available yet."},
      {409, "", "That task already ran — it cannot be canceled."},
      {503, "", "The agent service is unavailable right now — please try again later."},
      {418, "", "Could not save the change."},
      {std::nullopt, "", "Could not save the change."},
  };
  for (const Case& k : cases)
    EXPECT_EQ(QovAgentController::humanTaskError(QovAgentApiUnavailable(k.message, k.status)), k.sentence)
        << k.status.value_or(-1);
}

TEST_F(QovTasksTest, LoadsReadEveryListShapeAndSortUnreadableTimesLast) {
  seed();
  // The list comes wrapped in "value". The number 5 and the entry with an empty id are dropped,
  // which leaves four. "a" in February goes before "b" in March, with or without milliseconds.
  // "late" and "none" have no usable time and follow in the order they came.
  backend.on("GET", "/api/agent/agents/a1/tasks",
             FakeReply::json(QJsonObject{{"value", QJsonArray{task("late", "not a time"), 5, QJsonObject{{"id", ""}},
                                                              task("b", "2026-03-01T10:00:00.000Z"),
                                                              task("a", "2026-02-01T10:00:00Z"), QJsonObject{{"id", "none"}}}}}));
  auto c = live();
  ASSERT_TRUE(runTask(c->loadTasks()));
  QStringList ids;
  for (const ScheduledTask& t : c->tasks()) ids.append(t.id);
  EXPECT_EQ(ids, (QStringList{"a", "b", "late", "none"}));
  EXPECT_FALSE(c->tasksLoadFailed());

  // A failed reload keeps the list and says so.
  backend.on("GET", "/api/agent/agents/a1/tasks", FakeReply::json(QJsonObject{{"error", "down"}}, 503));
  // The failed load completes without throwing, and the four tasks from before stay.
  ASSERT_TRUE(runTask(c->loadTasks(true)));
  EXPECT_EQ(c->tasks().size(), 4);
  EXPECT_TRUE(c->tasksLoadFailed());
}

}  // namespace
