// Model downloads, removals and install-and-run against the fake Ollama:
// the steps relayed to the hub, the job map, the busy text, the registration
// that follows, and who may ask for them.

#include "ai_host_world.h"

#include <QJsonArray>

#include <ostream>

namespace {

struct RelayedStep {
  QString id;
  QString stage;
  QString detail;
  bool operator==(const RelayedStep&) const = default;
  friend void PrintTo(const RelayedStep& s, std::ostream* os) {
    *os << "{" << s.id.toStdString() << ", " << s.stage.toStdString() << ", " << s.detail.toStdString() << "}";
  }
};

QByteArray pullLine(const QString& status, qint64 completed, qint64 total) {
  return QJsonDocument(QJsonObject{{"status", status}, {"completed", double(completed)}, {"total", double(total)}})
      .toJson(QJsonDocument::Compact);
}

}  // namespace

class AiHostModelJobsTest : public AiHostWorld {
protected:
  void SetUp() override {
    AiHostWorld::SetUp();
    ASSERT_TRUE(startHosting());
    ollama.clearLog();
  }

  // Steps from here on only.
  void forgetSteps() { m_stepsFrom = aiHub->hub().invocations().size(); }
  QList<RelayedStep> steps() const {
    QList<RelayedStep> out;
    const QList<HubInvocation> all = aiHub->hub().invocations();
    for (const HubInvocation& inv : all.mid(m_stepsFrom))
      if (inv.target == u"HostJobProgress")
        out << RelayedStep{inv.arguments.at(0).toString(), inv.arguments.at(1).toString(), inv.arguments.at(2).toString()};
    return out;
  }
  QStringList stagesOf(const QList<RelayedStep>& list) const {
    QStringList out;
    for (const RelayedStep& s : list) out << s.stage;
    return out;
  }
  std::optional<HostJobProgress> job(const QString& id) const {
    const auto& jobs = host().jobs().value();
    return jobs.contains(id) ? std::optional(jobs.value(id)) : std::nullopt;
  }
  // The job ended here and its last step reached the hub.
  bool jobEnds(const QString& id) {
    return until([&] {
      if (!job(id) || !job(id)->isTerminal()) return false;
      const QList<RelayedStep> relayed = steps();
      return !relayed.isEmpty() && relayed.last().stage == job(id)->stage;
    });
  }
  qsizetype m_stepsFrom = 0;
};

TEST_F(AiHostModelJobsTest, APullStreamsItsStepsOnlyOnChangeAndRegistersAfter) {
  ollama.setPullBytes(1000);
  ollama.setPullPace(Millis(100));
  const int registrations = aiHub->registrations().size();
  QList<std::optional<QString>> busy;
  QObject listening;  // goes before `busy`
  QObject::connect(&host().status(), &ChangeNotifier::changed, &listening, [&] { busy << host().status().value().busy; });

  aiHub->call("PullModel", QJsonArray{"ollama", "llama3.1:8b", "u1"});
  ASSERT_TRUE(jobEnds("ollama"));
  EXPECT_EQ(job("ollama")->stage, "done");
  EXPECT_EQ(job("ollama")->detail, "Downloaded llama3.1:8b");
  EXPECT_EQ(job("ollama")->percent, 100);

  const QList<RelayedStep> all = steps();
  ASSERT_GE(all.size(), 4);
  EXPECT_EQ(all.first(), (RelayedStep{"ollama", "pulling", R"({"label":"Starting download of llama3.1:8b…","pct":0})"}));
  EXPECT_EQ(all.at(1), (RelayedStep{"ollama", "pulling", R"({"label":"Preparing…"})"}));
  EXPECT_EQ(all.at(2).detail, R"({"label":"Downloading llama3.1:8b…","pct":0,"done":0,"total":1000})");
  EXPECT_EQ(all.last(), (RelayedStep{"ollama", "done", R"({"label":"Downloaded llama3.1:8b","pct":100})"}));
  // Start, manifest, eleven tenths, verifying, writing, success, done.
  EXPECT_EQ(all.size(), 17);
  EXPECT_EQ(stagesOf(all).count("pulling"), 16);

  const QJsonObject body = ollama.requestsTo("/api/pull").value(0).json();
  EXPECT_EQ(body, (QJsonObject{{"name", "llama3.1:8b"}, {"stream", true}}));
  ASSERT_TRUE(until([&] { return aiHub->registrations().size() > registrations; }));
  ASSERT_TRUE(until([&] { return host().status().value().modelsByBackend.value("ollama").contains("llama3.1:8b"); }));
  EXPECT_TRUE(busy.contains(std::optional<QString>("Downloading llama3.1:8b…")));
  EXPECT_FALSE(host().status().value().busy.has_value());
}

