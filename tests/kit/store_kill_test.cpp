// The local stores under a killed writer and a full disk: a child process
// writes preferences, app data cache entries and diagnostic records and
// prints each one the store acknowledged; the check afterwards finds every
// acknowledged one, no duplicate record, no unreadable store and no
// temporary file left behind.

#include "core/runtime/service_owner.h"
#include "support/fake_secure_store.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

#include "core/config/app_env.h"
#include "core/config/app_paths.h"
#include "core/config/build_settings.h"
#include "core/services/diagnostics/diagnostic_log_service.h"
#include "core/services/lan/connectivity_controller.h"
#include "core/shared/services/app_data_cache.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/preferences.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace {

constexpr const char* kDirEnv = "HALVIX_STORE_TEST_DIR";
constexpr const char* kRoundEnv = "HALVIX_STORE_TEST_ROUND";
constexpr const char* kUntilFullEnv = "HALVIX_STORE_TEST_UNTIL_FULL";
constexpr const char* kAcksEnv = "HALVIX_STORE_TEST_ACKS";
constexpr int kSlots = 24;

QString storeValue(qint64 i) { return QStringLiteral("v%1:").arg(i) + QString(300, QChar(static_cast<char16_t>(u'a' + i % 26))); }

qint64 generationOf(const QString& value) {
  const qsizetype colon = value.indexOf(u':');
  bool ok = false;
  const qint64 i = value.mid(1, colon - 1).toLongLong(&ok);
  return colon > 1 && ok && value == storeValue(i) ? i : -1;
}

// The app's stores in `root`, as a start of the app sets them up.
void openWorld(const QString& root) {
  AppPaths::setRoot(root);
  Preferences::setInstance(std::make_unique<Preferences>(QDir(root).filePath("preferences.db")));
  FakeSecureStore::install();
  // Sends fail at once, on this machine.
  BuildSettings::instance().setOverrides({{"apiBaseUrl", "https://127.0.0.1:1"}, {"crashReportEndpoint", ""}});
  ConnectivityController::instance().setValue(ConnMode::offline);
}

// The app ends: every service of the root goes.
void closeWorld() { AppRoot::current().close(); }

struct Acks {
  QMap<int, qint64> prefs;  // slot -> newest acknowledged generation
  QMap<int, qint64> cache;
  QSet<qint64> records;

  // "P slot i", "C slot i", "D i"; a torn last line of a killed writer is skipped.
  void read(const QByteArray& output) {
    for (const QByteArray& raw : output.split('\n')) {
      const QList<QByteArray> f = raw.trimmed().split(' ');
      if (f.size() == 3 && f[0] == "P") prefs[f[1].toInt()] = std::max(prefs.value(f[1].toInt(), -1), f[2].toLongLong());
      if (f.size() == 3 && f[0] == "C") cache[f[1].toInt()] = std::max(cache.value(f[1].toInt(), -1), f[2].toLongLong());
      if (f.size() == 2 && f[0] == "D") records.insert(f[1].toLongLong());
    }
  }
};

QString diagFile(const QString& root) {
  return QDir(QDir(root).filePath("support/diagnostics")).filePath("offline_logs.jsonl");
}

// What is wrong with the stores in `root` given what was acknowledged.
QStringList storeProblems(const QString& root, const Acks& acks) {
  QStringList problems;
  openWorld(root);
  Preferences& prefs = Preferences::instance();
  if (!prefs.damageReport().isEmpty()) problems << "unreadable store: " + prefs.damageReport().join("; ");
  for (auto it = acks.prefs.begin(); it != acks.prefs.end(); ++it) {
    const qint64 gen = generationOf(prefs.getString(QStringLiteral("p%1").arg(it.key())).value_or(QString()));
    if (gen < it.value()) problems << QStringLiteral("preference p%1 at %2, acknowledged %3").arg(it.key()).arg(gen).arg(it.value());
  }
  QMap<int, qint64> cached;
  for (const QString& key : prefs.keysWithPrefix(QString::fromLatin1(AppDataCache::prefix))) {
    const auto m = QRegularExpression(QStringLiteral(":k(\\d+)$")).match(key);
    if (!m.hasMatch()) continue;
    cached[m.captured(1).toInt()] =
        QJsonDocument::fromJson(prefs.getString(key).value_or(QString()).toUtf8()).object().value("i").toInteger(-1);
  }
  for (auto it = acks.cache.begin(); it != acks.cache.end(); ++it) {
    if (cached.value(it.key(), -1) < it.value())
      problems << QStringLiteral("cache entry k%1 at %2, acknowledged %3").arg(it.key()).arg(cached.value(it.key(), -1)).arg(it.value());
  }
  // The start of the app: whatever an interrupted write left behind is gone now.
  (void)runTask(DiagnosticLogService::instance().init(), Millis(10000));
  QMap<qint64, int> seen;
  QFile f(diagFile(root));
  if (f.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : f.readAll().split('\n')) {
      const QJsonObject r = QJsonDocument::fromJson(line).object();
      if (r.value("tag").toString() == QLatin1String("storetest")) ++seen[r.value("message").toString().mid(1).toLongLong()];
    }
  }
  for (const qint64 i : acks.records)
    if (!seen.contains(i)) problems << QStringLiteral("record d%1 lost").arg(i);
  for (auto it = seen.begin(); it != seen.end(); ++it)
    if (it.value() > 1) problems << QStringLiteral("record d%1 appears %2 times").arg(it.key()).arg(it.value());
  QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  static const QRegularExpression temporary(QStringLiteral("\\.[A-Za-z0-9]{6}$"));
  while (files.hasNext()) {
    const QString name = QFileInfo(files.next()).fileName();
    if (temporary.match(name).hasMatch() && !name.contains(QLatin1String(".bad-"))) problems << "temporary left: " + name;
  }
  closeWorld();
  return problems;
}

