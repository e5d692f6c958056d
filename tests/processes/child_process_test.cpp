// ChildProcess on real programs: how a child is stopped, what a short run
// reports, and that nothing is left running either way.

#include "core/runtime/child_process.h"

#include "processes/process_table.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringList>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>

namespace {

using namespace std::chrono_literals;

// Starts real programs such as sleep, sh and printf through ChildProcess and checks the outcome
// from outside, by process id and elapsed time. Stopping, starting and short runs each have a
// table of cases feeding one parameterised test; the stop and start tables are crossed with the
// ways of making the call. Two plain tests cover a second start on the same object and the working
// folder.
enum class StopBy { stop, stopAsync, destructor };

struct StopCase {
  const char* name;
  QStringList argv;
  // How long the child has after SIGTERM before SIGKILL follows.
  Millis stopTimeout;
  int endedBy;        // the signal that ended it
  qint64 minMs, maxMs;  // how long the stop took
};

// The first child obeys, so it must be gone within 1500 ms, short of its 2000 ms limit: the stop
// may not sit out the time. The second ignores SIGTERM, so the stop takes at least its 400 ms and
// ends with SIGKILL.
const StopCase kStopCases[] = {
    {"EndsOnSigterm", {"sleep", "60"}, 2000ms, SIGTERM, 0, 1500},
    // sleep keeps the ignored SIGTERM across exec.
    {"IgnoresSigterm", {"sh", "-c", "trap '' TERM; exec sleep 60"}, 400ms, SIGKILL, 400, 2500},
};

// GoogleTest finds this by the argument's type and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class ChildProcessStop : public ::testing::TestWithParam<std::tuple<StopCase, StopBy>> {};

TEST_P(ChildProcessStop, EndsTheChildWithinItsTimeAndReapsIt) {
  const auto& [c, by] = GetParam();
  // Held by pointer so that the destructor case can end it with reset(). The pid is copied below
  // because the object may be gone by the time it is needed.
  auto child = std::make_unique<ChildProcess>();
  child->setStopTimeout(c.stopTimeout);
  ASSERT_TRUE(child->start(c.argv)) << child->errorString().toStdString();
  const qint64 pid = child->pid();
  ASSERT_TRUE(ProcessTable::isAlive(pid));
  // The shell has set its trap once it is sleep.
  ASSERT_TRUE(ProcessTable::waitFor(
      [&] {
        // exec keeps the pid, so the same process changes its name from sh to sleep. A SIGTERM
        // sent earlier could end the shell before the trap is set.
        const auto e = ProcessTable::find(pid);
        return e && e->name == u"sleep";
      },
      5s));

  QElapsedTimer took;
  took.start();
  switch (by) {
    case StopBy::stop:
      child->stop();
      break;
    case StopBy::stopAsync:
      EXPECT_TRUE(runTask(child->stopAsync()));
      break;
    case StopBy::destructor:
      child.reset();
      break;
  }
  const qint64 ms = took.elapsed();
  EXPECT_GE(ms, c.minMs);
  EXPECT_LE(ms, c.maxMs);
  // Reaped, not merely signalled: no trace of it in /proc.
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)));
  if (child) {
    EXPECT_FALSE(child->isRunning());
    // For a child ended by a signal QProcess reports CrashExit, and on Unix the exit code is then
    // the signal's number, such as 9 for SIGKILL.
    EXPECT_EQ(child->process().exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(child->process().exitCode(), c.endedBy);
  }
}

