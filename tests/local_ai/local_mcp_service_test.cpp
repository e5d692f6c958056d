/*
 * Drives LocalMcpService through real installs and real child processes, using a small Python
 * server tree in a temporary folder instead of the real one. SetUp points the service at that tree
 * through environment variables, and MCP_STUB_MODE chooses how the started stub behaves. Tests
 * build the service with make(), run its tasks with drive(), and then compare the published
 * status, the process id and the files on disk. The environment is shared by the whole process, so
 * a variable has to be set before the service step that reads it and put back afterwards.
 */
#include "support/fake_mcp_server.h"
#include "support/free_port.h"
#include "support/test_world.h"

#include "core/local_ai/local_mcp_service.h"
#include "l10n/keys/local.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

// A process id still names a live (not yet reaped by anyone) process.
bool mcpPidAlive(qint64 pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0; }

// A small server tree: empty requirements and a Python stub that serves
// HTTP on MCP_HOST:MCP_PORT, or misbehaves as MCP_STUB_MODE says.
void writeMcpFixture(const QString& root) {
  QDir(root).mkpath(QStringLiteral("src/halvix_mcp/__pycache__"));
  QDir(root).mkpath(QStringLiteral(".git"));
  // ASSERT_TRUE returns from this lambda only: after a failed open the remaining files are still
  // written, and the test is marked as failed.
  auto write = [&](const QString& rel, const QByteArray& text) {
    QFile f(QDir(root).filePath(rel));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  };
  // Empty on purpose: pip has nothing to install, so the normal path needs no network.
  write(QStringLiteral("requirements.txt"), "");
  // This file, .git/HEAD and the .pyc below exist so that the install test can show that the copy
  // leaves them out.
  write(QStringLiteral(".gitignore"), ".venv\n");
  write(QStringLiteral(".git/HEAD"), "ref: refs/heads/main\n");
  write(QStringLiteral("src/halvix_mcp/__pycache__/x.pyc"), "junk");
  write(QStringLiteral("src/halvix_mcp/__init__.py"), "");
  // exit3 and never stop short of opening the port: the first ends at once with code 3, the second
  // sleeps for good. ignore-term serves as usual but ignores SIGTERM, so only a harder kill ends
  // it. A GET gets 405 with an empty body, which is still an HTTP answer and shows that something
  // is listening.
  write(QStringLiteral("src/halvix_mcp/__main__.py"), R"PY(
import http.server, os, signal, sys, time
mode = os.environ.get("MCP_STUB_MODE", "serve")
if mode == "exit3":
    sys.exit(3)
if mode == "ignore-term":
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
if mode == "never":
    while True:
        time.sleep(1)
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(405)
        self.send_header("Content-Length", "0")
        self.end_headers()
    def log_message(self, *args):
        pass
print("stub listening", flush=True)
http.server.HTTPServer((os.environ["MCP_HOST"], int(os.environ["MCP_PORT"])), H).serve_forever()
)PY");
}

class LocalMcpServiceTest : public TestWorld {
protected:
  QTemporaryDir tmp;
  QString src, target, stubs;
  QByteArray savedPath, savedHome;
  // Chosen once per test, so every service a test makes uses the same port.
  quint16 port = freeLoopbackPort();