void ack(const char* kind, int slot, qint64 i) {
  if (slot < 0)
    std::printf("%s %lld\n", kind, static_cast<long long>(i));
  else
    std::printf("%s %d %lld\n", kind, slot, static_cast<long long>(i));
  std::fflush(stdout);
}

QCoro::Task<> writeUntilKilled(int round, bool untilFull) {
  auto& diag = DiagnosticLogService::instance();
  co_await diag.init();
  int failures = 0;
  for (int n = 0;; ++n) {
    const qint64 i = qint64(round) * 1000000 + n;
    const int slot = n % kSlots;
    // The settings no longer grow their log without end, so the disk is
    // filled on purpose: a setting of its own each round.
    if (untilFull) (void)Preferences::instance().setString(QStringLiteral("fill%1").arg(n), QString(2000, u'f'));
    const bool p = Preferences::instance().setString(QStringLiteral("p%1").arg(slot), storeValue(i));
    if (p) ack("P", slot, i);
    const QString cacheKey = QStringLiteral("k%1").arg(slot);
    const QJsonObject entry{{"i", i}, {"pad", QString(200, u'c')}};
    const bool c = co_await AppDataCache::instance().writeJson(cacheKey, entry);
    if (c) ack("C", slot, i);
    const int before = diag.appendedRecords();
    co_await diag.logAnomaly(QStringLiteral("info"), QStringLiteral("d%1").arg(i), QStringLiteral("storetest"));
    const bool d = diag.appendedRecords() == before + 1;
    if (d) ack("D", -1, i);
    // Now and then online for a moment: a flush runs alongside the appends.
    if (n % 7 == 6) ConnectivityController::instance().setValue(ConnMode::online);
    if (n % 7 == 0) ConnectivityController::instance().setValue(ConnMode::localOnly);
    // Full: one of the stores has refused forty rounds in a row. The settings
    // may go on being kept, as they take no more room than they had.
    failures = p && c && d ? 0 : failures + 1;
    if (untilFull && failures > 40) {
      std::fflush(stdout);
      ::raise(SIGKILL);  // dies at a full disk, as a crash would
    }
  }
}

// Runs in a child process only.
TEST(StoreChild, DISABLED_Writer) {
  const QString root = qEnvironmentVariable(kDirEnv);
  if (root.isEmpty()) GTEST_SKIP() << "only run by the store tests";
  openWorld(root);
  (void)runTask(writeUntilKilled(qEnvironmentVariableIntValue(kRoundEnv), qEnvironmentVariableIsSet(kUntilFullEnv)),
                Millis(10 * 60 * 1000));
}

// Runs in a child process only: checks the stores against the acknowledgements file.
TEST(StoreChild, DISABLED_Verify) {
  const QString root = qEnvironmentVariable(kDirEnv);
  if (root.isEmpty()) GTEST_SKIP() << "only run by the store tests";
  QFile f(qEnvironmentVariable(kAcksEnv));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  Acks acks;
  acks.read(f.readAll());
  EXPECT_GT(acks.prefs.size() + acks.records.size(), 0);
  const QStringList problems = storeProblems(root, acks);
  EXPECT_EQ(problems, QStringList{});
  std::printf("VERIFIED %lld records\n", static_cast<long long>(acks.records.size()));
}

QStringList childArgs(const char* test) {
  return {"--gtest_also_run_disabled_tests", QStringLiteral("--gtest_filter=StoreChild.%1").arg(QLatin1String(test))};
}

// Three hundred kills in three runs of a hundred, each on stores of its own,
// so that the runs go to the binary's shards side by side. Sanitized
// children start several times slower; on a busy machine a run's time budget
// then holds fewer kills, while each one is still checked.
constexpr int kRuns = 3;
constexpr int kRoundsPerRun = 100;
#if defined(__SANITIZE_ADDRESS__)
constexpr int kMinRounds = 10;
#else
constexpr int kMinRounds = 34;
#endif

