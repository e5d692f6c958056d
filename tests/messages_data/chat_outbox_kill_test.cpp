// A sender killed anywhere in a pass loses no text and sends none twice.
// The sender is this test binary again, started as a child against the
// direct-message hub of this process: the first child writes the texts,
// each child is killed with SIGKILL at a point of a send or at a random
// moment, and the next one on the same file carries on until the queue is
// empty. The hub's log must hold every text once, in the order written.

#include "chat_db/chat_db_fixture.h"
#include "core/config/app_paths.h"
#include "core/shared/services/signalr/dms_signalr_service.h"
#include "features/messages/data/chat_outbox.h"
#include "support/fake_hub.h"
#include "support/test_ca.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

constexpr const char* rootVariable = "HALVIX_OUTBOX_SENDER_ROOT";
constexpr const char* apiVariable = "HALVIX_OUTBOX_SENDER_API";
constexpr const char* caVariable = "HALVIX_OUTBOX_SENDER_CA";
constexpr const char* writeVariable = "HALVIX_OUTBOX_SENDER_WRITE";
constexpr int textCount = 40;

QString text(int n) { return QStringLiteral("text %1").arg(n); }

int queuedRows() {
  RawDb db(ChatLocalDb::databasePath());
  db.exec("PRAGMA busy_timeout = 2000");
  return db.value("SELECT COUNT(*) FROM outbox").toInt();
}

class ChatOutboxKillTest : public ChatDbTest {
protected:
  // A sender child talks to its parent's backend.
  QJsonObject extraSettings() const override {
    const QString api = qEnvironmentVariable(apiVariable);
    if (api.isEmpty()) return {};
    return {{"apiBaseUrl", api}, {"extraCaCertificates", qEnvironmentVariable(caVariable)}};
  }
};

enum class KillPoint { beforeInvocation, takenNotAnswered, answeredNotRemoved, betweenRows, randomMoment, never };

}  // namespace

// Runs only as the child of the test below. Prints each send status as
// "<status> <client id>".
TEST_F(ChatOutboxKillTest, SenderChild) {
  const QString root = qEnvironmentVariable(rootVariable);
  if (root.isEmpty()) GTEST_SKIP() << "started by SenderKilledAnywhereSendsEveryTextOnce";
  AppPaths::setRoot(root);
  signIn("u1");
  ChatOutbox& outbox = ChatOutbox::instance();
  QObject::connect(&outbox, &ChatOutbox::sendStatusChanged, &outbox,
                   [](const QString& id, const QString&, const QString& status) {
                     std::printf("%s %s\n", qPrintable(status), qPrintable(id));
                     std::fflush(stdout);
                   });
  const int write = qEnvironmentVariableIntValue(writeVariable);
  for (int n = 0; n < write; ++n) (void)taskResult(outbox.enqueueText(text(n), "u1", std::nullopt, "peer"));
  // The outbox flushes when its hub connects.
  taskResult(DMSSignalRService::instance().connect(), Millis(20000));
  ASSERT_TRUE(QTest::qWaitFor([] { return queuedRows() == 0; }, 90000));
  QTest::qWait(100);
  std::printf("done\n");
  std::fflush(stdout);
}

