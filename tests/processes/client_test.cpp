// The client program owns a child program through a stand-in service
// (stand_in_service.cpp, loaded with LD_PRELOAD): the child ends when the
// client is killed, and when the client is asked to quit, the client stops
// and reaps it and exits with 0.

#include "core/config/build_settings.h"

#include "processes/end_signals.h"
#include "processes/helper_process.h"
#include "processes/process_table.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <optional>
#include <string>

namespace {

using namespace std::chrono_literals;

// Every endpoint on a closed loopback port: nothing leaves the machine.
QString writeLoopbackSettings(const QString& folder) {
  QJsonObject settings;
  const QJsonObject defaults = BuildSettings::defaults();
  for (auto it = defaults.begin(); it != defaults.end(); ++it) {
    const QString value = it.value().toString();
    if (value.startsWith(u"http")) settings.insert(it.key(), QStringLiteral("https://127.0.0.1:9"));
    if (value.startsWith(u"ws")) settings.insert(it.key(), QStringLiteral("wss://127.0.0.1:9/mqtt"));
  }
  const QString path = QDir(folder).filePath("halvix.settings.json");
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(settings).toJson()) < 0) return {};
  return path;
}

QProcessEnvironment clientEnvironment(const QTemporaryDir& home) {
  auto env = QProcessEnvironment::systemEnvironment();
  const QDir dir(home.path());
  for (const char* name : {"config", "data", "cache", "run", "tmp"}) dir.mkpath(name);
  QFile::setPermissions(dir.filePath("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  env.insert("HOME", home.path());
  env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
  env.insert("XDG_DATA_HOME", dir.filePath("data"));
  env.insert("XDG_CACHE_HOME", dir.filePath("cache"));
  env.insert("XDG_RUNTIME_DIR", dir.filePath("run"));
  env.insert("TMPDIR", dir.filePath("tmp"));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("HALVIX_SETTINGS", writeLoopbackSettings(home.path()));
  env.insert("LD_PRELOAD", HALVIX_STAND_IN_SERVICE);
  // A sanitized client would refuse a preloaded library ahead of its runtime.
  env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
  return env;
}

// The client started with the stand-in service; its child once that runs.
std::optional<qint64> startClientWithChild(QProcess& client, const QProcessEnvironment& env, QByteArray& printed) {
  client.setProcessEnvironment(env);
  client.setProcessChannelMode(QProcess::MergedChannels);
  startInOwnGroup(client, QDir(qEnvironmentVariable("HALVIX_BIN_DIR")).filePath("halvix"), {});
  if (!client.waitForStarted(10000)) return std::nullopt;
  std::optional<qint64> child;
  ProcessTable::waitFor(
      [&] {
        printed += client.readAll();
        for (const auto& e : ProcessTable::livingChildren(client.processId()))
          if (e.name == u"sleep") child = e.pid;
        return child || client.state() == QProcess::NotRunning;
      },
      60s);
  return child;
}

// Ended with its destructors: exit code 0, the child (when one was seen)
// stopped and reaped.
void expectEndedCleanly(QProcess& client, std::optional<qint64> child, QByteArray& printed) {
  if (client.state() != QProcess::NotRunning) {
    ASSERT_TRUE(client.waitForFinished(15000)) << printed.toStdString();
  }
  printed += client.readAll();
  EXPECT_EQ(client.exitStatus(), QProcess::NormalExit) << printed.toStdString();
  EXPECT_EQ(client.exitCode(), 0) << printed.toStdString();
  // Stopped and reaped by the client before it exited, not left to die.
  if (child) {
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/%1").arg(*child)));
  }
}

class ClientEnds : public ::testing::TestWithParam<EndSignals::Case> {};

TEST_P(ClientEnds, TakesItsChildProgramWithIt) {
  const EndSignals::Case& c = GetParam();
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  QProcess client;
  QByteArray printed;
  const std::optional<qint64> child = startClientWithChild(client, clientEnvironment(home), printed);
  ASSERT_TRUE(child) << "the stand-in service started nothing: " << printed.toStdString();

  ASSERT_EQ(::kill(static_cast<pid_t>(client.processId()), c.signal), 0);
  if (c.handled) {
    expectEndedCleanly(client, child, printed);
  } else {
    EXPECT_TRUE(ProcessTable::waitFor([&] { return !ProcessTable::isAlive(*child); }, 5s));
    client.waitForFinished(5000);
  }
}

INSTANTIATE_TEST_SUITE_P(, ClientEnds, ::testing::ValuesIn(EndSignals::kCases), EndSignals::name);

// A child that ignores SIGTERM still goes with a client that is killed: no
// code of the client runs, and the death signal cannot be ignored.
TEST(ClientKilled, TakesAChildThatIgnoresSigtermWithIt) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  QProcessEnvironment env = clientEnvironment(home);
  env.insert("HALVIX_STAND_IN_CHILD_IGNORES_TERM", "1");
  QProcess client;
  QByteArray printed;
  const std::optional<qint64> child = startClientWithChild(client, env, printed);
  ASSERT_TRUE(child) << "the stand-in service started nothing: " << printed.toStdString();
  const auto entry = ProcessTable::find(*child);
  ASSERT_TRUE(entry && entry->name == u"sleep") << "the child ignores SIGTERM once it is sleep";

  ASSERT_EQ(::kill(static_cast<pid_t>(client.processId()), SIGKILL), 0);
  EXPECT_TRUE(ProcessTable::waitFor([&] { return !ProcessTable::isAlive(*child); }, 5s));
  client.waitForFinished(5000);
}

// SIGINT at points of the start where its own timers and turns of the event
// loop are still due: the client sends it to itself, so the point is exact.
// Every point ends the same way as a quit long after the start.
class ClientStoppedDuringItsStart : public ::testing::TestWithParam<int> {};

TEST_P(ClientStoppedDuringItsStart, EndsCleanly) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  auto env = clientEnvironment(home);
  env.insert("HALVIX_STAND_IN_SIGINT_AFTER_MS", QString::number(GetParam()));
  // Several runs per point: what is due at a given moment varies a little.
  for (int run = 0; run < 4; ++run) {
    SCOPED_TRACE(run);
    QProcess client;
    QByteArray printed;
    // Without a child seen, the client had stopped it before this test looked.
    const std::optional<qint64> child = startClientWithChild(client, env, printed);
    expectEndedCleanly(client, child, printed);
  }
}

INSTANTIATE_TEST_SUITE_P(, ClientStoppedDuringItsStart, ::testing::Values(0, 1, 3, 10, 30, 100),
                         [](const ::testing::TestParamInfo<int>& info) { return "After" + std::to_string(info.param) + "ms"; });

}  // namespace