class StoreKill : public ::testing::TestWithParam<int> {};

TEST_P(StoreKill, KilledWritersLoseNothingAcknowledged) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  Acks acks;
  QElapsedTimer budget;
  budget.start();
  int rounds = 0;
  int totalRecords = 0;
  for (; rounds < kRoundsPerRun && budget.elapsed() < 40000; ++rounds) {
    SCOPED_TRACE(rounds);
    QProcess child;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(kDirEnv, dir.path());
    env.insert(kRoundEnv, QString::number(rounds));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), childArgs("DISABLED_Writer"));
    ASSERT_TRUE(child.waitForStarted(10000));
    // A few acknowledged writes, then a kill at some moment inside the next ones.
    const int wanted = 1 + QRandomGenerator::global()->bounded(30);
    QByteArray output;
    (void)QTest::qWaitFor([&] {
      output += child.readAllStandardOutput();
      return output.count('\n') >= wanted || child.state() == QProcess::NotRunning;
    }, 30000);
    QTest::qWait(QRandomGenerator::global()->bounded(8));
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));
    output += child.readAllStandardOutput();
    acks.read(output);
    const QStringList problems = storeProblems(dir.path(), acks);
    ASSERT_EQ(problems, QStringList{}) << "after round " << rounds;
    // Below the size bound, so the check never meets a trim.
    if (acks.records.size() > 400) {
      totalRecords += acks.records.size();
      QFile::remove(diagFile(dir.path()));
      acks.records.clear();
    }
  }
  totalRecords += acks.records.size();
  EXPECT_GE(rounds, kMinRounds) << "too few rounds in the time budget";
  EXPECT_GT(totalRecords, rounds);
  std::printf("%d kills, %d acknowledged records\n", rounds, totalRecords);
}

INSTANTIATE_TEST_SUITE_P(Runs, StoreKill, ::testing::Range(0, kRuns));

bool canMakePrivateMounts() {
  if (::geteuid() != 0) return false;
  QProcess probe;
  probe.start("unshare", {"-m", "true"});
  return probe.waitForFinished(5000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

TEST(StoreFullDisk, NothingAcknowledgedBeforeTheDiskFilledIsLost) {
  if (!canMakePrivateMounts()) GTEST_SKIP() << "needs root and private mount namespaces";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString root = dir.filePath("full");
  const QString acksFile = dir.filePath("acks.txt");
  ASSERT_TRUE(QDir().mkpath(root));
  // A 1 MiB disk in a mount namespace of its own: the writer fills it and
  // dies; after space is freed, the check reads what is left.
  const QString bin = QCoreApplication::applicationFilePath();
  const QString script = QStringLiteral(
      "set -u\n"
      "mount -t tmpfs -o size=1m,mode=0700 halvix-full \"$1\" || exit 90\n"
      "\"$2\" --gtest_also_run_disabled_tests --gtest_filter=StoreChild.DISABLED_Writer > \"$3\"\n"
      "df -k \"$1\" | tail -1 >&2\n"
      "mount -o remount,size=16m \"$1\" || exit 91\n"
      "exec \"$2\" --gtest_also_run_disabled_tests --gtest_filter=StoreChild.DISABLED_Verify\n");
  QProcess run;
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert(kDirEnv, root);
  env.insert(kRoundEnv, "1");
  env.insert(kUntilFullEnv, "1");
  env.insert(kAcksEnv, acksFile);
  run.setProcessEnvironment(env);
  run.setProcessChannelMode(QProcess::MergedChannels);
  run.start("unshare", {"-m", "--propagation", "private", "sh", "-c", script, "sh", root, bin, acksFile});
  ASSERT_TRUE(run.waitForFinished(180000));
  const QString out = QString::fromUtf8(run.readAll());
  EXPECT_EQ(run.exitCode(), 0) << out.right(4000).toStdString();
  const auto usage = QRegularExpression(QStringLiteral("halvix-full\\s+\\d+\\s+\\d+\\s+(\\d+)\\s+(\\d+)%")).match(out);
  ASSERT_TRUE(usage.hasMatch()) << "no disk usage line: " << out.right(4000).toStdString();
  EXPECT_LE(usage.captured(1).toInt(), 64) << "the disk never filled: " << usage.captured(0).toStdString();
  EXPECT_TRUE(out.contains("VERIFIED")) << out.right(4000).toStdString();
  EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.right(4000).toStdString();
  QFile acks(acksFile);
  ASSERT_TRUE(acks.open(QIODevice::ReadOnly));
  EXPECT_GT(acks.readAll().count('\n'), 50) << "the writer acknowledged almost nothing before the disk filled";
}

}  // namespace
