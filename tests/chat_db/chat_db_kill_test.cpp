// A process killed while it writes batches leaves a database that passes
// SQLite's integrity check and holds whole batches only. The writer is this
// test binary again, started as a child with the folder to write in.

#include "chat_db_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

// Environment name under which the parent test hands the child its folder. WriterChild skips
// itself when it is unset, so an ordinary run of the binary doesn't start the long write loop.
constexpr const char* rootVariable = "HALVIX_CHAT_DB_WRITER_ROOT";
constexpr int batchSize = 1000;

// Ids and timestamps both carry the batch number, so no two batches share a row: batch 2 has ids
// b2-0 to b2-999 and times 2000 to 2999.
QVariantList batch(int number) {
  QVariantList records;
  for (int i = 0; i < batchSize; ++i) {
    records << QVariantMap{{"id", QStringLiteral("b%1-%2").arg(number).arg(i)},
                           {"from", "u1"},
                           {"to", "u2"},
                           {"body", QStringLiteral("message %1 of batch %2, with some text to write").arg(i).arg(number)},
                           {"timestamp", qint64(number) * batchSize + i}};
  }
  return records;
}

}  // namespace

using ChatDbKillTest = ChatDbTest;

// Runs only as the child of the test below.
TEST_F(ChatDbKillTest, WriterChild) {
  const QString root = qEnvironmentVariable(rootVariable);
  if (root.isEmpty()) GTEST_SKIP() << "started by WriterKilledMidBatch";
  AppPaths::setRoot(root);
  // Resumes after what earlier rounds left: 3000 stored rows give first = 3. Starting at 0 would
  // overwrite old rows, and the count would stop growing.
  const int first = await(ChatLocalDb::getMessagesCount("u1", "u2")) / batchSize;
  for (int n = first; n < first + 100000; ++n) {
    await(ChatLocalDb::saveMessages("u1", "u2", batch(n)));
    std::printf("committed %d\n", n + 1);
    // Output to a pipe is buffered, and a kill would discard the unflushed report.
    std::fflush(stdout);
  }
}

TEST_F(ChatDbKillTest, WriterKilledMidBatch) {
  const QString root = dir.filePath("writer");
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(rootVariable, root);
  int committed = 0;
  for (int round = 0; round < 6; ++round) {
    QProcess writer;
    writer.setProcessEnvironment(environment);
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer.start(QCoreApplication::applicationFilePath(),
                 {"--gtest_filter=ChatDbKillTest.WriterChild", "--gtest_brief=1"});
    ASSERT_TRUE(writer.waitForStarted());
    // Let it commit a few batches, timing them, then kill it at a random
    // moment of the next one.
    QByteArray output;
    int reported = committed;
    QElapsedTimer timer;
    bool timing = false;
    int firstReported = 0;
    while (reported < committed + 3 + round) {
      ASSERT_TRUE(writer.waitForReadyRead(20000)) << "the writer stopped: " << output.toStdString();
      output += writer.readAllStandardOutput();
      const qsizetype at = output.lastIndexOf("committed ");
      if (at >= 0) reported = output.mid(at + 10).split('\n').first().toInt();
      if (!timing && reported > committed) {
        timer.start();
        timing = true;
        firstReported = reported;
      }
    }
    // Average time per batch since this round's first report: 80 ms from report 1 to report 3
    // gives 40. Both max calls matter when the reports arrive in a single read, as they keep the
    // divisor and the random bound above zero.
    const qint64 cycle = std::max<qint64>(1, timer.elapsed() / std::max(1, reported - firstReported));
    QThread::msleep(static_cast<unsigned long>(QRandomGenerator::global()->bounded(cycle)));
    writer.kill();
    ASSERT_TRUE(writer.waitForFinished(10000));
    // Collects reports printed between the last read and the kill, so the check below uses the
    // newest one.
    output += writer.readAllStandardOutput();
    const qsizetype at = output.lastIndexOf("committed ");
    reported = output.mid(at + 10).split('\n').first().toInt();

    RawDb db(QDir(QDir(root).filePath("databases")).filePath("chat_cache.db"));
    EXPECT_EQ(db.value("PRAGMA integrity_check").toString(), "ok") << "round " << round;
    const int rows = db.value("SELECT COUNT(*) FROM messages").toInt();
    EXPECT_EQ(rows % batchSize, 0) << "a batch was stored in part, round " << round;
    EXPECT_GE(rows / batchSize, reported) << "a committed batch was lost, round " << round;
    // A kill after the commit but before its report leaves one extra batch, so a report of 4
    // allows 4 or 5.
    EXPECT_LE(rows / batchSize, reported + 1);
    // Taken from the file, not the report, because the next child resumes from the stored rows.
    committed = rows / batchSize;
  }
}
