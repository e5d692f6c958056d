// Copies of the LAN stack in network namespaces on one private bridge: they
// find each other, carry call signals and texts, refuse what a copy must
// refuse, and forget a copy that went silent. Each copy is a lan_peer_node
// process; these tests run on the real clock.

#include "lan_world.h"

#include "support/lan_bridge.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTest>

#include <functional>
#include <memory>

namespace {

inline const QString lanOtherKey = QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=");

class PeerNode {
public:
  PeerNode(const LanBridge& bridge, int node, const QStringList& args) {
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("lan_peer_node"));
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] { read(); });
    m_process.start(QStringLiteral("ip"), bridge.execIn(node, program, args));
  }
  ~PeerNode() { kill(); }

  void kill() {
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.kill();
    m_process.waitForFinished(5000);
  }
  QString errors() { return QString::fromUtf8(m_process.readAllStandardError()); }

  // The first event (from `from` on) that `match` accepts, waiting up to `ms`.
  std::optional<QJsonObject> waitFor(const std::function<bool(const QJsonObject&)>& match, int ms,
                                     qsizetype from = 0) {
    std::optional<QJsonObject> found;
    (void)QTest::qWaitFor(
        [&] {
          for (qsizetype i = from; i < m_events.size(); ++i)
            if (match(m_events[i])) {
              found = m_events[i];
              return true;
            }
          return false;
        },
        ms);
    return found;
  }
  std::optional<QJsonObject> event(const QString& name, int ms, qsizetype from = 0) {
    return waitFor([&](const QJsonObject& e) { return e.value("event") == name; }, ms, from);
  }
  // Waits until the peer list names exactly `uids`; its last state otherwise.
  bool seesExactly(QStringList uids, int ms) {
    uids.sort();
    return waitFor([&](const QJsonObject& e) { return e.value("event") == "peers" && peerUids(e) == uids; }, ms,
                   lastPeersIndex())
        .has_value();
  }
  static QStringList peerUids(const QJsonObject& e) {
    QStringList out;
    for (const QJsonValue& p : e.value("peers").toArray()) out << p.toObject().value("uid").toString();
    out.sort();
    return out;
  }
  // Sends a command without waiting; its id.
  int send(QJsonObject cmd) {
    const int id = ++m_nextId;
    cmd.insert("id", id);
    m_process.write(QJsonDocument(cmd).toJson(QJsonDocument::Compact) + '\n');
    return id;
  }
  QJsonObject resultFor(int id, int ms = 10000) {
    const auto result =
        waitFor([&](const QJsonObject& e) { return e.value("event") == "result" && e.value("id") == id; }, ms);
    return result.value_or(QJsonObject{{"ok", false}, {"error", "no result in time"}});
  }
  QJsonObject command(QJsonObject cmd, int ms = 10000) { return resultFor(send(std::move(cmd)), ms); }
  qsizetype eventCount() const { return m_events.size(); }
  int count(const std::function<bool(const QJsonObject&)>& match) const {
    return static_cast<int>(std::count_if(m_events.begin(), m_events.end(), match));
  }

private:
  qsizetype lastPeersIndex() const {
    for (qsizetype i = m_events.size() - 1; i >= 0; --i)
      if (m_events[i].value("event") == "peers") return i;
    return 0;
  }
  void read() {
    m_buffer += m_process.readAllStandardOutput();
    for (qsizetype end = m_buffer.indexOf('\n'); end >= 0; end = m_buffer.indexOf('\n')) {
      m_events.append(QJsonDocument::fromJson(m_buffer.left(end)).object());
      m_buffer.remove(0, end + 1);
    }
  }

  QProcess m_process;
  QByteArray m_buffer;
  QList<QJsonObject> m_events;
  int m_nextId = 0;
};

QStringList nodeArgs(const QString& user, const QString& key = lanTestKey) {
  return {"--user", user, "--name", user.toUpper(), "--key-id", lanTestKeyId, "--key", key};
}

}  // namespace

