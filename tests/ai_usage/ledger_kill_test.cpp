// A ledger writer killed at random moments: this binary runs itself as the
// writer, which prints "committed N" (the tokens recorded so far) each time
// a record has returned; the parent kills it with SIGKILL. A fresh store
// then reads a whole ledger holding at least what was committed and at
// most one record more, and the next writer goes on from there.

#include "support/fake_clock.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

#include "core/shared/services/storage/preferences.h"
#include "features/ai_usage/data/ai_usage_store.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <cstdio>

namespace {

constexpr const char* kDirEnv = "HALVIX_LEDGER_WRITER_DIR";
constexpr qint64 kTokensPerRecord = 3;  // 1 received + 2 sent

qint64 storedTotal(const QString& root, int* records = nullptr) {
  Preferences prefs(QDir(root).filePath("preferences.db"));
  AiUsageStore store(prefs, QStringLiteral("u1"));
  qint64 total = 0;
  const QList<AiUsageRecord> all = store.all();
  for (const AiUsageRecord& r : all) total += r.sentTokens + r.receivedTokens;
  if (records) *records = static_cast<int>(all.size());
  return total;
}

}  // namespace

TEST(LedgerKill, WriterChild) {
  const QString root = qEnvironmentVariable(kDirEnv);
  if (root.isEmpty()) GTEST_SKIP() << "started by LedgerKill.KilledWriterLosesNoCommittedRecord";
  Preferences prefs(QDir(root).filePath("preferences.db"));
  AiUsageStore store(prefs, QStringLiteral("u1"));
  qint64 total = 0;
  for (const AiUsageRecord& r : store.all()) total += r.sentTokens + r.receivedTokens;
  for (int i = 0;; ++i) {
    // Many models, so the text grows and a write takes a while.
    ASSERT_TRUE(runTask(store.record("served", QStringLiteral("model-%1").arg(i % 400), "p1", 1, 2)));
    total += kTokensPerRecord;
    std::printf("committed %lld\n", static_cast<long long>(total));
    std::fflush(stdout);
  }
}

TEST(LedgerKill, KilledWriterLosesNoCommittedRecord) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  qint64 committed = 0;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    QProcess writer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kDirEnv, dir.path());
    writer.setProcessEnvironment(env);
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=LedgerKill.WriterChild", "--gtest_brief=1"});
    ASSERT_TRUE(writer.waitForStarted());
    QByteArray output;
    const int wanted = 5 + QRandomGenerator::global()->bounded(60);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          output += writer.readAllStandardOutput();
          return output.count("committed") >= wanted || writer.state() == QProcess::NotRunning;
        },
        30000));
    ASSERT_EQ(writer.state(), QProcess::Running) << output.toStdString();
    // A moment later, somewhere inside a write or between two.
    QTest::qWait(QRandomGenerator::global()->bounded(15));
    writer.kill();  // SIGKILL
    ASSERT_TRUE(writer.waitForFinished(10000));
    output += writer.readAllStandardOutput();
    for (const QByteArray& line : output.split('\n')) {
      if (line.startsWith("committed ") && line.endsWith(QByteArray::number(line.mid(10).toLongLong())))
        committed = std::max(committed, line.mid(10).toLongLong());
    }
    int records = 0;
    const qint64 total = storedTotal(dir.path(), &records);
    EXPECT_GE(total, committed);
    EXPECT_LE(total, committed + kTokensPerRecord);
    EXPECT_GT(records, 0);
    committed = total;  // the next writer starts from what is there
  }
}
