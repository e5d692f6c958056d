// Starts the real program twice under one user profile, the first signed in
// from a session in the keyring: the second launch, given files and a
// shared-text link, hands them to the first, which copies the regular files
// it may take into its private share folder (0600), refuses a symbolic link
// and a file over 10 MiB, and opens the send page with what it kept.

#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/auth/fresh_install_guard.h"
#include "core/shared/services/storage/preferences.h"
#include "core/shared/services/storage/secure_store.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Empty when the variable is not set, which SetUp treats as a failure.
QString shareBinDir() { return qEnvironmentVariable("HALVIX_BIN_DIR"); }

// Runs real processes, so test and program share no objects: they meet only through the
// environment, the files under a temporary home and the keyring.
class ShareSecondLaunchTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (qEnvironmentVariable("HALVIX_REAL_KEYRING") != "1") GTEST_SKIP() << "needs the keyring session";
    ASSERT_FALSE(shareBinDir().isEmpty());
    ASSERT_TRUE(QFile::exists(QDir(shareBinDir()).filePath("halvix")));
    ASSERT_TRUE(m_home.isValid());
    const QString closed = QStringLiteral("https://127.0.0.1:9");
    // The addresses all point to a loopback port where no server is expected. The service name
    // must be the one signIn() stores under, or the program would not find the session.
    QJsonObject settings{{"apiBaseUrl", closed},          {"webBaseUrl", closed},
                         {"mqttUrl", "wss://127.0.0.1:9/mqtt"}, {"stagingApiBaseUrl", closed},
                         {"stagingWebBaseUrl", closed},   {"stagingMqttUrl", "wss://127.0.0.1:9/mqtt"},
                         {"supportAiBaseUrl", closed},    {"mcpServerUrl", closed},
                         {"languagePackBaseUrl", closed}, {"coverageHeartbeat", "off"},
                         {"secureStoreService", m_service}};
    QFile f(m_home.filePath("settings.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(settings).toJson());
    ASSERT_TRUE(QDir(m_home.path()).mkdir("run"));
    // The XDG rules want a runtime directory that only its owner can enter, while mkdir follows
    // the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(m_home.filePath("run")).constData(), 0700), 0);
    signIn();
  }
  void TearDown() override {
    try {
      runTask(SecureStore::instance().removeAll(), Millis(20000));
    } catch (...) {
      // Entries left behind carry a service name of their own: nothing else sees them.
    }
    // Comes after the removal, which still needs the store that signIn() put in place.
    SecureStore::setInstance(nullptr);
  }
  // A session the program finds in the keyring at start, valid for decades,
  // so it opens the dashboard without asking the (closed) backend; the
  // profile is one that ran before, so the start keeps the keyring.
  void signIn() {
    // Has to lie under the XDG_DATA_HOME that environment() sets, or the program would start with
    // a different, empty profile.
    const QString profile = m_home.filePath(".local/share/halvix/halvix");
    ASSERT_TRUE(QDir().mkpath(profile));
    ASSERT_TRUE(Preferences(QDir(profile).filePath("preferences.db")).setBool(FreshInstallGuard::flagKey, true));
    SecureStore::setInstance(std::make_unique<KeychainSecureStore>(m_service, Millis(5000)));
    AuthSessionSave s;
    // {"sub":"u-share","exp":4102444800}
    s.token = "header.eyJzdWIiOiJ1LXNoYXJlIiwiZXhwIjo0MTAyNDQ0ODAwfQ.sig";
    s.refreshToken = "refresh";
    // No result within the time limit counts as a failure, just like false.
    ASSERT_TRUE(runTask(AuthStorage::save(s), Millis(20000)).value_or(false));
  }
  QProcessEnvironment environment() const {
    // Starts from the inherited variables, so whatever the keyring session set there stays
    // available to the program.
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", m_home.path());
    env.insert("XDG_CONFIG_HOME", m_home.path() + "/.config");
    env.insert("XDG_DATA_HOME", m_home.path() + "/.local/share");
    env.insert("XDG_CACHE_HOME", m_home.path() + "/.cache");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HALVIX_SETTINGS", m_home.filePath("settings.json"));
    // The test follows the program through the log lines it writes to standard error.
    env.insert("HALVIX_DEBUG_LOG", "1");
    env.insert("XDG_RUNTIME_DIR", m_home.filePath("run"));
    return env;
  }
  // Collects standard error in `seen` across calls, so text that came during an earlier wait is
  // found too, and a line split between two reads still matches. The text is looked for before the
  // state is checked, so a program's last words count even if it has ended.
  static bool waitFor(QProcess& program, QString& seen, const QString& text, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      // Returns early only for standard output, the default read channel, so the limit of 100 ms
      // decides how often standard error is looked at.
      program.waitForReadyRead(100);
      seen += QString::fromUtf8(program.readAllStandardError());
      if (seen.contains(text)) return true;
      if (program.state() == QProcess::NotRunning) return false;
    }
    return false;
  }
  QString source(const QString& name, qint64 bytes) {
    QDir().mkpath(m_home.filePath("files"));
    const QString path = m_home.filePath("files/" + name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // Writes at most 16 bytes and lets resize supply the rest: 5 bytes are written whole, while 11
    // MiB start with 16 and grow without being written out.
    f.write(QByteArray(int(qMin<qint64>(bytes, 16)), 'x'));
    f.resize(bytes);
    return path;
  }
  // Searches the whole cache for folders of that name, so the test does not depend on how deep the
  // program puts its own.
  QStringList shareCopies() const {
    QStringList out;
    QDirIterator it(m_home.filePath(".cache"), {"halvix_share"}, QDir::Dirs, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString folder = it.next();
      for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files)) out << f.absoluteFilePath();
    }
    return out;
  }
  QTemporaryDir m_home;
  // New for each test object, so entries in the real keyring do not mix with those of another run.
  const QString m_service = "halvix-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
};