class LanPeersNamespaceTest : public ::testing::Test {
protected:
  std::unique_ptr<PeerNode> start(const LanBridge& bridge, int node, const QStringList& args) {
    auto peer = std::make_unique<PeerNode>(bridge, node, args);
    EXPECT_TRUE(peer->event("ready", 10000)) << peer->errors().toStdString();
    return peer;
  }
  static constexpr int beaconPeriods = 4 * 2000;
};

TEST_F(LanPeersNamespaceTest, CopiesFindEachOtherAndCarryAnOfferAndItsAnswer) {
  LanBridge lan(4);
  ASSERT_TRUE(lan.ok()) << lan.error().toStdString();
  auto a = start(lan, 0, nodeArgs("u1"));
  auto b = start(lan, 1, nodeArgs("u2"));
  auto c = start(lan, 2, nodeArgs("u3"));
  auto forged = start(lan, 3, nodeArgs("u4", lanOtherKey));  // signs with a key the others do not hold

  // Neither the own beacon nor the forged one makes a peer.
  EXPECT_TRUE(a->seesExactly({"u2", "u3"}, beaconPeriods));
  EXPECT_TRUE(b->seesExactly({"u1", "u3"}, beaconPeriods));
  auto namesAPeer = [](const QJsonObject& e) {
    return e.value("event") == "peers" && !e.value("peers").toArray().isEmpty();
  };
  EXPECT_EQ(forged->count(namesAPeer), 0);
  EXPECT_EQ(a->count([](const QJsonObject& e) { return PeerNode::peerUids(e).contains("u4"); }), 0);

  const QJsonObject offer{{"sdp", "v=0 offer"}, {"callId", "call-1"}};
  EXPECT_EQ(a->command({{"cmd", "offer"}, {"to", "u2"}, {"payload", offer}}).value("ok"), true);
  const auto got = b->event("signal", 5000);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->value("kind"), "offer");
  EXPECT_EQ(got->value("from"), "u1");
  EXPECT_EQ(got->value("payload").toObject(), offer);

  EXPECT_EQ(b->command({{"cmd", "answer"}, {"to", "u1"}, {"payload", QJsonObject{{"sdp", "v=0 answer"}}}})
                .value("ok"),
            true);
  const auto answer = a->event("signal", 5000);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->value("kind"), "answer");
  EXPECT_EQ(answer->value("from"), "u2");

  // Signed with the shared key, but speaking for someone else than the sender.
  const qsizetype before = b->eventCount();
  for (const char* from : {"u3", "u2"}) {
    SCOPED_TRACE(from);
    const QString body = QStringLiteral(R"({"from":"%1","type":"offer","payload":{}})").arg(from);
    const QJsonObject result = a->command({{"cmd", "post"}, {"to", "u2"}, {"path", "/call/offer"}, {"body", body}});
    EXPECT_EQ(result.value("status"), 403) << QJsonDocument(result).toJson().toStdString();
  }
  EXPECT_EQ(a->command({{"cmd", "offer"}, {"to", "u4"}, {"payload", offer}}).value("ok"), false);
  QTest::qWait(300);
  EXPECT_FALSE(b->event("signal", 0, before));
}

