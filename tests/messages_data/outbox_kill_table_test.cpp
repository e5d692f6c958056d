// The send path killed at every step: a real client (outbox_kill_client,
// on the real outbox and database, its clock ten minutes off this machine's)
// is killed with SIGKILL before a text is written, after it is written,
// while the hub has it unanswered, after the hub took it and after the hub
// answered, 200 times in all, and started again on the same files. The hub
// here keeps the server's copy in its own time and answers "since" by it,
// echoing most texts it takes. Every text the user pressed send on must be
// at the peer exactly once, in the order pressed, identical "ok"s included.
// Four clients, each with its own files and peer, run side by side.

#include "chat_db/chat_db_fixture.h"
#include "support/fake_hub.h"
#include "support/test_ca.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcoroprocess.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

enum class Step { beforeWrite, afterWrite, duringInvoke, afterTaken, afterAnswer };
// Wire kills alternate with write kills, so every second client sends.
constexpr Step steps[] = {Step::beforeWrite, Step::duringInvoke, Step::afterWrite, Step::afterTaken,
                          Step::afterAnswer};
constexpr int lanes = 4;
constexpr int killsPerLane = 50;

bool onTheWire(Step step) { return step != Step::beforeWrite && step != Step::afterWrite; }

struct Taken {
  QString id;
  QString to;
  QString body;
  qint64 at = 0;
};

// One client's files, peer and round of kills.
struct Lane {
  QString peer;
  QString root;
  QStringList pressed;    // every text whose send was pressed, in order
  QStringList unwritten;  // pressed, but the client died before writing it
  int killed = 0;
  int rounds = 0;
  int next = 0;
  QProcess* child = nullptr;
  bool killedHere = false;
  std::optional<Step> wireStep;
  int killAtSend = -1;  // the client's invocation that meets the kill
  int sends = 0;
  std::optional<RawDb> lock;
  QString failure;
  bool finished = false;

  QString database() const { return QDir(QDir(root).filePath("databases")).filePath("chat_cache.db"); }
  void kill() {
    if (!child || child->state() == QProcess::NotRunning) return;
    killedHere = true;
    child->kill();
  }
  int rowsIn(const char* state) const {
    if (!QFile::exists(database())) return 0;
    RawDb db(database());
    db.exec("PRAGMA busy_timeout = 2000");
    return db.value(QStringLiteral("SELECT COUNT(*) FROM outbox WHERE state = '%1'").arg(state)).toInt();
  }
};

