// Starts the real program more than once under one user profile: a later
// launch hands its halvix:// link to the first and exits, and the first
// opens the link's screen; launches at the same moment leave one running;
// a socket served by another user gets nothing.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <QFileInfo>

#include <algorithm>
#include <csignal>
#include <memory>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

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
    ASSERT_TRUE(QDir(m_home.path()).mkdir("run"));
    ASSERT_EQ(::chmod(QFile::encodeName(runtimeDir()).constData(), 0700), 0);
  }

  QString runtimeDir() const { return m_home.filePath("run"); }
  // The one file in the runtime folder ending in `suffix`, else empty.
  QString runtimeFile(const QString& suffix) const {
    const QStringList found = QDir(runtimeDir()).entryList({"*" + suffix}, QDir::AllEntries | QDir::System);
    return found.size() == 1 ? QDir(runtimeDir()).filePath(found.first()) : QString();
  }

  QProcessEnvironment environment() const {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", m_home.path());
    env.insert("XDG_CONFIG_HOME", m_home.path() + "/.config");
    env.insert("XDG_DATA_HOME", m_home.path() + "/.local/share");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HALVIX_SETTINGS", m_home.filePath("settings.json"));
    env.insert("HALVIX_DEBUG_LOG", "1");
    env.insert("XDG_RUNTIME_DIR", runtimeDir());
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

  void startFirst(QProcess& first, QString& output, const QStringList& arguments = {}) {
    first.setProcessEnvironment(environment());
    first.start(QDir(binDir()).filePath("halvix"), arguments);
    ASSERT_TRUE(first.waitForStarted(5000));
    ASSERT_TRUE(waitForOutput(first, output, "[Nav]", 30000)) << "no window:\n" << output.toStdString();
  }
  static void stop(QProcess& program) {
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(15000));
    EXPECT_EQ(program.exitCode(), 0);
  }

  QTemporaryDir m_home;
};

// A process of another user serving a local socket at `path` (bound before
// the user changes, listening after, so the socket's owner is that user).
// Whatever a client writes to it comes back through `received`.
struct ForeignServer {
  pid_t pid = -1;
  int received = -1;

  bool start(const QString& path, uid_t uid) {
    int ready[2];
    int data[2];
    if (::pipe(ready) != 0 || ::pipe(data) != 0) return false;
    const QByteArray where = QFile::encodeName(path);
    pid = ::fork();
    if (pid == 0) {
      ::close(ready[0]);
      ::close(data[0]);
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, where.constData(), sizeof address.sun_path - 1);
      if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(2);
      if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(3);
      if (::listen(fd, 4) != 0) ::_exit(4);
      if (::write(ready[1], "r", 1) != 1) ::_exit(5);
      pollfd wait{fd, POLLIN, 0};
      if (::poll(&wait, 1, 20000) <= 0) ::_exit(0);
      const int client = ::accept(fd, nullptr, nullptr);
      char buffer[4096];
      for (;;) {
        pollfd in{client, POLLIN, 0};
        if (::poll(&in, 1, 5000) <= 0) break;
        const ssize_t n = ::read(client, buffer, sizeof buffer);
        if (n <= 0 || ::write(data[1], buffer, size_t(n)) != n) break;
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(data[1]);
    received = data[0];
    char byte = 0;
    const bool up = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    return up;
  }
  QByteArray collect() {
    QByteArray all;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(received, buffer, sizeof buffer)) > 0) all.append(buffer, qsizetype(n));
    return all;
  }
  ~ForeignServer() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (received >= 0) ::close(received);
  }
};

TEST_F(SecondLaunchTest, ASecondLaunchHandsItsLinkToTheRunningProgram) {
  QProcess first;
  first.setProcessEnvironment(environment());
  first.start(QDir(binDir()).filePath("halvix"), {});
  ASSERT_TRUE(first.waitForStarted(5000));
  QString firstOutput;
  ASSERT_TRUE(waitForOutput(first, firstOutput, " /login", 30000))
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
  // The link's arguments reach the page; the log keeps the user but hides the code.
  EXPECT_TRUE(firstOutput.contains("u7")) << firstOutput.toStdString();
  EXPECT_FALSE(firstOutput.contains("c42")) << firstOutput.toStdString();

  ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
  ASSERT_TRUE(first.waitForFinished(15000));
  EXPECT_EQ(first.exitCode(), 0);
}

