// The agent runtime's client on the loopback backend: list reading, the
// failure report for each kind of failure, the wait budget, one refresh on
// an expired token, and ids as one path segment.

#include "qov_agent_world.h"

#include "features/qov_agent/data/qov_agent_api.h"

#include <QTcpServer>

using namespace qov_agent;

namespace {

class QovAgentApiTest : public QovAgentWorld {
protected:
  // Runs `task` and gives the failure it ended in.
  template <typename T>
  std::optional<QovAgentApiUnavailable> failureOf(QCoro::Task<T> task) {
    auto out = std::make_shared<std::optional<QovAgentApiUnavailable>>();
    auto done = std::make_shared<bool>(false);
    // The lambda captures nothing. The task and the shared pointers are parameters, so they live
    // in the coroutine frame and stay valid even if the wait gives up before the task ends.
    auto collect = [](QCoro::Task<T> t, std::shared_ptr<std::optional<QovAgentApiUnavailable>> o,
                      std::shared_ptr<bool> d) -> QCoro::Task<> {
      try {
        (void)co_await std::move(t);
      } catch (const QovAgentApiUnavailable& e) {
        *o = e;
      }
      *d = true;
    };
    EXPECT_TRUE(runTask(collect(std::move(task), out, done), Millis(15000)));
    return *out;
  }
  QList<CrashEvent> reports() const { return crashes->at("qov_agent_api"); }
};

TEST_F(QovAgentApiTest, AgentListsArriveBareWrappedOrUnderTheirKey) {
  // One of the three entries counts: the object without an id and the bare 5 are dropped, and the
  // rest of the list survives.
  backend.on("GET", "/api/agent/agents",
             FakeReply::json(QJsonArray{QJsonObject{{"id", "a1"}}, QJsonObject{{"name", "no id"}}, 5}));
  EXPECT_EQ(runTask(QovAgentApi::getAgents()).value().size(), 1);
  backend.on("GET", "/api/agent/agents", FakeReply::json(QJsonObject{{"agents", QJsonArray{}}}));
  EXPECT_TRUE(runTask(QovAgentApi::getAgents()).value().isEmpty());
  // A null under "value" does not end the search; the list under "agents" is still found.
  backend.on("GET", "/api/agent/agents",
             FakeReply::json(QJsonObject{{"value", QJsonValue()}, {"agents", QJsonArray{QJsonObject{{"id", "a2"}}}}}));
  const QList<AgentRecord> agents = runTask(QovAgentApi::getAgents()).value();
  ASSERT_EQ(agents.size(), 1);
  EXPECT_EQ(agents[0].id, "a2");
  // Not JSON, a null and a number give nothing, never a failure.
  for (const QByteArray& body : {QByteArray("<html>oops</html>"), QByteArray("null"), QByteArray("42")}) {
    backend.on("GET", "/api/agent/agents", FakeReply::raw(200, body, "text/plain"));
    EXPECT_TRUE(runTask(QovAgentApi::getAgents()).value().isEmpty()) << body.constData();
  }
}

TEST_F(QovAgentApiTest, EachFailureIsReportedOnceWithItsLevelAndCause) {
  struct Case {
    int status;
    const char* level;
    const char* cause;
  };
  // Client errors are errors except 401 and 403, which are info, and 503 is a warning. Only 404
  // and 503 have a cause of their own; the others point back to the status.
  const Case cases[] = {
      {400, "error", "see status"},
      {401, "info", "see status"},
      {403, "info", "see status"},
      {404, "error", "agent runtime does not serve this route — deployed build is behind the app"},
      {409, "error", "see status"},
      {503, "warning", "API host could not reach an upstream — backend restarting/down (the whole API 5xxs in this "
                       "window), not this route specifically"},
  };
  // A 401 refreshes first and tries once more; the runtime refuses again.
  backend.on("POST", "/token/refresh", refreshAnswer("access-2"));
  for (const Case& c : cases) {
    // Emptied on each pass, so the count of one below belongs to this status alone. For 401 it
    // also shows that the first refusal and the refused retry give a single report.
    crashes->events.clear();
    runtime.failWith(c.status);
    const auto failure = failureOf(QovAgentApi::getHosts());
    ASSERT_TRUE(failure.has_value()) << c.status;
    EXPECT_EQ(failure->status(), c.status);
    ASSERT_EQ(reports().size(), 1) << c.status;
    const CrashEvent e = reports()[0];  // a copy: reports() returns a new list
    // For 503 this reads "Agent API GET /hosts failed: 503 agent runtime failure": the route
    // without its base path, which travels in the extras instead.
    EXPECT_EQ(e.message, QStringLiteral("Agent API GET /hosts failed: %1 agent runtime failure").arg(c.status));
    EXPECT_EQ(e.level, c.level) << c.status;
    EXPECT_EQ(e.extra.value("likelyCause").toString(), c.cause) << c.status;
    EXPECT_EQ(e.extra.value("basePath").toString(), "/api/agent");
    EXPECT_EQ(e.extra.value("status").toInt(), c.status);
  }
  EXPECT_FALSE(session().token.value_or(QString()).isEmpty()) << "an agent call never signs the user out";
}

TEST_F(QovAgentApiTest, AnExpiredTokenRefreshesOnceAndTriesOnceMore) {
  int calls = 0;
  backend.on("GET", "/api/agent/providers", [&](const RecordedRequest& r) {
    ++calls;
    // The first call carries the old token and gets 401. The refresh hands out access-2, so the
    // second call passes, which makes two calls and one refresh.
    if (r.header("Authorization") != "Bearer access-2") return FakeReply::json(QJsonObject{{"error", "expired"}}, 401);
    return FakeReply::json(QJsonObject{{"note", "Fresh note"}});
  });
  backend.on("POST", "/token/refresh", refreshAnswer("access-2"));
  const auto info = runTask(QovAgentApi::getProviders());
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->note, "Fresh note");
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(backend.requestsTo("/token/refresh").size(), 1);
  EXPECT_EQ(session().token, "access-2");
  // A refusal that the refresh cured leaves no report.
  EXPECT_TRUE(reports().isEmpty());