TEST_F(AiHostModelJobsTest, EqualLinesPublishNothingNew) {
  const QByteArray half = pullLine("pulling abc", 50, 100);
  ollama.on("/api/pull", EngineReply::stream({half, half, half, "", "not json", half, R"({"status":"success"})"}));
  ASSERT_TRUE(runTask(host().pullModelLocal("ollama", "  m  "), Millis(10000)));
  EXPECT_EQ(stagesOf(steps()), (QStringList{"pulling", "pulling", "pulling", "done"}));
  EXPECT_EQ(steps().at(1).detail, R"({"label":"Downloading m…","pct":50,"done":50,"total":100})");
  EXPECT_EQ(steps().at(2).detail, R"({"label":"Done"})");
  EXPECT_EQ(ollama.requestsTo("/api/pull").value(0).json().value("name"), "m") << "the name is trimmed";
}

TEST_F(AiHostModelJobsTest, FailedPullsEndInTheFinalErrorStep) {
  const QString failed = "Download of m failed (check internet / disk space).";
  struct FailCase {
    const char* name;
    EngineReply reply;
    QStringList stages;
    QString streamError;
  };
  EngineReply stalled = EngineReply::stream({pullLine("pulling abc", 1, 100)});
  stalled.stallAtEnd = true;
  const FailCase cases[] = {
      {"error line", EngineReply::stream({pullLine("pulling abc", 1, 100), R"({"error":"disk full"})", pullLine("pulling abc", 2, 100)}),
       {"pulling", "pulling", "error", "error"}, "disk full"},
      {"empty error", EngineReply::stream({R"({"error":""})"}), {"pulling", "error", "error"}, "Download failed"},
      {"status 500", EngineReply::text(500, "{}"), {"pulling", "error"}, ""},
      {"no success line", EngineReply::stream({pullLine("pulling abc", 1, 100)}), {"pulling", "pulling", "error"}, ""},
      {"stalled", stalled, {"pulling", "pulling", "error", "error"}, "*"},
  };
  for (const FailCase& c : cases) {
    forgetSteps();
    ollama.on("/api/pull", c.reply);
    bool ended = false;
    fireAndForget(
        [](bool* done) -> QCoro::Task<> {
          co_await AiHostService::instance().pullModelLocal("ollama", "m");
          *done = true;
        }(&ended),
        "test");
    // The stalled stream is given up after ten quiet minutes.
    ASSERT_TRUE(until([&] {
      advance(Millis(20000), Millis(1000));
      return ended;
    })) << c.name;
    EXPECT_EQ(stagesOf(steps()), c.stages) << c.name;
    EXPECT_EQ(steps().last().detail, failed) << c.name;
    if (c.streamError == "*") {
      EXPECT_FALSE(steps().at(2).detail.isEmpty()) << c.name;
    } else if (!c.streamError.isEmpty()) {
      EXPECT_EQ(steps().at(c.stages.size() - 2).detail, c.streamError) << c.name;
    }
    EXPECT_EQ(job("ollama")->detail, failed) << c.name;
    EXPECT_FALSE(host().status().value().busy.has_value()) << c.name;
  }
}

