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
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <optional>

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

class ClientEnds : public ::testing::TestWithParam<EndSignals::Case> {};

TEST_P(ClientEnds, TakesItsChildProgramWithIt) {
  const EndSignals::Case& c = GetParam();
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  QProcess client;
  client.setProcessEnvironment(clientEnvironment(home));
  client.setProcessChannelMode(QProcess::MergedChannels);
  startInOwnGroup(client, QDir(qEnvironmentVariable("HALVIX_BIN_DIR")).filePath("halvix"), {});
  ASSERT_TRUE(client.waitForStarted(10000));

  std::optional<qint64> child;
  QByteArray printed;
  const bool running = ProcessTable::waitFor(
      [&] {
        printed += client.readAll();
        for (const auto& e : ProcessTable::livingChildren(client.processId()))
          if (e.name == u"sleep") child = e.pid;
        return child || client.state() == QProcess::NotRunning;
      },
      60s);
  ASSERT_TRUE(running && child) << "the stand-in service started nothing: " << printed.toStdString();

  ASSERT_EQ(::kill(static_cast<pid_t>(client.processId()), c.signal), 0);
  if (c.handled) {
    ASSERT_TRUE(client.waitForFinished(15000));
    printed += client.readAll();
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.exitCode(), 0) << printed.toStdString();
    // Stopped and reaped by the client before it exited, not left to die.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/%1").arg(*child)));
  } else {
    EXPECT_TRUE(ProcessTable::waitFor([&] { return !ProcessTable::isAlive(*child); }, 5s));
    client.waitForFinished(5000);
  }
}

INSTANTIATE_TEST_SUITE_P(, ClientEnds, ::testing::ValuesIn(EndSignals::kCases), EndSignals::name);

}  // namespace
