// The camera AI runner service with real child processes: the fake runner
// stands in for the shipped script through a stand-in interpreter, and the
// shipped script itself runs against the TLS fake backend.

#include "runner_support.h"

#include "support/test_ca.h"
#include "support/test_world.h"

#include "core/observability/redact_sensitive.h"
#include "core/runtime/async.h"
#include "core/services/cameras/local_ai_runner_service.h"
#include "core/services/cameras/runner_subscription_token.h"
#include "core/shared/services/app_data_cache.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/utils/python_executor.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// An upper bound in milliseconds, not a delay: a wait ends as soon as its condition holds.
constexpr int kWaitMs = 30000;
const QString kSubscription = QStringLiteral("sub-4f1c9e27d0b8");
const QString kAccess = QStringLiteral("access-7a2b5c9d");

// Supplies the subscription token without a backend request, so a run depends on nothing but the
// runner service and the script.
class FixedToken final : public RunnerSubscriptionToken {
public:
  QCoro::Task<QString> ensureToken() override {
    const QString token = kSubscription;
    co_return token;
  }
};

struct Piece {
  const char* stream;  // "out" or "err"
  QString text;
};

// Builds an array of pairs such as [["out","a\n"],["err","b"]]. JSON escapes line breaks, so a
// piece can carry CR, LF or half a line through an environment variable unchanged.
QString piecesJson(const QList<Piece>& pieces) {
  QJsonArray list;
  for (const Piece& p : pieces) list.append(QJsonArray{QString::fromLatin1(p.stream), p.text});
  return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

}  // namespace

// Runs the service against the fake runner, which is steered through FAKE_RUNNER_* variables and
// leaves a marker in a temporary directory for each launch. Tests read those markers to learn the
// process id, arguments and secrets that the child really received.
class RunnerServiceTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    ASSERT_TRUE(markers.isValid());
    AppRoot::current().setPort<RunnerSubscriptionToken>(std::make_unique<FixedToken>());
    env.set("HALVIX_PYTHON_PATH", runnerScript("python_stand_in.sh"));
    env.set("FAKE_RUNNER_SCRIPT", runnerScript("fake_runner.py"));
    env.set("FAKE_RUNNER_MARKERS", markers.path());
    // Cleared so that a value inherited from the shell running the tests cannot change how the
    // fake behaves; each test then sets the ones it needs.
    for (const char* name : {"FAKE_RUNNER_PIECES", "FAKE_RUNNER_ECHO", "FAKE_RUNNER_RELEASE",
                             "FAKE_RUNNER_IGNORE_TERMS", "FAKE_RUNNER_EXIT"})
      env.unset(name);
  }

  LocalAiRunnerService& runner() { return LocalAiRunnerService::instance(); }
  QStringList logs() { return runner().logs().value(); }
  QString status() { return runner().status().value(); }

  // Returns without waiting for the run to end, so callers must wait on the status or the markers
  // before they check results.
  void start(bool force = false) { fireAndForget(runner().startIfNeeded(force), QStringLiteral("test.runner")); }
  // QTest::qWaitFor keeps the event loop turning between checks. A blocking sleep would hold back
  // the process signals and coroutines the condition depends on.
  bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, kWaitMs); }
  bool waitForStatus(const QString& wanted) { return waitFor([&] { return status() == wanted; }); }
  // Counts the markers of earlier runs too, so a test waiting for its second launch asks for 2.
  bool waitForMarkers(int count) { return waitFor([&] { return runnerMarkers(markers.path()).size() >= count; }); }
  // The lines the runner printed: those after "Arguments: " up to the exit line.
  QStringList printed() {
    // Works on one copy of the log. The exit line clears the flag before the line could be taken,
    // and "Arguments: " sets it after, so neither is included. If the cap has pushed the
    // "Arguments: " line out, the result is empty, which is why the test of the cap reads logs()
    // directly.
    const QStringList all = logs();
    QStringList out;
    bool inside = false;
    for (const QString& line : all) {
      if (line.startsWith(QLatin1String("Runner exited with code"))) inside = false;
      if (inside) out << line;
      if (line.startsWith(QLatin1String("Arguments: "))) inside = true;
    }
    return out;
  }
  // Stores the list in the form the runner reads: an object with "items" under a key for each
  // user. A failed write is recorded as a test failure, but ASSERT_TRUE returns from this helper
  // alone and the calling test goes on.
  void cacheCameras(const QString& userId, const QJsonArray& items) {
    ASSERT_TRUE(runTask(AppDataCache::instance().writeJson("cameras:" + userId, QJsonObject{{"items", items}}))
                    .value_or(false));
  }
  QString releaseFile() const { return markers.filePath("release"); }
  // Creates an empty file; its presence is the signal that lets a held runner finish, so no
  // content is written.
  void release() {
    QFile f(releaseFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }

  ScopedEnv env;
  QTemporaryDir markers;
};