TEST_F(ShareSecondLaunchTest, ALaterLaunchHandsItsFilesAndTextToTheRunningProgram) {
  QProcess first;
  first.setProcessEnvironment(environment());
  first.start(QDir(shareBinDir()).filePath("halvix"), {});
  ASSERT_TRUE(first.waitForStarted(5000));
  QString output;
  // The dashboard shows that the stored session was accepted and that the first program is up
  // before the second one starts.
  ASSERT_TRUE(waitFor(first, output, "[Nav] replace /dashboard", 30000)) << output.toStdString();

  const QString note = source("note.txt", 5);
  const QString photo = source("photo.png", 2048);
  const QString big = source("big.bin", 11 * 1024 * 1024);
  const QString link = m_home.filePath("files/link.txt");
  ASSERT_TRUE(QFile::link(note, link));
  QProcess second;
  second.setProcessEnvironment(environment());
  // Covers a plain path, a file URL, a link with percent-encoded text, a file of 11 MiB and a
  // symbolic link. The first three are to be kept, the last two refused.
  second.start(QDir(shareBinDir()).filePath("halvix"),
               {note, "file://" + photo, "halvix://shared?text=hello%20there", big, link});
  ASSERT_TRUE(second.waitForFinished(15000));
  // The second launch must end by itself once it has handed over, while the first keeps running.
  EXPECT_EQ(second.exitCode(), 0);

  EXPECT_TRUE(waitFor(first, output, "[Share] 3 items", 15000)) << output.toStdString();
  const QStringList copies = shareCopies();
  // Three items but two copies, since the text needs no file.
  ASSERT_EQ(copies.size(), 2) << output.toStdString();
  for (const QString& c : copies) {
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(c).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << c.toStdString();
    EXPECT_EQ(st.st_uid, ::getuid());
  }
  // Looks only at output that waitFor has already read, so it has to follow the wait for the item
  // count.
  EXPECT_TRUE(output.contains("[Share] refused big.bin"));
  EXPECT_TRUE(output.contains("[Share] refused link.txt"));
  EXPECT_TRUE(waitFor(first, output, "[Share] send page: 2 files, 1 text", 15000)) << output.toStdString();
  EXPECT_TRUE(output.contains("[Nav] push /share")) << output.toStdString();

  ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
  // SIGTERM must lead to an orderly end with exit code 0 within 15 seconds.
  ASSERT_TRUE(first.waitForFinished(15000));
  EXPECT_EQ(first.exitCode(), 0);
}

}  // namespace
