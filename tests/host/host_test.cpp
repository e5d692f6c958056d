// Starts the real program and looks at it from outside, as a user's desktop would.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

namespace {

QString binDir() { return qEnvironmentVariable("HALVIX_BIN_DIR"); }

QProcessEnvironment programEnvironment(const QString& home, const QString& platform) {
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", home);
  env.insert("XDG_CONFIG_HOME", home + "/.config");
  env.insert("XDG_DATA_HOME", home + "/.local/share");
  env.insert("QT_QPA_PLATFORM", platform);
  env.remove("HALVIX_SETTINGS");
  return env;
}

struct WindowInfo {
  int x = -1, y = -1, width = -1, height = -1;
  bool mapped = false;
};

// xwininfo's view of the top-level window named "halvix", if there is one.
std::optional<WindowInfo> findWindow() {
  QProcess p;
  p.start("xwininfo", {"-name", "halvix"});
  if (!p.waitForFinished(5000) || p.exitCode() != 0) return std::nullopt;
  const QString out = QString::fromUtf8(p.readAllStandardOutput());
  auto number = [&](const char* label) {
    const auto m = QRegularExpression(QString(label) + R"(:\s*(-?\d+))").match(out);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
  };
  WindowInfo w{number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height"),
               out.contains("IsViewable")};
  return w;
}

class HostTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(binDir().isEmpty());
    ASSERT_TRUE(QFile::exists(QDir(binDir()).filePath("halvix")));
  }
  QTemporaryDir m_home;
};

TEST_F(HostTest, OpensTheMainWindowAndExitsCleanlyOnClose) {
  if (qEnvironmentVariable("DISPLAY").isEmpty()) GTEST_SKIP() << "needs an X display (run through ctest)";
  QProcess program;
  program.setProcessEnvironment(programEnvironment(m_home.path(), "xcb"));
  program.start(QDir(binDir()).filePath("halvix"), {"--some-argument"});
  ASSERT_TRUE(program.waitForStarted(5000));

  std::optional<WindowInfo> window;
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 20000) {
    window = findWindow();
    if (window && window->mapped) break;
    QThread::msleep(100);
  }
  ASSERT_TRUE(window && window->mapped) << "no window titled halvix was shown";
  EXPECT_EQ(window->width, 1280);
  EXPECT_EQ(window->height, 720);
  EXPECT_EQ(window->x, 10);
  EXPECT_EQ(window->y, 10);

  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);  // closes the window like the user would
  ASSERT_TRUE(program.waitForFinished(15000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
}

TEST_F(HostTest, ExitsWithOneWhenTheApplicationLibraryIsMissing) {
  QTemporaryDir dir;
  const QString copy = QDir(dir.path()).filePath("halvix");
  ASSERT_TRUE(QFile::copy(QDir(binDir()).filePath("halvix"), copy));
  QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ExeOwner);
  QProcess program;
  program.setProcessEnvironment(programEnvironment(m_home.path(), "offscreen"));
  program.start(copy, {});
  ASSERT_TRUE(program.waitForFinished(15000));
  EXPECT_EQ(program.exitCode(), 1);
}

TEST_F(HostTest, ExitsWithOneWhenTheWindowCannotBeCreated) {
  auto env = programEnvironment(m_home.path(), "xcb");
  env.insert("DISPLAY", ":4242");  // no server there
  QProcess program;
  program.setProcessEnvironment(env);
  program.start(QDir(binDir()).filePath("halvix"), {});
  ASSERT_TRUE(program.waitForFinished(15000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 1);
}

}  // namespace