TEST_F(RunnerServiceTest, OutputBecomesLogLinesAsPrinted) {
  struct Case {
    const char* label;
    QList<Piece> pieces;
    QStringList lines;
  };
  // Both streams feed one line buffer: "sec" from out and "ond" from err become "second". A CR at
  // the end of one piece still pairs with the LF that opens the next, so "first" has no stray CR.
  // Text left without a line break, such as "c", is logged when the process exits.
  const QList<Case> cases = {
      {"CRLF, LF, a line of spaces and an unfinished last line",
       {{"out", "a\r\nb\n   \nc"}},
       {"a", "b", "c"}},
      {"lines cut across pieces and streams",
       {{"out", "fir"}, {"out", "st\r"}, {"out", "\nsec"}, {"err", "ond\n"}},
       {"first", "second"}},
      {"leading spaces kept, blank lines dropped", {{"err", "  indented\n\n\t\n"}}, {"  indented"}},
      {"text beyond ASCII", {{"out", "caf\u00e9 \u2713\n"}}, {"caf\u00e9 \u2713"}},
  };
  signIn("u1", kAccess);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    env.set("FAKE_RUNNER_PIECES", piecesJson(c.pieces));
    // Without this, printed() would also return the lines of the earlier cases.
    runner().clearLogs();
    // Forced, because a plain start runs once per session and the cases share one.
    start(true);
    ASSERT_TRUE(waitForStatus("Completed")) << status().toStdString();
    EXPECT_EQ(printed(), c.lines);
    EXPECT_EQ(logs().first(), "Starting local AI runner");
    EXPECT_EQ(logs().last(), "Runner exited with code 0");
    EXPECT_FALSE(runner().running().value());
  }
}

TEST_F(RunnerServiceTest, TheLogKeepsTheNewestFiveHundredLines) {
  signIn("u1", kAccess);
  QString many;
  for (int i = 1; i <= 600; ++i) many += QStringLiteral("line %1\n").arg(i);
  env.set("FAKE_RUNNER_PIECES", piecesJson({{"out", many}}));
  // Every change is announced, and never shows more than the cap.
  qsizetype longest = 0;
  QStringList announced;
  QObject::connect(&runner().logs(), &ChangeNotifier::changed, &runner().logs(), [&] {
    // Measured at each announcement, so a log that grew past the cap and was trimmed afterwards
    // would be caught even though its final size is right.
    longest = std::max(longest, runner().logs().value().size());
    announced = runner().logs().value();
  });
  start();
  ASSERT_TRUE(waitForStatus("Completed"));
  // 4 lines before the output, 600 printed, the exit line: the oldest 105 go.
  const QStringList all = logs();
  ASSERT_EQ(all.size(), 500);
  EXPECT_EQ(all.first(), "line 102");
  EXPECT_EQ(all[498], "line 600");
  EXPECT_EQ(all.last(), "Runner exited with code 0");
  EXPECT_EQ(longest, 500);
  EXPECT_EQ(announced, all);
}

