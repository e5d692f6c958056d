// A binary's tests are split into shards, one CTest entry each. A test that
// runs another test of its binary as a child names it with --gtest_filter;
// that child must run it whatever shard the parent belongs to, or it would
// pass having run nothing.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace {

constexpr const char* kMarkEnv = "HALVIX_SHARD_TEST_MARK";

QProcess* startSelf(const QString& filter, const QProcessEnvironment& env) {
  auto* child = new QProcess;
  child->setProcessEnvironment(env);
  child->setProcessChannelMode(QProcess::ForwardedChannels);
  child->start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + filter});
  return child;
}

int finish(QProcess* child) {
  const bool done = child->waitForFinished(60000);
  const int code = done && child->exitStatus() == QProcess::NormalExit ? child->exitCode() : -1;
  delete child;
  return code;
}

// Neither runs on its own; the test below starts them.
TEST(Shards, DISABLED_First) {}

// Runs in the second of two shards and starts the leaf as its child.
TEST(Shards, DISABLED_Parent) {
  EXPECT_EQ(finish(startSelf(QStringLiteral("Shards.DISABLED_Leaf"), QProcessEnvironment::systemEnvironment())), 0);
}

TEST(Shards, DISABLED_Leaf) {
  QFile mark(qEnvironmentVariable(kMarkEnv));
  ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
}

TEST(Shards, AChildOfAShardRunsTheTestItNames) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString mark = dir.filePath(QStringLiteral("leaf-ran"));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kMarkEnv), mark);
  env.insert(QStringLiteral("GTEST_TOTAL_SHARDS"), QStringLiteral("2"));
  env.insert(QStringLiteral("GTEST_SHARD_INDEX"), QStringLiteral("1"));
  EXPECT_EQ(finish(startSelf(QStringLiteral("Shards.DISABLED_First:Shards.DISABLED_Parent"), env)), 0);
  EXPECT_TRUE(QFile::exists(mark)) << "the leaf did not run";
}

}  // namespace
