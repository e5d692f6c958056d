#include "support/qt_printers.h"

#include "core/shared/services/storage/preferences.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <csignal>
#include <cstdio>

namespace {

class PreferencesFile : public ::testing::Test {
protected:
  QString path() const { return dir.filePath("profile/preferences.json"); }
  QTemporaryDir dir;
};

TEST_F(PreferencesFile, ValuesKeepTheirTypesAcrossARestart) {
  {
    Preferences p(path());
    EXPECT_TRUE(p.setString("s", "hé \"quoted\"\n"));
    EXPECT_TRUE(p.setString("empty", ""));
    EXPECT_TRUE(p.setBool("b", false));
    EXPECT_TRUE(p.setInt("big", 9007199254740993LL));  // not exact as a double
    EXPECT_TRUE(p.setInt("neg", -5));
    EXPECT_TRUE(p.setDouble("d", 0.1));
    EXPECT_TRUE(p.setDouble("whole", 30.0));
    EXPECT_TRUE(p.setStringList("list", {"a", "", "ü"}));
    EXPECT_TRUE(p.setStringList("none", {}));
  }
  Preferences p(path());
  EXPECT_EQ(p.getString("s"), "hé \"quoted\"\n");
  EXPECT_EQ(p.getString("empty"), "");
  EXPECT_EQ(p.getBool("b"), false);
  EXPECT_EQ(p.getInt("big"), 9007199254740993LL);
  EXPECT_EQ(p.getInt("neg"), -5);
  EXPECT_EQ(p.getDouble("d"), 0.1);
  EXPECT_EQ(p.getDouble("whole"), 30.0);
  EXPECT_EQ(p.getStringList("list"), (QStringList{"a", "", "ü"}));
  EXPECT_EQ(p.getStringList("none"), QStringList{});

  // The wrong type reads as absent rather than as a converted value.
  EXPECT_EQ(p.getBool("s"), std::nullopt);
  EXPECT_EQ(p.getString("b"), std::nullopt);
  EXPECT_EQ(p.getInt("list"), std::nullopt);
  EXPECT_EQ(p.getStringList("s"), std::nullopt);
  EXPECT_EQ(p.getString("missing"), std::nullopt);
}

TEST_F(PreferencesFile, PrefixesRemovalAndChangeSignals) {
  Preferences p(path());
  for (const char* k : {"install_guard_v1", "halvix:chat:v2:u1", "halvix:chat:v2:u2", "halvix:chatter"})
    p.setBool(k, true);
  QStringList withPrefix = p.keysWithPrefix("halvix:chat:");
  withPrefix.sort();
  EXPECT_EQ(withPrefix, (QStringList{"halvix:chat:v2:u1", "halvix:chat:v2:u2"}));

  QSignalSpy changed(&p, &Preferences::changed);
  EXPECT_TRUE(p.removeAll(withPrefix + QStringList{"not-there"}));
  EXPECT_EQ(changed.count(), 2);
  EXPECT_TRUE(p.remove("not-there"));
  EXPECT_EQ(changed.count(), 2);

  Preferences reread(path());
  QStringList keys = reread.keys();
  keys.sort();
  EXPECT_EQ(keys, (QStringList{"halvix:chatter", "install_guard_v1"}));
  EXPECT_TRUE(reread.clear());
  EXPECT_TRUE(Preferences(path()).keys().isEmpty());
}

TEST_F(PreferencesFile, ACorruptFileReadsAsEmptyAndIsReplacedOnWrite) {
  for (const QByteArray& junk : {QByteArray("{\"a\": tru"), QByteArray("[1,2]"), QByteArray("\x00\xff", 2)}) {
    QDir().mkpath(QFileInfo(path()).absolutePath());
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(junk);
    f.close();
    Preferences p(path());
    EXPECT_TRUE(p.keys().isEmpty());
    EXPECT_TRUE(p.setString("k", "v"));
    EXPECT_EQ(Preferences(path()).getString("k"), "v");
  }
}

// --- a crash in the middle of a write -----------------------------------------

constexpr const char* kWriterEnv = "HALVIX_PREFS_WRITER_FILE";
constexpr int kBlobSize = 2 * 1024 * 1024;

QString blobFor(int generation) {
  const QString head = QString::number(generation) + u':';
  return head + QString(kBlobSize, QChar(u'a' + generation % 26));
}

// Whole and self-consistent, or -1.
int generationOf(const QString& blob) {
  const int colon = blob.indexOf(u':');
  bool ok = false;
  const int gen = blob.left(colon).toInt(&ok);
  if (colon < 0 || !ok || blob != blobFor(gen)) return -1;
  return gen;
}

// Runs in a child process only: writes ever newer values until killed.
TEST(PreferencesCrash, DISABLED_WriterChild) {
  const QString file = qEnvironmentVariable(kWriterEnv);
  if (file.isEmpty()) GTEST_SKIP() << "only run by PreferencesCrash.KilledWriterLeavesOldOrNewValue";
  Preferences p(file);
  int gen = generationOf(p.getString("blob").value_or(QString())) + 1;
  for (;; ++gen) {
    p.setString("blob", blobFor(gen));
    p.setInt("generation", gen);
    std::printf("%d\n", gen);
    std::fflush(stdout);
  }
}

TEST(PreferencesCrash, KilledWriterLeavesOldOrNewValue) {
  QTemporaryDir dir;
  const QString file = dir.filePath("preferences.json");
  {
    Preferences seed(file);
    seed.setString("blob", blobFor(0));
    seed.setString("other", "kept");
  }
  int lastSeen = 0;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    QProcess child;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(kWriterEnv, file);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=PreferencesCrash.DISABLED_WriterChild"});
    ASSERT_TRUE(child.waitForStarted(10000));
    // Let it finish a few writes, then kill it at some moment inside the next ones.
    const int writes = 1 + QRandomGenerator::global()->bounded(4);
    int lines = 0;
    (void)QTest::qWaitFor([&] {
      while (child.canReadLine()) {
        bool isCount = false;
        child.readLine().trimmed().toInt(&isCount);  // gtest's own lines are not counts
        if (isCount) ++lines;
      }
      return lines >= writes || child.state() == QProcess::NotRunning;
    }, 30000);
    ASSERT_GE(lines, writes) << "the writer did not get going";
    QTest::qWait(QRandomGenerator::global()->bounded(15));
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QJsonParseError err;
    const auto doc = QJsonDocument::fromJson(f.readAll(), &err);
    ASSERT_EQ(err.error, QJsonParseError::NoError) << err.errorString().toStdString();
    const QJsonObject o = doc.object();
    const int gen = generationOf(o.value("blob").toString());
    EXPECT_GE(gen, lastSeen) << "the value is torn or went back";
    EXPECT_EQ(o.value("other").toString(), "kept");
    lastSeen = std::max(lastSeen, gen);
  }
  EXPECT_GT(lastSeen, 0);
}

}  // namespace
