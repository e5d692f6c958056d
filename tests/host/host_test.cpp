// Starts the real program and looks at it from outside, as a user's desktop would.

#include "core/shared/services/api/api_offline_copies.h"
#include "core/shared/services/storage/offline_copy_store.h"
#include "core/shared/services/storage/preferences.h"
#include "window_fit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <csignal>
#include <cstdio>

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

TEST(WindowFit, TheWindowStaysInsideTheScreensFreeArea) {
  struct Case {
    QRect available;
    QRect expected;
  };
  const QRect wanted(QPoint(10, 10), QSize(1280, 720));
  const Case cases[] = {
      {QRect(0, 0, 1920, 1080), wanted},                        // fits as asked
      {QRect(0, 0, 760, 760), QRect(0, 10, 760, 720)},          // narrow screen
      {QRect(0, 32, 1093, 582), QRect(0, 32, 1093, 582)},       // 1366 x 768 at 125 %, a panel on top
      {QRect(1920, 0, 1280, 1024), QRect(1920, 10, 1280, 720)}, // the screen to the right
      {QRect(), wanted},                                        // no screen known
  };
  for (const Case& c : cases) EXPECT_EQ(fitWindowIntoScreen(wanted, c.available), c.expected) << c.available.width();
}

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

// The program's resident memory (KiB) once it shows its sign-in screen with
// the profile in `home`; 0 when it did not get there.
qint64 residentAtSignIn(const QString& home) {
  auto env = programEnvironment(home, "xcb");
  env.insert("HALVIX_DEBUG_LOG", "1");
  QProcess program;
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::SeparateChannels);
  program.setReadChannel(QProcess::StandardError);
  program.start(QDir(binDir()).filePath("halvix"), {});
  if (!program.waitForStarted(5000)) return 0;
  QByteArray log;
  QElapsedTimer waited;
  waited.start();
  // The sign-in route, first or in the splash's place.
  while (!log.contains(" /login") && waited.elapsed() < 30000 && program.state() == QProcess::Running) {
    program.waitForReadyRead(200);
    log += program.readAllStandardError();
  }
  qint64 kib = 0;
  if (log.contains(" /login")) {
    QThread::msleep(1000);  // the first frames of the screen
    QFile status(QStringLiteral("/proc/%1/status").arg(program.processId()));
    if (status.open(QIODevice::ReadOnly)) {
#if defined(__SANITIZE_ADDRESS__)
      // The instrumented library is over a gigabyte: its file pages come and go
      // with the page cache's pressure: the program's own memory is what counts.
      const char* figure = R"(RssAnon:\s*(\d+) kB)";
#else
      const char* figure = R"(VmRSS:\s*(\d+) kB)";
#endif
      const auto m = QRegularExpression(QString::fromLatin1(figure)).match(QString::fromLatin1(status.readAll()));
      if (m.hasMatch()) kib = m.captured(1).toLongLong();
    }
  }
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  if (!program.waitForFinished(15000)) program.kill();
  return kib;
}

TEST_F(HostTest, ALongTimeUsersStartIsAsLightAsANewUsers) {
  if (qEnvironmentVariable("DISPLAY").isEmpty()) GTEST_SKIP() << "needs an X display (run through ctest)";
  QTemporaryDir full;
  const QString prefsPath = full.filePath(".local/share/halvix/halvix/preferences.db");
  {
    // The copies at their cap, as months of use with an older build left them.
    Preferences prefs(prefsPath);
    const QString value = QStringLiteral("{\"data\":{\"notes\":\"%1\"},\"success\":true,\"usedAt\":1}").arg(QString(20000, u'n'));
    qint64 kept = 0;
    for (int i = 0; kept < ApiOfflineCopies::defaultMaxBytes - 30000; ++i) {
      const QString key = QStringLiteral("halvix:app_cache:u1:resp:u1:https://api.test/devices?page=%1").arg(i);
      ASSERT_TRUE(prefs.setString(key, value));
      kept += key.size() + value.size();
    }
  }
  const qint64 empty = residentAtSignIn(m_home.path());
  const qint64 moving = residentAtSignIn(full.path());  // moves the copies out of the preferences
  const qint64 cached = residentAtSignIn(full.path());
  ASSERT_GT(empty, 0) << "the sign-in screen did not show with an empty profile";
  ASSERT_GT(moving, 0) << "the sign-in screen did not show while the copies moved";
  ASSERT_GT(cached, 0) << "the sign-in screen did not show with the offline copies at their cap";
  EXPECT_GE(OfflineCopyStore(OfflineCopyStore::pathBeside(prefsPath)).totalBytes(), ApiOfflineCopies::defaultMaxBytes - 30000);
  RecordProperty("residentKiBEmptyProfile", int(empty));
  RecordProperty("residentKiBMovingCopies", int(moving));
  RecordProperty("residentKiBCopiesAtCap", int(cached));
  std::printf("resident at the sign-in screen: empty profile %lld KiB, copies moving out %lld KiB, copies at their cap %lld KiB\n",
              empty, moving, cached);
#if defined(__SANITIZE_ADDRESS__)
  // The address sanitizer keeps freed memory in its quarantine, so the run that
  // read and rewrote every copy stays large whatever the program gave back.
#else
  EXPECT_LE(moving - empty, 5 * 1024);
#endif
  EXPECT_LE(cached - empty, 5 * 1024);
}

}  // namespace