TEST_F(ChatOutboxKillTest, SenderKilledAnywhereSendsEveryTextOnce) {
  FakeHub hub{backend, QStringLiteral("/ConnectionsChatHub")};
  const QString root = dir.filePath("sender");
  const QString database = QDir(QDir(root).filePath("databases")).filePath("chat_cache.db");

  QStringList taken;  // the hub's log
  QJsonArray serverCopy;
  QProcess* child = nullptr;
  KillPoint point = KillPoint::never;
  int target = -1;
  std::optional<RawDb> lock;
  const auto kill = [&] {
    if (child && child->state() != QProcess::NotRunning) child->kill();
  };
  hub.onInvoke("SendMessage", [&](const QJsonArray& args) {
    const QString body = args[1].toString();
    if ((point == KillPoint::beforeInvocation && body == text(target)) ||
        (point == KillPoint::betweenRows && body == text(target + 1))) {
      kill();
      return HubAnswer::none();
    }
    taken << body;
    serverCopy.append(QJsonObject{{"id", QStringLiteral("m%1").arg(taken.size())},
                                  {"from", "u1"},
                                  {"to", "peer"},
                                  {"body", body}});
    if (point == KillPoint::takenNotAnswered && body == text(target)) {
      kill();
      return HubAnswer::none();
    }
    if (point == KillPoint::answeredNotRemoved && body == text(target)) {
      // The sender gets its answer and then waits on the table, where it is killed.
      lock.emplace(database);
      lock->exec("PRAGMA busy_timeout = 2000");
      lock->exec("BEGIN IMMEDIATE");
    }
    return HubAnswer::ok();
  });
  hub.onInvoke("GetMessagesSince", [&](const QJsonArray&) { return HubAnswer::ok(serverCopy); });

  struct Round {
    const char* name;
    KillPoint point;
  };
  const Round rounds[] = {
      {"before the invocation", KillPoint::beforeInvocation},
      {"between the hub taking a text and its answer", KillPoint::takenNotAnswered},
      {"between the answer and the row's removal", KillPoint::answeredNotRemoved},
      {"between rows", KillPoint::betweenRows},
      {"at a random moment", KillPoint::randomMoment},
      {"at a random moment", KillPoint::randomMoment},
      {"at a random moment", KillPoint::randomMoment},
      {"at a random moment", KillPoint::randomMoment},
      {"when it is done", KillPoint::never},
  };
  QStringList ids;  // client ids in written order
  for (const Round& round : rounds) {
    SCOPED_TRACE(round.name);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(rootVariable, root);
    environment.insert(apiVariable, backend.baseUrl().toString());
    environment.insert(caVariable, TestCa::instance().caCertPath());
    environment.insert(writeVariable, QString::number(ids.isEmpty() ? textCount : 0));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child = &process;
    point = round.point;
    // The child first sends one text normally, then meets its point.
    target = int(taken.size()) + 1;
    process.start(QCoreApplication::applicationFilePath(),
                  {"--gtest_filter=ChatOutboxKillTest.SenderChild", "--gtest_brief=1"});
    ASSERT_TRUE(process.waitForStarted());

    QByteArray output;
    const auto lines = [&] {
      output += process.readAllStandardOutput();
      return QString::fromUtf8(output).split(u'\n', Qt::SkipEmptyParts);
    };
    const auto printed = [&](const QString& line) { return lines().contains(line); };
    const auto sentCount = [&] {
      int n = 0;
      for (const QString& line : lines()) n += line.startsWith(QLatin1String("sent "));
      return n;
    };
    const auto stopped = [&] { return process.state() == QProcess::NotRunning; };
    if (ids.isEmpty()) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return stopped() || lines().size() >= textCount; }, 30000));
      for (const QString& line : lines())
        if (line.startsWith(QLatin1String("queued "))) ids << line.mid(7);
      ASSERT_EQ(ids.size(), textCount) << output.toStdString();
    }

    switch (round.point) {
      case KillPoint::beforeInvocation:
      case KillPoint::takenNotAnswered:
        EXPECT_TRUE(QTest::qWaitFor(stopped, 30000)) << "the point was not reached: " << output.toStdString();
        break;
      case KillPoint::answeredNotRemoved:
        ASSERT_TRUE(QTest::qWaitFor([&] { return lock.has_value() || stopped(); }, 30000)) << output.toStdString();
        // Time for the answer to arrive and the removal to block.
        QTest::qWait(1000);
        EXPECT_FALSE(printed("sent " + ids.value(target))) << "the row was removed under the lock";
        kill();
        break;
      case KillPoint::betweenRows:
        EXPECT_TRUE(QTest::qWaitFor([&] { return stopped() || printed("sent " + ids.value(target)); }, 30000))
            << output.toStdString();
        kill();
        break;
      case KillPoint::randomMoment: {
        // Kill within the next few sends, timed by the first two of them.
        QElapsedTimer timer;
        (void)QTest::qWaitFor([&] { return stopped() || sentCount() >= 1; }, 30000);
        timer.start();
        (void)QTest::qWaitFor([&] { return stopped() || sentCount() >= 2; }, 30000);
        const qint64 cycle = std::max<qint64>(2, timer.elapsed());
        QTest::qWait(int(QRandomGenerator::global()->bounded(3 * cycle)));
        kill();
        break;
      }
      case KillPoint::never:
        EXPECT_TRUE(QTest::qWaitFor([&] { return stopped() && printed("done"); }, 120000)) << output.toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        break;
    }
    ASSERT_TRUE(stopped() || process.waitForFinished(10000));
    child = nullptr;
    if (lock) {
      lock->exec("ROLLBACK");
      lock.reset();
    }

    // The kill hit its point: what the table and the hub hold then.
    const auto state = [&](int n) {
      return RawDb(database).value("SELECT state FROM outbox WHERE clientMsgId = ?", {ids.value(n)}).toString();
    };
    switch (round.point) {
      case KillPoint::beforeInvocation:
        EXPECT_EQ(state(target), "sending");
        EXPECT_EQ(taken.size(), target);
        break;
      case KillPoint::takenNotAnswered:
      case KillPoint::answeredNotRemoved:
        EXPECT_EQ(state(target), "sending");
        EXPECT_EQ(taken.size(), target + 1);
        break;
      case KillPoint::betweenRows:
        EXPECT_EQ(state(target), "");
        EXPECT_NE(state(target + 1), "");
        EXPECT_EQ(taken.size(), target + 1);
        break;
      case KillPoint::randomMoment:
      case KillPoint::never:
        break;
    }
    // Never twice, never out of order, whatever is still to come.
    QStringList written;
    for (int n = 0; n < int(taken.size()) && n < textCount; ++n) written << text(n);
    ASSERT_EQ(taken, written);
  }
  QStringList all;
  for (int n = 0; n < textCount; ++n) all << text(n);
  EXPECT_EQ(taken, all);
  RawDb db(database);
  EXPECT_EQ(db.value("SELECT COUNT(*) FROM outbox").toInt(), 0);
}