  void SetUp() override {
    TestWorld::SetUp();
    savedPath = qgetenv("PATH");
    savedHome = qgetenv("HOME");
    src = tmp.filePath(QStringLiteral("src-tree"));
    target = tmp.filePath(QStringLiteral("mcp"));
    stubs = tmp.filePath(QStringLiteral("stubs"));
    writeMcpFixture(src);
    QDir().mkpath(stubs);
    for (const char* name : {"git", "gh"}) {
      const QString path = QDir(stubs).filePath(QString::fromLatin1(name));
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("#!/bin/sh\nexit 128\n");
      f.close();
      f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // The system folders stay in PATH because the service has to find a real Python there.
    qputenv("PATH", (stubs + QStringLiteral(":/usr/bin:/bin")).toUtf8());
    qputenv("HALVIX_MCP_SRC", src.toUtf8());
    qputenv("HALVIX_MCP_DIR", target.toUtf8());
    // Keeps pip away from the package index, so a requirement that cannot be met fails locally.
    qputenv("PIP_NO_INDEX", "1");
    qputenv("PIP_DISABLE_PIP_VERSION_CHECK", "1");
    qunsetenv("MCP_STUB_MODE");
    qunsetenv("HALVIX_JWT_KEY");
  }
  // The service goes first, while the environment it was started with is still in place; its
  // destructor ends a server that is still running.
  void TearDown() override {
    service.reset();
    qputenv("PATH", savedPath);
    qputenv("HOME", savedHome);
    for (const char* v : {"HALVIX_MCP_SRC", "HALVIX_MCP_DIR", "PIP_NO_INDEX", "MCP_STUB_MODE", "USERPROFILE"}) qunsetenv(v);
  }

  LocalMcpOptions options() {
    LocalMcpOptions o;
    o.port = port;
    o.probes = 20;
    // Twenty probes 250 ms apart give the server about five seconds to answer.
    o.probePause = Millis(250);
    o.stopGrace = Millis(400);
    // The digest is taken from the tree as it is at this call. A test that changes the source
    // afterwards has to compute it again, or the tree is refused.
    o.pinnedTreeDigest = LocalMcpService::treeDigest(src);
    return o;
  }
  std::unique_ptr<LocalMcpService> service;
  // Replaces the previous service, so a reference returned by an earlier call is no longer valid.
  LocalMcpService& make(LocalMcpOptions o) {
    service = std::make_unique<LocalMcpService>(std::move(o));
    return *service;
  }

  // Runs the task while the fake clock moves along with real time.
  template <typename T>
  std::optional<T> drive(QCoro::Task<T> task, int realMs = 60000) {
    // Result and flag are held by shared pointers, which the coroutine also holds. If the time
    // runs out and drive() returns first, a late finish still writes to live memory. The lambda
    // captures nothing and takes everything as parameters, because parameters are kept in the
    // coroutine's frame and captures are not.
    auto out = std::make_shared<std::optional<T>>();
    auto done = std::make_shared<bool>(false);
    auto run = [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> o, std::shared_ptr<bool> d) -> QCoro::Task<> {
      *o = co_await std::move(t);
      *d = true;
    };
    auto keep = run(std::move(task), out, done);
    QElapsedTimer elapsed;
    elapsed.start();
    // Both clocks have to move: the child processes need real time, while the service's pauses
    // follow the fake clock. Each pass gives both 25 ms.
    while (!*done && elapsed.elapsed() < realMs) {
      QTest::qWait(25);
      clock.advance(Millis(25));
    }
    // Empty means the task did not finish in time, which the tests tell apart from a finished task
    // that returned false.
    return *out;
  }

  QStringList stages;
  // Repeated reports of one stage are folded into one entry, so the list shows the order of stages
  // and not the number of reports. It keeps growing until a test clears it.
  LocalMcpService::Progress recorder() {
    return [this](const QString& stage, const QString&) {
      if (stages.isEmpty() || stages.last() != stage) stages.append(stage);
    };
  }
};

TEST_F(LocalMcpServiceTest, InstallsFromTheSourceTreeStartsAndStops) {
  LocalMcpService& mcp = make(options());
  std::vector<LocalMcpStatus> seen;
  QObject::connect(&mcp.statusNotifier(), &ChangeNotifier::changed, &mcp.statusNotifier(),
                   [&] { seen.push_back(mcp.statusNotifier().value()); });
  ASSERT_EQ(drive(mcp.prepare(recorder())), std::optional<bool>(true)) << mcp.statusNotifier().value().error.toStdString();
  EXPECT_EQ(stages, (QStringList{"installing", "starting", "done"}));
  const LocalMcpStatus now = mcp.statusNotifier().value();
  EXPECT_TRUE(now.running);
  EXPECT_TRUE(now.installed);
  EXPECT_EQ(now.url, mcp.endpointUrl());
  EXPECT_EQ(now.authMode, "api-verify");
  EXPECT_TRUE(now.busy.isEmpty());
  // Some status on the way must have been busy without running; the final status alone would not
  // show that progress was published.
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const LocalMcpStatus& s) { return !s.busy.isEmpty() && !s.running; }));
  // What the copy leaves out.
  EXPECT_FALSE(QFileInfo::exists(target + "/.git"));
  EXPECT_FALSE(QFileInfo::exists(target + "/.gitignore"));
  EXPECT_FALSE(QFileInfo::exists(target + "/src/halvix_mcp/__pycache__"));
  // The marker left by a finished dependency install.
  EXPECT_TRUE(QFileInfo::exists(target + "/.venv/.deps_ok"));
  EXPECT_TRUE(LocalMcpService::isActive());
  EXPECT_EQ(mcp.activeUrl(), mcp.endpointUrl());
  // The server's own listener passes the ownership check.
  EXPECT_TRUE(LocalMcpService::listenerIsOurServer(port, mcp.venvPython()));

  const qint64 pid = mcp.serverPid();
  ASSERT_GT(pid, 0);
  // drive() needs a task with a value, so this wraps the void stopServer() in one that returns
  // true.
  auto stopped = [](LocalMcpService& m) -> QCoro::Task<bool> {
    co_await m.stopServer();
    co_return true;
  };
  drive(stopped(mcp));
  EXPECT_FALSE(mcpPidAlive(pid));
  EXPECT_FALSE(mcp.statusNotifier().value().running);
  EXPECT_FALSE(LocalMcpService::isActive());
  EXPECT_EQ(mcp.activeUrl(), std::nullopt);

  // A prepared computer only starts and probes; a stored foreign URL is ignored.
  stages.clear();
  ASSERT_EQ(drive(mcp.prepare(recorder())), std::optional<bool>(true));
  // No "installing" this time: the first run's files and marker are still there, and stopping the
  // server did not remove them.
  EXPECT_EQ(stages, (QStringList{"starting", "done"}));
  Preferences::instance().setString(LocalMcpService::urlPreference, "http://evil.example/mcp");
  EXPECT_EQ(mcp.activeUrl(), mcp.endpointUrl());
}

