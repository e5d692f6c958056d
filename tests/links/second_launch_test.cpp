// Starts the real program twice under one user profile: the second launch
// hands its halvix:// link to the first and exits, and the first opens the
// link's screen.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

namespace {

QString binDir() { return qEnvironmentVariable("HALVIX_BIN_DIR"); }

class SecondLaunchTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(binDir().isEmpty());
    ASSERT_TRUE(QFile::exists(QDir(binDir()).filePath("halvix")));
    ASSERT_TRUE(m_home.isValid());
    // Every endpoint on a closed loopback port: nothing leaves the machine.
    const QString closed = QStringLiteral("https://127.0.0.1:9");
    QJsonObject settings{{"apiBaseUrl", closed},          {"webBaseUrl", closed},
                         {"mqttUrl", "wss://127.0.0.1:9/mqtt"}, {"stagingApiBaseUrl", closed},
                         {"stagingWebBaseUrl", closed},   {"stagingMqttUrl", "wss://127.0.0.1:9/mqtt"},
                         {"supportAiBaseUrl", closed},    {"mcpServerUrl", closed},
                         {"languagePackBaseUrl", closed}, {"socialLogoGoogle", ""},
                         {"socialLogoGitHub", ""},        {"socialLogoMicrosoft", ""},
                         {"coverageHeartbeat", "off"}};
    QFile f(m_home.filePath("settings.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(settings).toJson());
  }

  QProcessEnvironment environment() const {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", m_home.path());
    env.insert("XDG_CONFIG_HOME", m_home.path() + "/.config");
    env.insert("XDG_DATA_HOME", m_home.path() + "/.local/share");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HALVIX_SETTINGS", m_home.filePath("settings.json"));
    env.insert("HALVIX_DEBUG_LOG", "1");
    return env;
  }

  // Reads `program`'s error output until it holds `text` or `ms` passed.
  static bool waitForOutput(QProcess& program, QString& seen, const QString& text, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      program.waitForReadyRead(100);
      seen += QString::fromUtf8(program.readAllStandardError());
      if (seen.contains(text)) return true;
      if (program.state() == QProcess::NotRunning) return false;
    }
    return false;
  }

  QTemporaryDir m_home;
};

TEST_F(SecondLaunchTest, ASecondLaunchHandsItsLinkToTheRunningProgram) {
  QProcess first;
  first.setProcessEnvironment(environment());
  first.start(QDir(binDir()).filePath("halvix"), {});
  ASSERT_TRUE(first.waitForStarted(5000));
  QString firstOutput;
  ASSERT_TRUE(waitForOutput(first, firstOutput, "[Nav] replace /login", 30000) ||
              firstOutput.contains("/login"))
      << "the first program never reached its sign-in screen:\n" << firstOutput.toStdString();

  QProcess second;
  second.setProcessEnvironment(environment());
  second.start(QDir(binDir()).filePath("halvix"), {"halvix://verify?code=c42&userId=u7"});
  ASSERT_TRUE(second.waitForFinished(15000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_FALSE(QString::fromUtf8(second.readAllStandardError()).contains("[Nav]")) << "the second launch opened no window";

  EXPECT_TRUE(waitForOutput(first, firstOutput, "[Nav] push /verify", 15000))
      << "the running program did not open the link:\n" << firstOutput.toStdString();
  EXPECT_TRUE(firstOutput.contains("c42"));

  ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
  ASSERT_TRUE(first.waitForFinished(15000));
  EXPECT_EQ(first.exitCode(), 0);
}

}  // namespace
