// Starts the real program twice under one user profile: the second launch,
// given files and a shared-text link, hands them to the first, which copies
// the regular files it may take into its private share folder (0600) and
// refuses a symbolic link and a file over 10 MiB.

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

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString shareBinDir() { return qEnvironmentVariable("HALVIX_BIN_DIR"); }

class ShareSecondLaunchTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(shareBinDir().isEmpty());
    ASSERT_TRUE(QFile::exists(QDir(shareBinDir()).filePath("halvix")));
    ASSERT_TRUE(m_home.isValid());
    const QString closed = QStringLiteral("https://127.0.0.1:9");
    QJsonObject settings{{"apiBaseUrl", closed},          {"webBaseUrl", closed},
                         {"mqttUrl", "wss://127.0.0.1:9/mqtt"}, {"stagingApiBaseUrl", closed},
                         {"stagingWebBaseUrl", closed},   {"stagingMqttUrl", "wss://127.0.0.1:9/mqtt"},
                         {"supportAiBaseUrl", closed},    {"mcpServerUrl", closed},
                         {"languagePackBaseUrl", closed}, {"coverageHeartbeat", "off"}};
    QFile f(m_home.filePath("settings.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(settings).toJson());
    ASSERT_TRUE(QDir(m_home.path()).mkdir("run"));
    ASSERT_EQ(::chmod(QFile::encodeName(m_home.filePath("run")).constData(), 0700), 0);
  }
  QProcessEnvironment environment() const {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", m_home.path());
    env.insert("XDG_CONFIG_HOME", m_home.path() + "/.config");
    env.insert("XDG_DATA_HOME", m_home.path() + "/.local/share");
    env.insert("XDG_CACHE_HOME", m_home.path() + "/.cache");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HALVIX_SETTINGS", m_home.filePath("settings.json"));
    env.insert("HALVIX_DEBUG_LOG", "1");
    env.insert("XDG_RUNTIME_DIR", m_home.filePath("run"));
    return env;
  }
  static bool waitFor(QProcess& program, QString& seen, const QString& text, int ms) {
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
  QString source(const QString& name, qint64 bytes) {
    QDir().mkpath(m_home.filePath("files"));
    const QString path = m_home.filePath("files/" + name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(int(qMin<qint64>(bytes, 16)), 'x'));
    f.resize(bytes);
    return path;
  }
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
};

TEST_F(ShareSecondLaunchTest, ALaterLaunchHandsItsFilesAndTextToTheRunningProgram) {
  QProcess first;
  first.setProcessEnvironment(environment());
  first.start(QDir(shareBinDir()).filePath("halvix"), {});
  ASSERT_TRUE(first.waitForStarted(5000));
  QString output;
  ASSERT_TRUE(waitFor(first, output, "[Nav]", 30000)) << output.toStdString();

  const QString note = source("note.txt", 5);
  const QString photo = source("photo.png", 2048);
  const QString big = source("big.bin", 11 * 1024 * 1024);
  const QString link = m_home.filePath("files/link.txt");
  ASSERT_TRUE(QFile::link(note, link));
  QProcess second;
  second.setProcessEnvironment(environment());
  second.start(QDir(shareBinDir()).filePath("halvix"),
               {note, "file://" + photo, "halvix://shared?text=hello%20there", big, link});
  ASSERT_TRUE(second.waitForFinished(15000));
  EXPECT_EQ(second.exitCode(), 0);

  EXPECT_TRUE(waitFor(first, output, "[Share] 3 items", 15000)) << output.toStdString();
  const QStringList copies = shareCopies();
  ASSERT_EQ(copies.size(), 2) << output.toStdString();
  for (const QString& c : copies) {
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(c).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << c.toStdString();
    EXPECT_EQ(st.st_uid, ::getuid());
  }
  EXPECT_TRUE(output.contains("[Share] refused big.bin"));
  EXPECT_TRUE(output.contains("[Share] refused link.txt"));

  ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
  ASSERT_TRUE(first.waitForFinished(15000));
  EXPECT_EQ(first.exitCode(), 0);
}

}  // namespace