std::string stopCaseName(const ::testing::TestParamInfo<ChildProcessStop::ParamType>& info) {
  // Indexed by the enum's value, so the order must match StopBy. A full name reads
  // "IgnoresSigterm_StopAsync".
  static const char* const by[] = {"Stop", "StopAsync", "Destructor"};
  return std::string(std::get<0>(info.param).name) + "_" + by[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(, ChildProcessStop,
                         ::testing::Combine(::testing::ValuesIn(kStopCases),
                                            ::testing::Values(StopBy::stop, StopBy::stopAsync, StopBy::destructor)),
                         stopCaseName);

struct StartCase {
  const char* name;
  QStringList argv;
  bool runs;
};

// An empty argument list must fail like a missing program.
const StartCase kStartCases[] = {
    {"InPath", {"sleep", "60"}, true},
    {"ByPath", {"/bin/sleep", "60"}, true},
    {"Missing", {"halvix-no-such-program"}, false},
    {"NoProgram", {}, false},
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class ChildProcessStart : public ::testing::TestWithParam<std::tuple<StartCase, bool>> {};

TEST_P(ChildProcessStart, RunsOrSaysWhyNot) {
  const auto& [c, async] = GetParam();
  ChildProcess child;
  QElapsedTimer took;
  took.start();
  // A task that yields no value counts as not running.
  const bool running = async ? runTask(child.startAsync(c.argv)).value_or(false) : child.start(c.argv);
  EXPECT_EQ(running, c.runs);
  EXPECT_EQ(child.isRunning(), c.runs);
  // A program that cannot start says so at once, not after the time-out.
  EXPECT_LT(took.elapsed(), 5000);
  if (!c.runs) {
    EXPECT_FALSE(child.errorString().isEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(, ChildProcessStart,
                         ::testing::Combine(::testing::ValuesIn(kStartCases), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_Async" : "_Sync");
                         });

TEST(ChildProcessRestart, StopsTheRunningChildFirst) {
  ChildProcess child;
  ASSERT_TRUE(child.start({"sleep", "60"}));
  const qint64 first = child.pid();
  ASSERT_TRUE(child.start({"sleep", "60"}));
  // The old child must already be reaped when the second start returns, so its /proc entry is
  // gone.
  EXPECT_NE(child.pid(), first);
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/%1").arg(first)));
}

struct RunCase {
  const char* name;
  QStringList argv;
  Millis timeout;
  bool started, finished, crashed;
  // Compared only when the run finished, so the -1 in the table is never checked.
  int exitCode;
  QByteArray output, errorOutput;
};

// No shell expands the arguments, so $HOME and * arrive as written, and printf repeats its format
// for each: "a b|$HOME|*|". A run ended by a signal counts as finished and crashed; one that
// outlives its time counts as started only.
const RunCase kRunCases[] = {
    {"Succeeds", {"true"}, 10s, true, true, false, 0, "", ""},
    {"BothOutputsAndTheExitCode", {"sh", "-c", "echo out; echo err >&2; exit 3"}, 10s, true, true, false, 3, "out\n", "err\n"},
    {"ArgumentsStayWhole", {"printf", "%s|", "a b", "$HOME", "*"}, 10s, true, true, false, 0, "a b|$HOME|*|", ""},
    {"KilledBySignal", {"sh", "-c", "kill -KILL $$"}, 10s, true, true, true, SIGKILL, "", ""},
    {"Missing", {"halvix-no-such-program"}, 10s, false, false, false, -1, "", ""},
    {"OutlivesItsTime", {"sleep", "60"}, 300ms, true, false, false, -1, "", ""},
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class ChildProcessRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(ChildProcessRun, ReportsHowItEnded) {
  const RunCase& c = GetParam();
  QElapsedTimer took;
  took.start();
  const auto result = ChildProcess::run(c.argv, c.timeout);
  EXPECT_EQ(result.started, c.started);
  EXPECT_EQ(result.finished, c.finished);
  EXPECT_EQ(result.crashed, c.crashed);
  if (c.finished) {
    EXPECT_EQ(result.exitCode, c.exitCode);
  }
  EXPECT_EQ(result.output, c.output);
  EXPECT_EQ(result.errorOutput, c.errorOutput);
  EXPECT_EQ(result.succeeded(), c.finished && !c.crashed && c.exitCode == 0);
  if (!result.succeeded()) {
    EXPECT_FALSE(result.describe().isEmpty());
  }
  // Allows 3 s on top of the limit, so the 300 ms case must return within 3300 ms although its
  // sleep lasts 60 s.
  EXPECT_LT(took.elapsed(), c.timeout.count() + 3000);
  EXPECT_TRUE(ProcessTable::livingChildren(getpid()).isEmpty()) << ProcessTable::describe(ProcessTable::livingChildren(getpid())).toStdString();
}

INSTANTIATE_TEST_SUITE_P(, ChildProcessRun, ::testing::ValuesIn(kRunCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChildProcessRunIn, RunsInTheGivenFolder) {
  // The third argument is the working folder, which pwd prints back.
  const auto result = ChildProcess::run({"pwd"}, 10s, QStringLiteral("/usr"));
  ASSERT_TRUE(result.succeeded()) << result.describe().toStdString();
  EXPECT_EQ(result.output, "/usr\n");
}

}  // namespace