TEST_F(SecondLaunchTest, TenLaunchesAtOnceLeaveOneRunningAndItsSocketGoesWithIt) {
  std::vector<std::unique_ptr<QProcess>> launches;
  for (int i = 0; i < 10; ++i) {
    launches.push_back(std::make_unique<QProcess>());
    launches.back()->setProcessEnvironment(environment());
    launches.back()->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  }
  for (auto& p : launches) p->start(QDir(binDir()).filePath("halvix"), {});
  QElapsedTimer t;
  t.start();
  const auto running = [&] {
    return int(std::count_if(launches.begin(), launches.end(),
                             [](const auto& p) { return p->state() != QProcess::NotRunning; }));
  };
  while (running() > 1 && t.elapsed() < 60000)
    for (auto& p : launches) p->waitForFinished(50);
  for (auto& p : launches) p->waitForFinished(3000);  // a late second survivor would show now
  ASSERT_EQ(running(), 1);
  for (auto& p : launches)
    if (p->state() == QProcess::NotRunning) {
      EXPECT_EQ(p->exitCode(), 0) << "a later launch hands over and leaves";
    }
  const QString socket = runtimeFile(".sock");
  ASSERT_FALSE(socket.isEmpty());
  for (auto& p : launches)
    if (p->state() != QProcess::NotRunning) {
      ASSERT_NO_FATAL_FAILURE(stop(*p));
    }
  EXPECT_FALSE(QFileInfo::exists(socket)) << "the socket is removed on exit";
}

// Without a runtime folder of this user's alone, the socket lives in a
// folder of the app's own that only this user may enter.
TEST_F(SecondLaunchTest, WithoutAPrivateRuntimeFolderTheSocketStaysInTheAppsOwn) {
  const QString shared = m_home.filePath("shared-run");
  ASSERT_TRUE(QDir().mkpath(shared));
  ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0755), 0);
  for (const QString& runtime : {QString(), shared}) {
    SCOPED_TRACE(runtime.isEmpty() ? "no XDG_RUNTIME_DIR" : "XDG_RUNTIME_DIR open to others");
    QProcess program;
    auto env = environment();
    if (runtime.isEmpty())
      env.remove("XDG_RUNTIME_DIR");
    else
      env.insert("XDG_RUNTIME_DIR", runtime);
    program.setProcessEnvironment(env);
    program.start(QDir(binDir()).filePath("halvix"), {});
    ASSERT_TRUE(program.waitForStarted(5000));
    QString output;
    ASSERT_TRUE(waitForOutput(program, output, "[Nav]", 30000)) << output.toStdString();
    const QDir own(m_home.filePath(".local/share/halvix/halvix/run"));
    const QStringList sockets = own.entryList({"*.sock"}, QDir::System);
    EXPECT_EQ(sockets.size(), 1) << own.path().toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(own.path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(QDir(shared).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).isEmpty());
    ASSERT_NO_FATAL_FAILURE(stop(program));
  }
}

// The instance's lock held and its socket served by another user: a launch
// with a verification link hands nothing over and opens no window. Once that
// server has gone, the next launch takes its place.
TEST_F(SecondLaunchTest, ASocketServedByAnotherUserGetsNoLink) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the other user's server";
  QString output;
  QString socketPath;
  {
    QProcess first;
    ASSERT_NO_FATAL_FAILURE(startFirst(first, output));
    socketPath = runtimeFile(".sock");
    ASSERT_NO_FATAL_FAILURE(stop(first));
  }
  ASSERT_FALSE(socketPath.isEmpty());
  ASSERT_FALSE(QFileInfo::exists(socketPath));
  const QString lockPath = QString(socketPath).replace(".sock", ".lock");

  // Held as a running instance holds it.
  const int held = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  auto foreign = std::make_unique<ForeignServer>();
  ASSERT_TRUE(foreign->start(socketPath, 65534));

  QProcess second;
  second.setProcessEnvironment(environment());
  second.start(QDir(binDir()).filePath("halvix"), {"halvix://verify?code=c42&userId=u7"});
  ASSERT_TRUE(second.waitForFinished(20000));
  const QString secondOutput = QString::fromUtf8(second.readAllStandardError());
  EXPECT_EQ(second.exitCode(), 1);
  EXPECT_TRUE(secondOutput.contains("another user")) << secondOutput.toStdString();
  EXPECT_FALSE(secondOutput.contains("[Nav]"));
  EXPECT_FALSE(foreign->collect().contains("c42")) << "the link reached the other user";
  struct stat planted {};
  ASSERT_EQ(::stat(QFile::encodeName(socketPath).constData(), &planted), 0);
  foreign.reset();
  ::close(held);

  QProcess next;
  QString nextOutput;
  ASSERT_NO_FATAL_FAILURE(startFirst(next, nextOutput, {"halvix://verify?code=c43&userId=u7"}));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(socketPath).constData(), &st), 0);
  // The file system may give the new socket the freed inode number; its
  // change time still tells the two apart.
  const bool replaced = st.st_ino != planted.st_ino || st.st_ctim.tv_sec != planted.st_ctim.tv_sec ||
                        st.st_ctim.tv_nsec != planted.st_ctim.tv_nsec;
  EXPECT_TRUE(replaced) << "the dead server's socket was replaced";
  ASSERT_NO_FATAL_FAILURE(stop(next));
}

}  // namespace