  // Still refused after the refresh: one more try only, and the user stays signed in.
  backend.on("GET", "/api/agent/providers", FakeReply::json(QJsonObject{{"error", "no"}}, 401));
  // Drops the requests of the first half, so the two counted below are the first try and the
  // single retry.
  backend.clearLog();
  const auto failure = failureOf(QovAgentApi::getProviders());
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->status(), 401);
  EXPECT_EQ(backend.requestsTo("/api/agent/providers").size(), 2);
  EXPECT_EQ(signInRoutes, 0);
  EXPECT_FALSE(session().token.value_or(QString()).isEmpty());
}

TEST_F(QovAgentApiTest, ARuntimeThatNeverAnswersFailsAtItsBudget) {
  backend.on("GET", "/api/agent/agents", FakeReply::never());
  auto failure = std::make_shared<std::optional<QovAgentApiUnavailable>>();
  auto done = std::make_shared<bool>(false);
  // Started without waiting, because the test itself has to move the clock while the call hangs.
  // The closure is a temporary that dies with this statement, so the state goes in as parameters
  // and not as captures.
  fireAndForget([](std::shared_ptr<std::optional<QovAgentApiUnavailable>> out, std::shared_ptr<bool> d) -> QCoro::Task<> {
    try {
      (void)co_await QovAgentApi::getAgents();
    } catch (const QovAgentApiUnavailable& e) {
      *out = e;
    }
    *d = true;
  }(failure, done), QStringLiteral("test"));
  // The clock may move only once the request is out, so that the advance counts against a call
  // that is already waiting.
  ASSERT_TRUE(backend.waitForRequest("/api/agent/agents").has_value());
  clock.advance(Millis(24000));
  // Gives the event loop a chance to deliver a failure that came too early.
  QTest::qWait(20);
  EXPECT_FALSE(*done);
  // 24000 + 1500 = 25500 ms in all, so the budget must lie above 24 s and within 25.5 s.
  clock.advance(Millis(1500));
  ASSERT_TRUE(QTest::qWaitFor([&] { return *done; }, 5000));
  ASSERT_TRUE(failure->has_value());
  // Running out of time counts as status 0, not as a missing status.
  EXPECT_EQ((*failure)->status(), 0);
}

