// The demo backend, run as scripts/run starts it: whatever ends it, nothing
// it started outlives it; a signal it can handle also removes its folder.

#include "processes/end_signals.h"
#include "processes/helper_process.h"
#include "processes/process_table.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <optional>

namespace {

using namespace std::chrono_literals;

class DemoBackendEnds : public ::testing::TestWithParam<EndSignals::Case> {};

TEST_P(DemoBackendEnds, LeavesNoProcessOfItsGroup) {
  const EndSignals::Case& c = GetParam();
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  QProcess backend;
  auto env = QProcessEnvironment::systemEnvironment();
  // Whatever the run leaves under TMPDIR goes away with tmp, also in the case where the backend
  // has no chance to tidy up.
  env.insert("TMPDIR", tmp.path());
  backend.setProcessEnvironment(env);
  backend.setProcessChannelMode(QProcess::MergedChannels);
  startInOwnGroup(backend, QStringLiteral(HALVIX_DEMO_BACKEND), {});
  ASSERT_TRUE(backend.waitForStarted(10000));
  // startInOwnGroup makes the child the leader of a new group, so its pid is the group's id. Kept
  // now, because processId() gives 0 once the process has ended.
  const qint64 group = backend.processId();

  QString printed;
  std::optional<QString> folder;
  const bool ready = ProcessTable::waitFor(
      [&] {
        printed += QString::fromUtf8(backend.readAll());
        // Output arrives in pieces, so the whole text is split again on each poll; a line cut
        // short in one round is read in full in a later one.
        for (const QString& line : printed.split(u'\n'))
          if (line.startsWith(u"folder: ")) folder = line.mid(8);
        // An exit also ends the wait, so a failed start is reported at once and not after 60 s.
        return printed.contains(u"\npassword: ") || backend.state() == QProcess::NotRunning;
      },
      60s);
  ASSERT_TRUE(ready && folder) << printed.toStdString();
  ASSERT_TRUE(QFileInfo(*folder).isDir());
  const auto started = ProcessTable::livingInGroup(group);
  // Without a broker running now, an empty group after the signal would prove nothing.
  ASSERT_TRUE(std::any_of(started.begin(), started.end(), [](const auto& e) { return e.name == u"mosquitto"; }))
      << ProcessTable::describe(started).toStdString();

  // A positive pid signals the leader alone; the rest of the group has to end as a consequence.
  ASSERT_EQ(::kill(static_cast<pid_t>(group), c.signal), 0);
  EXPECT_TRUE(ProcessTable::waitFor([&] { return ProcessTable::livingInGroup(group).isEmpty(); }, 5s))
      << "left: " << ProcessTable::describe(ProcessTable::livingInGroup(group)).toStdString();
  // waitFor turns the event loop, so QProcess may have seen the exit already, and
  // waitForFinished() returns false for a process that is no longer running.
  ASSERT_TRUE(backend.state() == QProcess::NotRunning || backend.waitForFinished(5000));
  if (c.handled) {
    EXPECT_EQ(backend.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(backend.exitCode(), 0) << printed.toStdString();
    EXPECT_FALSE(QFileInfo::exists(*folder));
  } else {
    // Left for the next scripts/run to recognise: it names its dead owner.
    QFile owner(QDir(*folder).filePath("owner.pid"));
    ASSERT_TRUE(owner.open(QIODevice::ReadOnly));
    EXPECT_EQ(owner.readAll().trimmed().toLongLong(), group);
  }
}

INSTANTIATE_TEST_SUITE_P(, DemoBackendEnds, ::testing::ValuesIn(EndSignals::kCases), EndSignals::name);

}  // namespace