TEST_F(LanPeersNamespaceTest, ATextIsDeliveredOnceStoredOnBothSidesAndSurvivesARefusal) {
  LanBridge lan(2);
  ASSERT_TRUE(lan.ok()) << lan.error().toStdString();
  auto a = start(lan, 0, nodeArgs("u1"));
  auto refusing = start(lan, 1, nodeArgs("u2") + QStringList{"--refuse", "500"});
  ASSERT_TRUE(a->seesExactly({"u2"}, beaconPeriods));

  const QJsonObject text{{"cmd", "text"}, {"to", "u2"}, {"clientMsgId", "m-1"}, {"text", "hello over the LAN"}};
  const QJsonObject refused = a->command(text);
  EXPECT_EQ(refused.value("ok"), false);
  EXPECT_TRUE(refused.value("error").toString().contains("500")) << refused.value("error").toString().toStdString();
  QJsonArray rows = a->command({{"cmd", "rows"}, {"with", "u2"}}).value("rows").toArray();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].toObject().value("isDelivered"), false);

  // The real copy of u2 takes over the address; u1 hears its new port.
  const int refusingPort = refusing->event("ready", 0)->value("port").toInt();
  refusing->kill();
  auto b = start(lan, 1, nodeArgs("u2"));
  ASSERT_TRUE(b->seesExactly({"u1"}, beaconPeriods));
  ASSERT_TRUE(a->waitFor(
      [&](const QJsonObject& e) {
        const QJsonArray peers = e.value("peers").toArray();
        return e.value("event") == "peers" && peers.size() == 1 &&
               peers[0].toObject().value("port").toInt() != refusingPort;
      },
      beaconPeriods));

  for (int copy = 0; copy < 2; ++copy) {  // a second copy of the same text
    const QJsonObject sent = a->command(text);
    EXPECT_EQ(sent.value("ok"), true) << QJsonDocument(sent).toJson().toStdString();
  }
  ASSERT_TRUE(b->event("text", 5000));
  QTest::qWait(500);
  EXPECT_EQ(b->count([](const QJsonObject& e) { return e.value("event") == "text"; }), 1);

  rows = a->command({{"cmd", "rows"}, {"with", "u2"}}).value("rows").toArray();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].toObject().value("isDelivered"), true);
  rows = b->command({{"cmd", "rows"}, {"with", "u1"}}).value("rows").toArray();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].toObject().value("localId"), "lan:u1:m-1");  // the sender's id, under the sender
  EXPECT_EQ(rows[0].toObject().value("from"), "u1");
  EXPECT_EQ(rows[0].toObject().value("body"), "hello over the LAN");
}

// A text that names the id of a row of another conversation lands in its
// sender's conversation; one whose id is taken there is refused, and its
// sender keeps it undelivered.
TEST_F(LanPeersNamespaceTest, ATextCannotTakeOverARowOfAnotherConversation) {
  LanBridge lan(2);
  ASSERT_TRUE(lan.ok()) << lan.error().toStdString();
  auto a = start(lan, 0, nodeArgs("u1"));
  auto b = start(lan, 1, nodeArgs("u2"));
  ASSERT_TRUE(a->seesExactly({"u2"}, beaconPeriods));
  ASSERT_TRUE(b->seesExactly({"u1"}, beaconPeriods));
  ASSERT_EQ(b->command({{"cmd", "seed"}, {"with", "u3"}, {"messageId", "srv-1"}, {"body", "pinned"}}).value("ok"), true);
  ASSERT_EQ(b->command({{"cmd", "seed"}, {"with", "u3"}, {"messageId", "lan:u1:taken"}, {"body", "squatted"}})
                .value("ok"),
            true);

  const QJsonObject over = a->command({{"cmd", "text"}, {"to", "u2"}, {"clientMsgId", "srv-1"}, {"text", "mine now"}});
  EXPECT_EQ(over.value("ok"), true) << QJsonDocument(over).toJson().toStdString();
  const QJsonObject taken = a->command({{"cmd", "text"}, {"to", "u2"}, {"clientMsgId", "taken"}, {"text", "and this"}});
  EXPECT_EQ(taken.value("ok"), false);
  EXPECT_TRUE(taken.value("error").toString().contains("500")) << taken.value("error").toString().toStdString();

  const QJsonArray other = b->command({{"cmd", "rows"}, {"with", "u3"}}).value("rows").toArray();
  ASSERT_EQ(other.size(), 2);
  QStringList bodies;
  for (const QJsonValue& r : other) {
    bodies << r.toObject().value("body").toString();
    EXPECT_EQ(r.toObject().value("from"), "u3");
    EXPECT_EQ(r.toObject().value("isPinned"), true);
  }
  bodies.sort();
  EXPECT_EQ(bodies, (QStringList{"pinned", "squatted"}));
  const QJsonArray own = b->command({{"cmd", "rows"}, {"with", "u1"}}).value("rows").toArray();
  ASSERT_EQ(own.size(), 1);
  EXPECT_EQ(own[0].toObject().value("localId"), "lan:u1:srv-1");
  EXPECT_EQ(own[0].toObject().value("isPinned"), false);
  for (const QJsonValue& r : a->command({{"cmd", "rows"}, {"with", "u2"}}).value("rows").toArray())
    EXPECT_EQ(r.toObject().value("isDelivered"), r.toObject().value("localId") == "srv-1");
}