TEST_F(RunnerServiceTest, CommandLineCarriesNoSecretAndStandardInputCarriesBoth) {
  struct Case {
    const char* label;
    QString accessToken;
    std::optional<QJsonArray> cameras;
    QStringList argv;
    QJsonObject secrets;
  };
  const QString api = backend.baseUrl().toString();
  // In argv each secret is replaced by "-" and travels on standard input instead. Camera ids come
  // from "cameraId", "id" or "Id", are trimmed, and keep the order of first appearance: " cam-1 "
  // and the later "cam-1" become one, while the blank id and the plain string are skipped. With no
  // access token or no cameras, the option is left out along with its value.
  const QList<Case> cases = {
      {"access token, cameras with duplicates and blanks",
       kAccess,
       QJsonArray{QJsonObject{{"cameraId", " cam-1 "}}, QJsonObject{{"id", "cam-2"}}, QJsonObject{{"Id", "cam-1"}},
                  QJsonObject{{"cameraId", "  "}}, QJsonValue("not an object"), QJsonObject{{"Id", "cam-3"}}},
       {"--user-id", "u1", "--token", "-", "--api-url", api, "--auth-token", "-", "--camera-ids", "cam-1,cam-2,cam-3"},
       QJsonObject{{"token", kSubscription}, {"authToken", kAccess}}},
      {"no access token, no cached cameras",
       QString(),
       std::nullopt,
       {"--user-id", "u2", "--token", "-", "--api-url", api},
       QJsonObject{{"token", kSubscription}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Clears the previous case's marker and release file, so the wait for one marker cannot be met
    // by an old run. The directory is made again at the same path because FAKE_RUNNER_MARKERS
    // still points there.
    QDir(markers.path()).removeRecursively();
    QDir().mkpath(markers.path());
    // Gives each case a fresh session, in which start() works without force. The token port is
    // installed again afterwards, before the start that needs it.
    restartApp();
    AppRoot::current().setPort<RunnerSubscriptionToken>(std::make_unique<FixedToken>());
    // A blank access token counts as none.
    const QString user = c.argv.at(1);
    signIn(user, c.accessToken.isEmpty() ? QStringLiteral("   ") : c.accessToken);
    if (c.cameras) cacheCameras(user, *c.cameras);
    env.set("FAKE_RUNNER_ECHO", "1");
    // Holds the child alive until release(), since its command line can be read from /proc only
    // while the process exists.
    env.set("FAKE_RUNNER_RELEASE", releaseFile());
    QFile::remove(releaseFile());
    start();
    ASSERT_TRUE(waitForMarkers(1));
    const QJsonObject marker = runnerMarkers(markers.path()).first();
    const qint64 pid = marker.value("pid").toInteger();
    // While it runs, the command line every local user can read holds neither secret.
    const QByteArray cmdline = procCommandLine(pid);
    // Proves that the right command line was read. Otherwise an empty result would pass the two
    // checks for missing secrets.
    EXPECT_TRUE(cmdline.contains("fake_runner.py")) << cmdline.toStdString();
    EXPECT_FALSE(cmdline.contains(kSubscription.toUtf8()));
    // An empty text is contained in every text, so this check makes sense only when there is a
    // token.
    if (!c.accessToken.isEmpty()) {
      EXPECT_FALSE(cmdline.contains(c.accessToken.toUtf8()));
    }
    QStringList argv;
    for (const QJsonValue& a : marker.value("argv").toArray()) argv << a.toString();
    EXPECT_EQ(argv, c.argv);
    EXPECT_EQ(marker.value("secrets").toObject(), c.secrets);
    EXPECT_EQ(marker.value("stdinAfterLine").toString(), QString()) << "standard input is closed after the line";
    release();
    ASSERT_TRUE(waitForStatus("Completed"));
    // The logged form differs from argv: the "-" after a token option is itself shown as the
    // redaction mark.
    const QString shown = c.accessToken.isEmpty()
                              ? "Arguments: --user-id u2 --token «redacted» --api-url " + api
                              : "Arguments: --user-id u1 --token «redacted» --api-url " + api +
                                    " --auth-token «redacted» --camera-ids cam-1,cam-2,cam-3";
    EXPECT_TRUE(logs().contains(shown)) << logs().join("\n").toStdString();
    // The secrets the runner printed are masked.
    const QString echoed = "read token «redacted» and auth " +
                           (c.accessToken.isEmpty() ? QStringLiteral("None") : QStringLiteral("«redacted»"));
    EXPECT_EQ(printed(), QStringList{echoed});
    for (const QString& line : logs()) {
      EXPECT_FALSE(line.contains(kSubscription));
      if (!c.accessToken.isEmpty()) {
        EXPECT_FALSE(line.contains(c.accessToken));
      }
    }
  }
}

TEST_F(RunnerServiceTest, ExitCodesAndRepeatedStarts) {
  signIn("u1", kAccess);
  // stop without a process leaves the status as it is.
  ASSERT_TRUE(runTask(runner().stop()));
  EXPECT_EQ(status(), "Idle");
  EXPECT_TRUE(logs().isEmpty());

  env.set("FAKE_RUNNER_EXIT", "3");
  start();
  ASSERT_TRUE(waitForStatus("Failed (exit 3)"));
  EXPECT_EQ(logs().last(), "Runner exited with code 3");
  ASSERT_TRUE(runTask(runner().stop()));
  EXPECT_EQ(status(), "Failed (exit 3)");

  // Once per session without force, whatever the last run did.
  env.unset("FAKE_RUNNER_EXIT");
  start();
  // Gives the event loop a turn, so that a run started by mistake has a chance to change the
  // status.
  QTest::qWait(0);
  EXPECT_EQ(status(), "Failed (exit 3)");
  // The marker count shows that no second process was launched, which an unchanged status alone
  // would not prove.
  EXPECT_EQ(runnerMarkers(markers.path()).size(), 1);

  // A restart is not bound by the once per session rule, so it adds a second marker.
  fireAndForget(runner().restart(), QStringLiteral("test.restart"));
  ASSERT_TRUE(waitForStatus("Completed"));
  EXPECT_EQ(runnerMarkers(markers.path()).size(), 2);
}

TEST_F(RunnerServiceTest, ARestartWhileTheOldRunIgnoresTerminateKeepsTheNewRun) {
  signIn("u1", kAccess);
  // The release file is never created in this test, so neither process ends by itself: each exit
  // seen below comes from the service stopping it.
  env.set("FAKE_RUNNER_RELEASE", releaseFile());
  env.set("FAKE_RUNNER_IGNORE_TERMS", "1");
  env.set("FAKE_RUNNER_PIECES", piecesJson({{"out", "old unfinished"}}));
  start();
  ASSERT_TRUE(waitForMarkers(1));
  const qint64 oldPid = runnerMarkers(markers.path()).first().value("pid").toInteger();

  // A child gets its environment at launch, so these changes reach the new process and leave the
  // old one ignoring terminate.
  env.set("FAKE_RUNNER_IGNORE_TERMS", "0");
  env.set("FAKE_RUNNER_PIECES", piecesJson({{"out", "new line\n"}}));
  fireAndForget(runner().restart(), QStringLiteral("test.restart"));
  ASSERT_TRUE(waitForMarkers(2));
  // Picks the new run by its differing pid, so the order in which markers are listed does not
  // matter. Zero means none was found.
  qint64 newPid = 0;
  for (const QJsonObject& m : runnerMarkers(markers.path()))
    if (m.value("pid").toInteger() != oldPid) newPid = m.value("pid").toInteger();
  ASSERT_NE(newPid, 0);
  EXPECT_TRUE(logs().contains("Runner stopped"));

  // The old one shrugs off the terminate and is killed; its late exit
  // changes nothing of the new run.
  ASSERT_TRUE(waitFor([&] { return !processAlive(oldPid); }));
  // "old unfinished" has no line break, so it stays in the buffer until the old process's exit is
  // handled. Seeing it proves that the late exit has been processed, and only then do the checks
  // that the status is still "Running" mean something.
  ASSERT_TRUE(waitFor([&] { return logs().contains("old unfinished"); })) << "its unfinished line is logged at exit";
  ASSERT_TRUE(waitFor([&] { return logs().contains("new line"); }));
  EXPECT_EQ(status(), "Running");
  EXPECT_TRUE(runner().running().value());
  EXPECT_TRUE(processAlive(newPid));

  // The handle is the new run's: stop ends the new process.
  ASSERT_TRUE(runTask(runner().stop()));
  EXPECT_EQ(status(), "Stopped");
  EXPECT_FALSE(runner().running().value());
  ASSERT_TRUE(waitFor([&] { return !processAlive(newPid); }));
  // Leaves time for the killed process's exit to be handled, which must not replace "Stopped" with
  // an exit status.
  QTest::qWait(50);
  EXPECT_EQ(status(), "Stopped");
}

TEST_F(RunnerServiceTest, SignOutStopsTheRunnerAndTheNextUserRunsAsThemselves) {
  signIn("u1", kAccess);
  env.set("FAKE_RUNNER_RELEASE", releaseFile());
  start();
  ASSERT_TRUE(waitForMarkers(1));
  const QJsonObject first = runnerMarkers(markers.path()).first();
  const qint64 firstPid = first.value("pid").toInteger();
  ASSERT_TRUE(processAlive(firstPid));

  ASSERT_TRUE(runTask(AuthStorage::clear()).has_value());
  // Checked with no wait in between: sign-out must not complete until the process is gone, or the
  // old user's runner would outlive the session.
  EXPECT_FALSE(processAlive(firstPid));

  AppRoot::current().setPort<RunnerSubscriptionToken>(std::make_unique<FixedToken>());
  signIn("u2", QStringLiteral("access-u2-93d1"));
  // The once per session mark is cleared with the session, so the next user's plain start()
  // launches a process.
  EXPECT_FALSE(runner().hasStarted());
  EXPECT_EQ(status(), "Idle");
  // The release variable is still set, so this process also waits until release() below.
  start();
  ASSERT_TRUE(waitForMarkers(2));
  QJsonObject second;
  for (const QJsonObject& m : runnerMarkers(markers.path()))
    if (m.value("pid").toInteger() != firstPid) second = m;
  EXPECT_EQ(second.value("argv").toArray().at(1).toString(), "u2");
  EXPECT_EQ(second.value("secrets").toObject().value("authToken").toString(), "access-u2-93d1");
  release();
  ASSERT_TRUE(waitForStatus("Completed"));
}

TEST_F(RunnerServiceTest, WithoutAUserTheRunnerDoesNotStart) {
  start();
  ASSERT_TRUE(waitForStatus("Missing user session"));
  // The whole log is compared: the run ends before an "Arguments: " line is written, and the
  // marker check confirms that no process was launched.
  EXPECT_EQ(logs(), (QStringList{"Starting local AI runner", "No user session found; skipping local runner."}));
  EXPECT_FALSE(runner().running().value());
  EXPECT_TRUE(runnerMarkers(markers.path()).isEmpty());
}

TEST_F(RunnerServiceTest, NoInterpreterOrNoTokenFailsTheRun) {
  signIn("u1", kAccess);
  // Closes each source of an interpreter: the override names a file that does not exist, the
  // program directory is the empty marker directory, and the system search is off.
  PythonSearch nowhere;
  nowhere.overridePath = markers.filePath("absent");
  nowhere.programDir = markers.path();
  nowhere.useSystem = false;
  PythonExecutor::setSearch(nowhere);
  start();
  ASSERT_TRUE(waitForStatus("Failed"));
  EXPECT_EQ(logs().last(), "Runner error: Python 3 was not found on this computer.");

  PythonExecutor::setSearch(std::nullopt);
  env.set("HALVIX_PYTHON_PATH", runnerScript("python_stand_in.sh"));
  // Removes the fixed token, so the run has to ask the backend, whose 403 reply then ends it.
  AppRoot::current().setPort<RunnerSubscriptionToken>(nullptr);
  // The billing's token: the backend refuses to make one.
  backend.on("POST", "/SubscriptionToken/Create",
             FakeReply::json(QJsonObject{{"success", false}, {"message", "No plan"}}, 403));
  runner().clearLogs();
  // Forced, because the failed first attempt already counts as this session's start.
  start(true);
  ASSERT_TRUE(waitForStatus("Failed"));
  EXPECT_TRUE(logs().last().startsWith("Runner error: ")) << logs().last().toStdString();
  // Covers both halves: a missing interpreter and a refused token each end the run before a
  // process is launched.
  EXPECT_TRUE(runnerMarkers(markers.path()).isEmpty());
}

// The shipped script, on Python itself, against the fake backend.
class ShippedRunnerTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    env.unset("HALVIX_PYTHON_PATH");
    // Python's TLS library reads this variable for its trusted certificates, so the script accepts
    // the fake backend's certificate without turning verification off.
    env.set("SSL_CERT_FILE", TestCa::instance().caCertPath());
  }
  QString status() { return LocalAiRunnerService::instance().status().value(); }
  ScopedEnv env;
};