TEST_F(AiHostModelJobsTest, RequestsThatDoNothing) {
  const int registrations = aiHub->registrations().size();
  const QJsonArray calls[] = {
      {"lmstudio", "m", "u1"},      // no pull address
      {"ollama", "   ", "u1"},      // a name of spaces
      {"ollama"},                   // too short
      {"ollama", "m"},              // nobody named
      {"ollama", "m", "someone"},  // another user
  };
  for (const QJsonArray& call : calls) aiHub->call("PullModel", call);
  aiHub->call("DeleteModel", QJsonArray{"ollama", "qwen2.5:7b", "someone"});
  aiHub->call("DeleteModel", QJsonArray{"lmstudio", "x", "u1"});
  aiHub->call("InstallAndRun", QJsonArray{"ollama", "", "someone"});
  QTest::qWait(400);
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(ollama.requestsTo("/api/pull").isEmpty());
  EXPECT_TRUE(ollama.requestsTo("/api/delete").isEmpty());
  EXPECT_TRUE(host().jobs().value().isEmpty());
  EXPECT_TRUE(steps().isEmpty());
  EXPECT_TRUE(prompts->isEmpty());
  EXPECT_EQ(aiHub->registrations().size(), registrations);
}

TEST_F(AiHostModelJobsTest, ARemoteDeleteAsksHereAndAPageDeleteGoesStraight) {
  const int registrations = aiHub->registrations().size();
  allow = false;
  aiHub->call("DeleteModel", QJsonArray{"ollama", "qwen2.5:7b", "u1"});
  ASSERT_TRUE(until([&] { return !prompts->isEmpty(); }));
  QTest::qWait(200);
  EXPECT_EQ(prompts->first().kind, "confirm");
  EXPECT_TRUE(prompts->first().body.contains("qwen2.5:7b"));
  EXPECT_TRUE(ollama.requestsTo("/api/delete").isEmpty()) << "denied";

  allow = true;
  aiHub->call("DeleteModel", QJsonArray{"ollama", "qwen2.5:7b", "u1"});
  ASSERT_TRUE(ollama.waitForRequests("/api/delete", 1));
  EXPECT_EQ(ollama.requestsTo("/api/delete").first().method, "DELETE");
  EXPECT_EQ(ollama.requestsTo("/api/delete").first().json(), (QJsonObject{{"name", "qwen2.5:7b"}}));
  ASSERT_TRUE(until([&] { return aiHub->registrations().size() > registrations; }));
  EXPECT_FALSE(ollama.models().contains("qwen2.5:7b"));

  prompts->clear();
  ASSERT_TRUE(runTask(host().removeModelLocal("ollama", "llama3.2:latest")));
  EXPECT_TRUE(prompts->isEmpty());
  EXPECT_EQ(ollama.requestsTo("/api/delete").size(), 2);
  EXPECT_TRUE(host().jobs().value().isEmpty()) << "a removal is no job";
  // A model that is not there: the engine's refusal changes nothing here.
  ASSERT_TRUE(runTask(host().removeModelLocal("ollama", "gone")));
  EXPECT_EQ(ollama.requestsTo("/api/delete").size(), 3);
}

TEST_F(AiHostModelJobsTest, InstallAndRun) {
  // Running and no model asked for: only "ready".
  aiHub->call("InstallAndRun", QJsonArray{"ollama", "", "u1"});
  ASSERT_TRUE(jobEnds("ollama"));
  EXPECT_EQ(steps(), (QList<RelayedStep>{{"ollama", "ready", "Ollama is ready."}}));
  EXPECT_TRUE(ollama.requestsTo("/api/pull").isEmpty());

  // From the page: the starter model is pulled.
  forgetSteps();
  ASSERT_TRUE(runTask(host().installAndRunLocal("ollama"), Millis(10000)));
  EXPECT_EQ(ollama.requestsTo("/api/pull").value(0).json().value("name"), "llama3.2");
  EXPECT_EQ(steps().last(), (RelayedStep{"ollama", "ready", "llama3.2 is ready on Ollama."}));
  EXPECT_TRUE(prompts->isEmpty());
}