// A copy that holds more connections open than the server has room for,
// each sending a request line and then nothing: the others still get in.
TEST_F(LanPeersNamespaceTest, IdleConnectionsDoNotLockOutASignedPeer) {
  LanBridge lan(3);
  ASSERT_TRUE(lan.ok()) << lan.error().toStdString();
  auto a = start(lan, 0, nodeArgs("u1"));
  auto b = start(lan, 1, nodeArgs("u2"));
  auto idler = start(lan, 2, nodeArgs("u3"));
  ASSERT_TRUE(a->seesExactly({"u2", "u3"}, beaconPeriods));
  ASSERT_TRUE(idler->seesExactly({"u1", "u2"}, beaconPeriods));

  const QJsonObject held = idler->command({{"cmd", "idle"}, {"to", "u2"}, {"count", 40}});
  ASSERT_EQ(held.value("ok"), true) << QJsonDocument(held).toJson().toStdString();
  EXPECT_LE(held.value("open").toInt(), 4);
  const qsizetype before = b->eventCount();
  const QJsonObject offer = a->command({{"cmd", "offer"}, {"to", "u2"}, {"payload", QJsonObject{{"sdp", "through"}}}});
  EXPECT_EQ(offer.value("ok"), true) << QJsonDocument(offer).toJson().toStdString();
  const auto got = b->event("signal", 3000, before);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->value("from"), "u1");
}

TEST_F(LanPeersNamespaceTest, CutsOffOversizedAndEndlessBodiesWithoutStalling) {
  LanBridge lan(2);
  ASSERT_TRUE(lan.ok()) << lan.error().toStdString();
  auto a = start(lan, 0, nodeArgs("u1"));
  auto b = start(lan, 1, nodeArgs("u2"));
  ASSERT_TRUE(a->seesExactly({"u2"}, beaconPeriods));
  ASSERT_TRUE(b->seesExactly({"u1"}, beaconPeriods));

  const QJsonObject oversized = a->command({{"cmd", "flood"}, {"to", "u2"}, {"mode", "oversized"}});
  EXPECT_EQ(oversized.value("cut"), true);
  EXPECT_EQ(oversized.value("answer"), "HTTP/1.1 500");
  EXPECT_LT(oversized.value("ms").toInt(), 2000);

  // While one connection trickles a body that never ends, the server still answers.
  const int flood = a->send({{"cmd", "flood"}, {"to", "u2"}, {"mode", "endless"}});
  QTest::qWait(500);
  const QJsonObject beside = a->command({{"cmd", "offer"}, {"to", "u2"}, {"payload", QJsonObject{{"sdp", "beside"}}}});
  EXPECT_EQ(beside.value("ok"), true) << QJsonDocument(beside).toJson().toStdString();
  const QJsonObject endless = a->resultFor(flood, 25000);
  EXPECT_EQ(endless.value("cut"), true);
  EXPECT_GE(endless.value("ms").toInt(), 4000);
  EXPECT_LT(endless.value("ms").toInt(), 9000);
  EXPECT_EQ(a->command({{"cmd", "offer"}, {"to", "u2"}, {"payload", QJsonObject{{"sdp", "after"}}}}).value("ok"),
            true);
}

TEST_F(LanPeersNamespaceTest, ACopyThatStopsBeaconingLeavesTheTable) {
  LanBridge lan(2);
  ASSERT_TRUE(lan.ok()) << lan.error().toStdString();
  auto a = start(lan, 0, nodeArgs("u1"));
  auto b = start(lan, 1, nodeArgs("u2"));
  ASSERT_TRUE(a->seesExactly({"u2"}, beaconPeriods));
  QElapsedTimer silent;
  b->kill();
  silent.start();
  ASSERT_TRUE(a->seesExactly({}, 20000));
  // More than 8 s after its last beacon (at most 2 s before it went), at the
  // latest at the second prune after that.
  EXPECT_GE(silent.elapsed(), 6000);
  EXPECT_LE(silent.elapsed(), 18500);
}