class OutboxKillTable : public TestWorld {
protected:
  // Ten minutes ahead (`sign` 1) or behind the machine's clock.
  QProcessEnvironment clientEnvironment(const Lane& lane, int sign) const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HALVIX_KILL_ROOT", lane.root);
    environment.insert("HALVIX_KILL_PEER", lane.peer);
    environment.insert("HALVIX_KILL_API", backend.baseUrl().toString());
    environment.insert("HALVIX_KILL_CA", TestCa::instance().caCertPath());
    environment.insert("HALVIX_KILL_SKEW_MS", QString::number(sign * 600000));
    return environment;
  }

  QJsonObject copyOf(const Taken& t) const {
    return {{"id", t.id},
            {"from", "me"},
            {"to", t.to},
            {"body", t.body},
            {"timestamp", QDateTime::fromMSecsSinceEpoch(t.at, Qt::UTC).toString(Qt::ISODateWithMs)}};
  }

  Lane* laneOf(const QString& peer) {
    for (const auto& lane : m_lanes)
      if (lane->peer == peer) return lane.get();
    return nullptr;
  }

  void serve() {
    hub.onInvoke("GetMessagesSince", [this](const QJsonArray& args) {
      const QDateTime since = QDateTime::fromString(args[1].toString(), Qt::ISODateWithMs);
      QJsonArray after;
      for (const Taken& t : std::as_const(taken))
        if (t.to == args[0].toString() && (!since.isValid() || t.at > since.toMSecsSinceEpoch())) after.append(copyOf(t));
      return HubAnswer::ok(after);
    });
    hub.onInvoke("SendMessage", [this](const QJsonArray& args) {
      Lane* lane = laneOf(args[0].toString());
      if (!lane) return HubAnswer::fail("no such peer");
      const int connection = hub.invocations().last().connection;
      const std::optional<Step> step = lane->wireStep;
      const bool target = step && ++lane->sends == lane->killAtSend;
      if (target && *step == Step::duringInvoke) {
        lane->kill();
        return HubAnswer::none();
      }
      // The server's clock only moves on, a millisecond a text at least.
      serverNow = std::max(serverNow + 1, QDateTime::currentMSecsSinceEpoch());
      taken.append({QStringLiteral("m%1").arg(taken.size() + 1), lane->peer, args[1].toString(), serverNow});
      // Some echoes never come (a connection that went): the client then
      // knows only the answer.
      const bool echo = target && *step == Step::afterTaken ? taken.size() % 2 == 0 : taken.size() % 3 != 0;
      if (echo) hub.sendEventTo(connection, "DirectMessageSent", QJsonArray{copyOf(taken.last())});
      if (target && *step == Step::afterTaken) {
        lane->kill();
        return HubAnswer::none();
      }
      if (target && *step == Step::afterAnswer) {
        // The answer goes; the client's record of it waits on the file and
        // the kill comes first.
        lane->lock.emplace(lane->database());
        lane->lock->exec("PRAGMA busy_timeout = 2000");
        lane->lock->exec("BEGIN IMMEDIATE");
        QTimer::singleShot(30, lane->child, [lane] { lane->kill(); });
      }
      return HubAnswer::ok();
    });
  }

  // Starts the client on `texts` and waits for its end, noting what it wrote.
  QCoro::Task<> runClient(Lane* lane, QStringList texts, std::optional<Step> step, int writeTarget, int sign) {
    QProcess process;
    QProcessEnvironment environment = clientEnvironment(*lane, sign);
    if (step && !onTheWire(*step))
      environment.insert("HALVIX_KILL_PAUSE", QStringLiteral("%1 %2")
                                                  .arg(*step == Step::afterWrite ? "written" : "writing")
                                                  .arg(writeTarget));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    lane->child = &process;
    lane->killedHere = false;
    lane->wireStep = step && onTheWire(*step) ? step : std::nullopt;
    lane->sends = 0;
    bool done = false;
    QByteArray output;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [&] {
      output += process.readAllStandardOutput();
      while (output.contains('\n')) {
        const qsizetype end = output.indexOf('\n');
        const QStringList words = QString::fromUtf8(output.left(end)).split(u' ');
        output.remove(0, end + 1);
        if (words.value(0) == "done") done = true;
        if (words.value(0) != "writing" && words.value(0) != "written") continue;
        const int n = words.value(1).toInt();
        const bool written = words.value(0) == "written";
        if (written) lane->pressed << texts.at(n);
        if (step && !onTheWire(*step) && n == writeTarget && (*step == Step::afterWrite) == written) {
          // Pressed but never written (this one, or those after it): the
          // user sends them again later.
          lane->unwritten = texts.mid(written ? n + 1 : n);
          lane->kill();
        }
      }
    });
    process.start(QStringLiteral(HALVIX_OUTBOX_KILL_CLIENT), texts);
    const bool ended = co_await qCoro(process).waitForFinished(std::chrono::milliseconds(60000));
    lane->child = nullptr;
    if (lane->lock) {
      lane->lock->exec("ROLLBACK");
      lane->lock.reset();
    }
    if (!ended) {
      lane->failure = QStringLiteral("a client did not end");
      process.kill();
      (void)process.waitForFinished(5000);
    } else if (!lane->killedHere && !(done && process.exitCode() == 0)) {
      lane->failure = QStringLiteral("a client ended with %1").arg(process.exitCode());
    }
  }

  QCoro::Task<> runLane(Lane* lane) {
    while (lane->killed < killsPerLane && lane->failure.isEmpty()) {
      if (lane->rounds > 3 * killsPerLane) {
        lane->failure = QStringLiteral("the kills stopped landing");
        break;
      }
      const Step step = steps[lane->rounds % 5];
      QStringList texts = std::exchange(lane->unwritten, {});
      // Two texts a round; every third round the same short text twice.
      if (lane->rounds % 3 == 1)
        texts << "ok" << "ok";
      else
        for (int i = 0; i < 2; ++i) texts << QStringLiteral("text %1").arg(lane->next++);
      const int writeTarget = int(texts.size()) - 1 - lane->rounds % 2;
      // The last text of the round: everything waiting before it goes first.
      lane->killAtSend = lane->rowsIn("pending") + int(texts.size());
      co_await runClient(lane, texts, step, writeTarget, lane->killed < killsPerLane / 2 ? 1 : -1);
      if (lane->killedHere) ++lane->killed;
      ++lane->rounds;
    }
    // A last start with nothing to write sends whatever is still waiting.
    if (lane->failure.isEmpty()) {
      const QStringList rest = std::exchange(lane->unwritten, {});
      co_await runClient(lane, rest, std::nullopt, -1, 1);
    }
    lane->finished = true;
  }

  FakeHub hub{backend, QStringLiteral("/ConnectionsChatHub")};
  // In memory where the machine has it: a kill loses nothing the page cache
  // holds, so what is tested stays the same, and a commit costs no disk.
  QTemporaryDir memory{QStringLiteral("/dev/shm/halvix-kill-XXXXXX")};
  std::vector<std::unique_ptr<Lane>> m_lanes;
  QList<Taken> taken;  // the server's copy, in its order
  qint64 serverNow = QDateTime::currentMSecsSinceEpoch();
};

}  // namespace