TEST_F(QovAgentApiTest, IdsWithSlashesAndBlanksStayOneSegment) {
  runtime.seedAgent(me, "team/a 1");
  // The second run has no id and is dropped, which leaves one.
  runtime.setRuns("team/a 1", QJsonArray{QJsonObject{{"id", "r1"}}, QJsonObject{{"at", "no id"}}});
  const auto runs = runTask(QovAgentApi::getRuns("team/a 1"));
  ASSERT_TRUE(runs.has_value());
  ASSERT_EQ(runs->size(), 1);
  // The slash becomes %2F and the blank %20. An unescaped slash would split the id into two
  // segments and name another route.
  EXPECT_EQ(backend.requests().last().path, "/api/agent/agents/team%2Fa%201/runs");
  // Another user's agent is not there for this one.
  runtime.seedAgent("someone-else", "theirs");
  EXPECT_EQ(failureOf(QovAgentApi::start("theirs"))->status(), 404);
  // An id that names no entry never goes out; it fails as the rest do.
  backend.clearLog();
  crashes->events.clear();
  const auto empty = failureOf(QovAgentApi::start(""));
  ASSERT_TRUE(empty.has_value());
  // No status at all here, unlike the 0 of a call that went out and got no answer. The report's
  // extras cannot show the difference: they hold 0 for both.
  EXPECT_FALSE(empty->status().has_value());
  EXPECT_TRUE(backend.requests().isEmpty());
  // A failure without a status.
  ASSERT_EQ(reports().size(), 1);
  // The empty id leaves the double slash in the path, and "no-status" stands where the number
  // would be.
  EXPECT_EQ(reports()[0].message, "Agent API POST /agents//start failed: no-status Not a usable id");
  EXPECT_EQ(reports()[0].level, "warning");
  EXPECT_EQ(reports()[0].extra.value("status").toInt(), 0);
  EXPECT_EQ(reports()[0].extra.value("likelyCause").toString(),
            "no response — transport/connectivity failure before the API answered");
}

TEST_F(QovAgentApiTest, ScheduleUpdateSendsOnlyTheSchedule) {
  seed();
  AgentSchedule schedule;
  schedule.triggers = {"device.change"};
  // An empty optional leaves the host preferences out of the body altogether, where an empty list
  // would be a value to send.
  const std::optional<QList<HostPreference>> none;
  const std::optional<AgentSchedule> sent = schedule;
  ASSERT_TRUE(runTask(QovAgentApi::updateAgent("a1", none, sent)).has_value());
  // Compared as raw text, so key order counts too, and it is not the sorted order QJsonObject
  // would write. Only triggers was set above; the interval and both flags are the initial values
  // of AgentSchedule, sent along because a schedule goes out whole.
  EXPECT_EQ(puts().last().body,
            R"({"schedule":{"intervalMs":300000,"enabled":false,"triggers":["device.change"],"auto":false}})");
}

// Runs the same fixture with the API address pointed at a port where nothing listens.
class QovAgentClosedPortTest : public QovAgentApiTest {
protected:
  QJsonObject extraSettings() const override {
    QTcpServer closed;
    // With no port given the system picks a free one. It must be read before close, since a closed
    // server reports port 0.
    closed.listen(QHostAddress::LocalHost);
    const quint16 port = closed.serverPort();
    closed.close();
    return QJsonObject{{"apiBaseUrl", QStringLiteral("https://127.0.0.1:%1").arg(port)}};
  }
};

TEST_F(QovAgentClosedPortTest, NoRuntimeThereIsANoResponseFailure) {
  const auto failure = failureOf(QovAgentApi::getAgents());
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->status(), 0);
  // Reported as a warning with the no-response cause; the crash reporter
  // keeps transport failures out of its events as noise.
  EXPECT_EQ(QovAgentApi::levelFor(0), "warning");
  EXPECT_EQ(QovAgentApi::likelyCause(0), "no response — transport/connectivity failure before the API answered");
  EXPECT_TRUE(reports().isEmpty());
}

// Needs no fixture: these are plain functions that touch neither backend nor session.
TEST(QovAgentApiText, PathsListsAndFailureText) {
  // Outer blanks and the trailing slash go, so the join has exactly one slash. By the same rule a
  // base of "/" shrinks to nothing and acts like an empty one.
  EXPECT_EQ(QovAgentApi::fullPath(" /api/agent/ ", "/agents"), "/api/agent/agents");
  EXPECT_EQ(QovAgentApi::fullPath("", "/agents"), "/agents");
  EXPECT_EQ(QovAgentApi::fullPath("/", "/agents"), "/agents");
  EXPECT_EQ(QovAgentApiUnavailable("down", std::nullopt).toString(), "QovAgentApiUnavailable(null): down");
  EXPECT_EQ(QovAgentApiUnavailable("down", 503).toString(), "QovAgentApiUnavailable(503): down");
  ApiResponse r;
  r.data = QJsonObject{{"config", QJsonObject{{"instructions", QJsonArray{"a", "", 3}}}}};
  // The empty string is dropped and the number 3 is kept as text.
  EXPECT_EQ(QovAgentApi::instructionsOrNull(r), (QStringList{"a", "3"}));
  r.data = QJsonObject{{"ok", true}};
  // Without a config the result is no value, not an empty list, so a caller can tell "not sent"
  // from "none".
  EXPECT_FALSE(QovAgentApi::instructionsOrNull(r).has_value());
}

}  // namespace