TEST_F(LocalMcpServiceTest, FailuresOfEachStepAreReportedAndNothingUnverifiedRuns) {
  struct Case {
    const char* name;
    // Runs after options() has been filled in, so a case can change the options as well as the
    // tree or the environment.
    std::function<void(LocalMcpOptions&)> arrange;
    std::function<QString()> error;
  };
  const AppLocalizations& texts = AppLocalizations::of(nullptr);
  const std::vector<Case> cases = {
      {"tampered tree, git and gh refused",
       [&](LocalMcpOptions& o) {
         // The pinned digest no longer matches the tree, so the tree is refused and the service
         // turns to git and gh, which the stubs make fail. The extra file in the target shows
         // whether the cleanup spares what the service did not put there.
         o.pinnedTreeDigest = QString(64, QChar('0'));
         QDir().mkpath(target);
         QFile foreign(target + "/mine.txt");
         ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
       },
       [&] {
         return texts.text(tx::localMcpDownloadFailed, QStringLiteral("https://github.com/halvix/halvix-mcp.git"), target);
       }},
      {"no python", [&](LocalMcpOptions&) { qputenv("PATH", stubs.toUtf8()); }, [&] { return texts.text(tx::localMcpNoPython); }},
      {"unfindable requirement",
       [&](LocalMcpOptions& o) {
         // The digest is computed again after the edit, so the tree passes its check and the
         // failure comes from pip, which ends with code 1.
         QFile req(src + "/requirements.txt");
         ASSERT_TRUE(req.open(QIODevice::WriteOnly));
         req.write("halvix-no-such-package==9.9.9 --hash=sha256:" + QByteArray(64, '0') + "\n");
         req.close();
         o.pinnedTreeDigest = LocalMcpService::treeDigest(src);
       },
       [&] { return texts.text(tx::localMcpPipFailed, QStringLiteral("1")); }},
      {"a stub that never listens", [&](LocalMcpOptions& o) { o.probes = 3; qputenv("MCP_STUB_MODE", "never"); },
       [&] { return texts.text(tx::localMcpDidNotStart); }},
      {"exit code 3", [&](LocalMcpOptions&) { qputenv("MCP_STUB_MODE", "exit3"); },
       [&] { return texts.text(tx::localMcpExited, QStringLiteral("3")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this a finished install from an earlier case would be reused, and the step under
    // test would be skipped.
    QDir(target).removeRecursively();
    LocalMcpOptions o = options();
    c.arrange(o);
    LocalMcpService& mcp = make(o);
    EXPECT_EQ(drive(mcp.prepare(recorder())), std::optional<bool>(false));
    const LocalMcpStatus s = mcp.statusNotifier().value();
    // The expected text is built only now, from a function, because it depends on the fixture's
    // paths and the app's texts.
    EXPECT_EQ(s.error, c.error());
    EXPECT_TRUE(s.busy.isEmpty());
    EXPECT_FALSE(s.running);
    EXPECT_EQ(mcp.serverPid(), 0);
    EXPECT_FALSE(LocalMcpService::isActive());
    if (QString::fromLatin1(c.name).startsWith("tampered")) {
      // The tree went, the user's own file stayed.
      EXPECT_FALSE(QFileInfo::exists(target + "/src"));
      EXPECT_TRUE(QFileInfo::exists(target + "/mine.txt"));
    }
    // The service is gone before PATH, the mode and the source tree are put back, so nothing of
    // this case still runs against the next one's setup.
    service.reset();
    qputenv("PATH", (stubs + QStringLiteral(":/usr/bin:/bin")).toUtf8());
    qunsetenv("MCP_STUB_MODE");
    writeMcpFixture(src);
    QFile(src + "/requirements.txt").resize(0);
  }
}

TEST_F(LocalMcpServiceTest, AListenerOfAnotherProgramIsRefusedAndGetsNoUrl) {
  FakeMcpServer other;
  LocalMcpOptions o = options();
  // The port already belongs to the fake server in this test process, so something answers there,
  // but it is not the service's own Python.
  o.port = other.port();
  LocalMcpService& mcp = make(o);
  // Installed and prepared: only the start is left.
  ASSERT_EQ(drive(mcp.prepare(recorder())), std::optional<bool>(false));
  EXPECT_EQ(mcp.statusNotifier().value().error, AppLocalizations::of(nullptr).text(tx::localMcpPortTaken, QString::number(o.port)));
  EXPECT_EQ(mcp.serverPid(), 0);
  // The stored flag alone must not be enough: without a server of its own the service gives out no
  // URL.
  Preferences::instance().setBool(LocalMcpService::activePreference, true);
  EXPECT_EQ(mcp.activeUrl(), std::nullopt);
}

TEST_F(LocalMcpServiceTest, WithoutAHomeNothingIsWritten) {
  // With the override and both home variables gone, there is no folder left to build an install
  // path from.
  qunsetenv("HALVIX_MCP_DIR");
  qunsetenv("HOME");
  qunsetenv("USERPROFILE");
  LocalMcpService& mcp = make(options());
  EXPECT_EQ(mcp.installDir(), QString());
  EXPECT_EQ(drive(mcp.prepare(recorder())), std::optional<bool>(false));
  EXPECT_EQ(mcp.statusNotifier().value().error, AppLocalizations::of(nullptr).text(tx::localMcpNoHome));
  // An empty base joined with the folder name would give a relative path, so this looks for one in
  // the working directory.
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral(".halvix")));
}

TEST_F(LocalMcpServiceTest, ASecondPreparationWhileOneRunsIsRefusedAndQuitKillsAStubbornServer) {
  qputenv("MCP_STUB_MODE", "ignore-term");
  LocalMcpService& mcp = make(options());
  auto first = std::make_shared<std::optional<bool>>();
  auto run = [](LocalMcpService& m, std::shared_ptr<std::optional<bool>> o) -> QCoro::Task<> {
    const LocalMcpService::Progress none;
    *o = co_await m.prepare(none);
  };
  // The task starts at once and runs to its first suspension, so the preparation is already under
  // way when the second one is asked for below.
  auto keep = run(mcp, first);
  const LocalMcpStatus before = mcp.statusNotifier().value();
  EXPECT_EQ(runTask(mcp.prepare({})), std::optional<bool>(false));
  // The refused call must leave the running preparation's status exactly as it was.
  EXPECT_EQ(mcp.statusNotifier().value(), before);
  QElapsedTimer t;
  t.start();
  // The same double clock as in drive(), written out because the task was started earlier.
  while (!first->has_value() && t.elapsed() < 60000) {
    QTest::qWait(25);
    clock.advance(Millis(25));
  }
  ASSERT_EQ(*first, std::optional<bool>(true));
  const qint64 pid = mcp.serverPid();
  ASSERT_TRUE(mcpPidAlive(pid));
  t.restart();
  service.reset();  // the app quits
  EXPECT_FALSE(mcpPidAlive(pid));
  // The server ignores SIGTERM, so the destructor has to wait out the 400 ms grace before it
  // kills. The lower limit of 300 ms proves the wait and leaves room for timer inaccuracy.
  EXPECT_GE(t.elapsed(), 300);
}

}  // namespace