TEST_F(OutboxKillTable, TwoHundredKillsAtEveryStepLoseAndDoubleNothing) {
  const QString base = memory.isValid() ? memory.path() : dir.path();
  for (int i = 0; i < lanes; ++i) {
    auto lane = std::make_unique<Lane>();
    lane->peer = QStringLiteral("peer%1").arg(i);
    lane->root = QDir(base).filePath(QStringLiteral("client%1").arg(i));
    m_lanes.push_back(std::move(lane));
  }
  serve();
  QElapsedTimer wall;
  wall.start();
  std::vector<Started<bool>> running;
  for (const auto& lane : m_lanes) running.push_back(startVoid(runLane(lane.get())));
  const auto finished = [&] {
    for (const auto& lane : m_lanes)
      if (!lane->finished) return false;
    return true;
  };
  if (!finished()) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
      if (finished()) loop.quit();
    });
    check.start(20);
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    loop.exec();
  }
  ASSERT_TRUE(finished());
  const qint64 elapsed = wall.elapsed();

  int kills = 0;
  int rounds = 0;
  for (const auto& each : m_lanes) {
    const Lane& lane = *each;
    SCOPED_TRACE(lane.peer.toStdString());
    EXPECT_TRUE(lane.failure.isEmpty()) << lane.failure.toStdString();
    QStringList arrived;
    for (const Taken& t : std::as_const(taken))
      if (t.to == lane.peer) arrived << t.body;
    EXPECT_EQ(arrived, lane.pressed) << "every pressed text once, in order";
    EXPECT_EQ(lane.rowsIn("pending") + lane.rowsIn("sending") + lane.rowsIn("failed"), 0);
    kills += lane.killed;
    rounds += lane.rounds;
  }
  EXPECT_EQ(kills, lanes * killsPerLane);
  std::printf("[ kill table ] %d kills in %d rounds over %d clients side by side: %lld ms\n", kills, rounds, lanes,
              elapsed);
}
