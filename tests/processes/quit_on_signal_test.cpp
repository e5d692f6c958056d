// QuitOnSignal: SIGTERM, SIGINT and SIGHUP reach the event loop, also when
// they come before it runs; a second signal ends a shutdown that hangs.

#include "core/runtime/quit_on_signal.h"

#include "processes/helper_process.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>

namespace {

using namespace std::chrono_literals;

struct SignalCase {
  const char* name;
  int signal;
};

const SignalCase kSignals[] = {{"Term", SIGTERM}, {"Int", SIGINT}, {"Hup", SIGHUP}};

class QuitOnSignalTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(QuitOnSignalTest, ASignalBeforeTheLoopRunsStillEndsIt) {
  QEventLoop loop;
  QuitOnSignal quitOnSignal([&loop] { loop.exit(7); });
  ASSERT_EQ(::raise(GetParam().signal), 0);
  // Start-up handles events outside any loop; the request waits for one.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  QTimer::singleShot(5000, &loop, [&loop] { loop.exit(1); });
  EXPECT_EQ(loop.exec(), 7);
}

INSTANTIATE_TEST_SUITE_P(, QuitOnSignalTest, ::testing::ValuesIn(kSignals),
                         [](const auto& info) { return std::string(info.param.name); });

// The part of the next test: a shutdown that never ends.
TEST(QuitOnSignalChild, DISABLED_HangsInShutdown) {
  QEventLoop loop;
  QuitOnSignal quitOnSignal([] {
    std::printf("quitting\n");
    std::fflush(stdout);
  });
  std::printf("ready\n");
  std::fflush(stdout);
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  loop.exec();
}

TEST(QuitOnSignal, ASecondSignalEndsAShutdownThatHangs) {
  HelperProcess helper(QStringLiteral("QuitOnSignalChild.DISABLED_HangsInShutdown"));
  ASSERT_TRUE(helper.waitForLine(QStringLiteral("ready"))) << helper.output().toStdString();
  ::kill(static_cast<pid_t>(helper.pid()), SIGTERM);
  ASSERT_TRUE(helper.waitForLine(QStringLiteral("quitting"), 10s)) << helper.output().toStdString();
  EXPECT_EQ(helper.process().state(), QProcess::Running);
  ::kill(static_cast<pid_t>(helper.pid()), SIGTERM);
  ASSERT_TRUE(helper.process().waitForFinished(2000));
  EXPECT_EQ(helper.process().exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(helper.process().exitCode(), 128 + SIGTERM);
}

}  // namespace