TEST_F(AiHostModelJobsTest, ADeclinedOrManualInstallStandsAndANotStartedOllamaIsAnError) {
  ollama.stop();
  QString installerStage = "declined";
  int installs = 0;
  host().extensions().installBackend = [&](QJsonArray arguments) -> QCoro::Task<> {
    ++installs;
    const QString id = arguments.at(0).toString();
    const QString stage = installerStage;
    const QString detail = "from the installer";
    co_await AiHostService::instance().progress(id, stage, detail);
  };
  bool ended = false;
  const auto run = [&] {
    ended = false;
    forgetSteps();
    fireAndForget(
        [](bool* done) -> QCoro::Task<> {
          co_await AiHostService::instance().installAndRunLocal("ollama");
          *done = true;
        }(&ended),
        "test");
    return until([&] {
      advance(Millis(2000), Millis(500));
      return ended;
    });
  };

  ASSERT_TRUE(run());
  EXPECT_EQ(installs, 1);
  EXPECT_EQ(job("ollama")->stage, "declined");
  EXPECT_EQ(steps(), (QList<RelayedStep>{{"ollama", "declined", "from the installer"}}));

  installerStage = "done";
  ASSERT_TRUE(run());
  EXPECT_EQ(steps().last(),
            (RelayedStep{"ollama", "error", "Ollama did not start after install — open it once, then tap Install & Run again."}));

  // No installer on this computer: the user is sent to the download page.
  host().extensions().installBackend = {};
  ASSERT_TRUE(run());
  EXPECT_EQ(job("ollama")->stage, "manual");
  EXPECT_TRUE(job("ollama")->detail.contains("https://ollama.com/download"));
  EXPECT_FALSE(runTask(host().installBackendLocal("vllm")).value_or(true));
  EXPECT_EQ(job("vllm")->stage, "manual");
}

TEST_F(AiHostModelJobsTest, StepsAreStoredAndRelayedOnlyWithAConnection) {
  const std::optional<double> pct = 5.5;
  const std::optional<qint64> done = 1, total = 2;
  ASSERT_TRUE(runTask(host().progressData("x", "installing", "Half", pct, done, total)));
  EXPECT_EQ(steps().last().detail, R"({"label":"Half","pct":5.5,"done":1,"total":2})");
  EXPECT_EQ(job("x")->percent, 6);
  ASSERT_TRUE(runTask(host().progressData("x", "installing", "")));
  EXPECT_EQ(steps().last().detail, "{}");
  // An empty job id is relayed but kept nowhere.
  ASSERT_TRUE(runTask(host().progress("", "installing", "t")));
  EXPECT_FALSE(host().jobs().value().contains(""));

  // A refused relay keeps the step here.
  aiHub->answerWith("HostJobProgress", HubAnswer::fail("nope"));
  ASSERT_TRUE(runTask(host().progress("y", "done", "ok")));
  EXPECT_EQ(job("y")->stage, "done");

  ASSERT_TRUE(runTask(host().stop(), Millis(10000)));
  const int relayed = steps().size();
  ASSERT_TRUE(runTask(host().progress("z", "error", "offline")));
  EXPECT_EQ(steps().size(), relayed);
  EXPECT_EQ(job("z")->detail, "offline");

  // Closing a job: a new map without it; an absent one publishes nothing.
  int changes = 0;
  QObject listening;
  QObject::connect(&host().jobs(), &ChangeNotifier::changed, &listening, [&] { ++changes; });
  host().clearLocalJob("absent");
  EXPECT_EQ(changes, 0);
  host().clearLocalJob("z");
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(host().jobs().value().contains("z"));
}