TEST_F(ShippedRunnerTest, ReadsEachCameraAndCompletes) {
  signIn("u1", kAccess);
  ASSERT_TRUE(runTask(AppDataCache::instance().writeJson(
                          "cameras:u1", QJsonObject{{"items", QJsonArray{QJsonObject{{"cameraId", "cam 1"}},
                                                                         QJsonObject{{"cameraId", "cam-2"}}}}}))
                  .value_or(false));
  // No fixed token is installed here, so the subscription token comes through this request.
  backend.on("POST", "/SubscriptionToken/Create",
             FakeReply::json(QJsonObject{{"success", true},
                                         {"data", QJsonObject{{"token", kSubscription},
                                                              {"createdDate", clock.nowUtc().toString(Qt::ISODate)},
                                                              {"expiresAt", inOneHour()}}}}));
  // The space in "cam 1" must be escaped in the path, while the log shows the id as it was cached.
  // The data has two keys, "enabled" and "models", and two models, hence "2 model(s), 2
  // setting(s)"; the other camera has one key.
  backend.on("GET", "/api/cameras/cam%201/ai-config",
             FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"enabled", true}, {"models", QJsonArray{1, 2}}}}}));
  backend.on("GET", "/api/cameras/cam-2/ai-config",
             FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"enabled", false}}}}));
  fireAndForget(LocalAiRunnerService::instance().startIfNeeded(), QStringLiteral("test.runner"));
  // Also ends on a failure, so a broken script shows its log at once instead of using up the full
  // wait.
  ASSERT_TRUE(QTest::qWaitFor([&] { return status() == "Completed" || status().startsWith("Failed"); }, kWaitMs));
  const QStringList logs = LocalAiRunnerService::instance().logs().value();
  EXPECT_EQ(status(), "Completed") << logs.join("\n").toStdString();
  EXPECT_TRUE(logs.contains("Camera cam 1: AI on, 2 model(s), 2 setting(s)")) << logs.join("\n").toStdString();
  EXPECT_TRUE(logs.contains("Camera cam-2: AI off, 1 setting(s)"));
  const auto asked = backend.requestsTo("/api/cameras/cam-2/ai-config");
  ASSERT_EQ(asked.size(), 1);
  // Camera requests carry the user's access token, not the subscription token.
  EXPECT_EQ(asked.first().header("authorization"), "Bearer " + kAccess.toUtf8());
}

// Points the app at the backend's port with an http address, so the scheme is what the script has
// to object to.
class ShippedRunnerOverHttpTest : public ShippedRunnerTest {
protected:
  QJsonObject extraSettings() const override {
    return {{"apiBaseUrl", QStringLiteral("http://127.0.0.1:%1").arg(backend.port())}};
  }
};

TEST_F(ShippedRunnerOverHttpTest, RefusesAPlainHttpAddress) {
  signIn("u1", kAccess);
  // With the token supplied locally, the run reaches the script without a token request to that
  // address.
  AppRoot::current().setPort<RunnerSubscriptionToken>(std::make_unique<FixedToken>());
  fireAndForget(LocalAiRunnerService::instance().startIfNeeded(), QStringLiteral("test.runner"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return status() == "Completed" || status().startsWith("Failed"); }, kWaitMs));
  const QStringList logs = LocalAiRunnerService::instance().logs().value();
  // The exit code shows that the script itself refused; a run that fails before launch reports
  // plain "Failed".
  EXPECT_EQ(status(), "Failed (exit 2)") << logs.join("\n").toStdString();
  EXPECT_TRUE(logs.contains("Refusing a non-https API address."));
}
