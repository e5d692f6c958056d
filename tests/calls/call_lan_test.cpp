// Calls over the LAN of local-only mode between copies of the app in
// processes of their own, each holding the account's LAN credential as
// lan_peer_node does: on a private LAN of network namespaces without the
// backend, and on the loopback of a network of the test's own with the call
// hub up beside the LAN.

#include "calls_fixture.h"

#include "call_node.h"
#include "support/fake_call_hub.h"
#include "support/lan_bridge.h"
#include "support/lan_namespace.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <unistd.h>

namespace {

const QString lanKey = QStringLiteral("yMnKy8zNzs/Q0dLT1NXW19jZ2tvc3d7f4OHi4+Tl5uc=");
const QString lanKeyId = QStringLiteral("kid-1");

QStringList lanArgs(const QString& user, const QStringList& addresses = {}) {
  QStringList args{QStringLiteral("--lan"), QStringLiteral("--name"), user.toUpper(), QStringLiteral("--key-id"),
                   lanKeyId,                QStringLiteral("--key"),  lanKey};
  for (const QString& a : addresses) args << QStringLiteral("--address") << a;
  return args;
}

class CallLanTest : public CallsFixture {
protected:
  static bool sees(const CallNode& node, const QString& uid, int ms = 20000) {
    return QTest::qWaitFor([&] { return node.lanPeers().contains(uid); }, ms);
  }
  // Starts a node inside the bridge's namespace `node`.
  static CallNode::Launch inNamespace(LanBridge& lan, int node) {
    return [&lan, node](const QString& program, const QStringList& args) {
      return QStringList{QStringLiteral("ip")} + lan.execIn(node, program, args);
    };
  }
  static bool connected(const CallNode& node) { return node.statuses().contains("Connected") && node.phase() == "inCall"; }
  FakeCallHub calls{backend};
};

TEST_F(CallLanTest, WithoutTheBackendACallGoesOverTheLanAndEndsWhenThePeerLeavesIt) {
  if (geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
  LanBridge lan(3);
  ASSERT_TRUE(lan.ok()) << lan.error().toStdString();
  CallNode a("u1", FakeCallHub::jwtFor("u1"), "tone-440", "red", lanArgs("u1", {lan.address(0).toString()}), inNamespace(lan, 0));
  CallNode b("u2", FakeCallHub::jwtFor("u2"), "tone-880", "blue", lanArgs("u2", {lan.address(1).toString()}), inNamespace(lan, 1));
  ASSERT_TRUE(sees(a, "u2") && sees(b, "u1")) << a.process().standardError().right(2000).constData();
  EXPECT_FALSE(a.call().value("hub").toBool());

  a.send({{"cmd", "call"}, {"to", "u2"}, {"video", true}});
  ASSERT_TRUE(b.waitPhase("ringing"));
  // No backend to read the caller's profile from: the offer names nobody.
  EXPECT_EQ(b.status(), "Incoming video call from Halvix Caller");
  b.send({{"cmd", "accept"}, {"video", true}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return connected(a) && connected(b); }, 20000))
      << a.statuses().join(" | ").toStdString() << " / " << b.statuses().join(" | ").toStdString();
  // Every signal came over the LAN's own paths.
  QSet<QString> kinds;
  for (const QJsonObject& e : b.process().events("signal")) kinds << e.value("kind").toString();
  for (const QJsonObject& e : a.process().events("signal")) kinds << e.value("kind").toString();
  EXPECT_TRUE(kinds.contains("offer") && kinds.contains("answer") && kinds.contains("ice")) << kinds.values().join(',').toStdString();
  // Host candidates at the nodes' own addresses only.
  for (const auto& [node, address] : {std::pair{&a, lan.address(0)}, std::pair{&b, lan.address(1)}}) {
    ASSERT_FALSE(node->candidates().isEmpty());
    for (const QString& c : node->candidates())
      EXPECT_TRUE(c.contains(" " + address.toString() + " ") && c.contains(" typ host")) << c.toStdString();
  }
  QTest::qWait(1500);
  EXPECT_GE(b.listen().audioPackets, 40.0);
  EXPECT_GE(a.listen().audioPackets, 40.0);

  // Gone without a word: once it has left A's table, A's next restart
  // finds it unreachable and, with no hub, the call ends.
  b.killHard();
  ASSERT_TRUE(a.waitStatus("Reconnecting…", 8000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !a.lanPeers().contains("u2"); }, 20000));
  ASSERT_TRUE(a.waitPhase("idle", 40000)) << a.statuses().join(" | ").toStdString();
  EXPECT_EQ(a.status(), "Peer left the network");
}

TEST_F(CallLanTest, AnOfferSpeakingForSomeoneElseIsRefusedAndRingsNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
  LanBridge lan(2);
  ASSERT_TRUE(lan.ok()) << lan.error().toStdString();
  CallNode b("u2", FakeCallHub::jwtFor("u2"), "tone-880", "blue", lanArgs("u2", {lan.address(1).toString()}), inNamespace(lan, 1));
  // u3 holds the same credential and signs properly, but says it is u1.
  QProcess forger;
  QByteArray forgerOut;
  QObject::connect(&forger, &QProcess::readyReadStandardOutput, &forger, [&] { forgerOut += forger.readAllStandardOutput(); });
  const QString lanNode = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("lan_peer_node"));
  forger.start(QStringLiteral("ip"), lan.execIn(0, lanNode, {"--user", "u3", "--name", "U3", "--key-id", lanKeyId, "--key", lanKey}));
  ASSERT_TRUE(sees(b, "u3"));
  const QByteArray body = R"({"from":"u1","type":"offer","payload":{"sdp":"v=0\r\n","type":"offer","callId":"c-forged"}})";
  // The forger may not have found u2 on the LAN yet: it asks again until it has.
  for (int id = 1; id <= 20; ++id) {
    forgerOut.clear();
    const QJsonObject post{{"cmd", "post"}, {"id", id}, {"to", "u2"}, {"path", "/call/offer"}, {"body", QString::fromUtf8(body)}};
    forger.write(QJsonDocument(post).toJson(QJsonDocument::Compact) + '\n');
    ASSERT_TRUE(QTest::qWaitFor([&] { return forgerOut.contains(R"("event":"result")"); }, 10000));
    if (!forgerOut.contains("LanPeerUnreachable")) break;
    QTest::qWait(500);
  }
  EXPECT_TRUE(forgerOut.contains(R"("status":403)")) << forgerOut.constData();
  QTest::qWait(500);
  EXPECT_EQ(b.phase(), "idle");
  EXPECT_TRUE(b.process().events("signal").isEmpty());
  forger.kill();
  forger.waitForFinished(3000);
}

// A network of the test's own: the copies find each other on the loopback
// (multicast routed through it) while the call hub stays up.
class CallPrivateNetTest : public CallLanTest {
protected:
  QJsonObject extraSettings() const override { return {{"iceLocalAddresses", "127.0.0.1"}}; }
  void SetUp() override {
    if (qEnvironmentVariable("HALVIX_PRIVATE_NET") != QLatin1String("1"))
      GTEST_SKIP() << "needs a network of its own (root, with_private_net.sh)";
    CallLanTest::SetUp();
    calls.serveIceConfig(QJsonObject{{"iceServers", QJsonArray{}}});
    QString failure;
    ASSERT_TRUE(LanIp::run({"link", "set", "lo", "multicast", "on"}, &failure)) << failure.toStdString();
    (void)LanIp::run({"route", "add", "239.0.0.0/8", "dev", "lo", "src", "127.0.0.1"});
  }
};

TEST_F(CallPrivateNetTest, APeerThatLeavesTheLanMovesTheCallToTheHubAtTheNextRestart) {
  CallNode a("u1", FakeCallHub::jwtFor("u1"), "tone-440", "red", lanArgs("u1"));
  CallNode b("u2", FakeCallHub::jwtFor("u2"), "tone-880", "blue", lanArgs("u2"));
  ASSERT_TRUE(sees(a, "u2") && sees(b, "u1")) << a.process().standardError().right(2000).constData();
  ASSERT_TRUE(QTest::qWaitFor([&] { return a.call().value("hub").toBool() && b.call().value("hub").toBool(); }, 15000));
  a.send({{"cmd", "call"}, {"to", "u2"}, {"video", false}});
  ASSERT_TRUE(b.waitPhase("ringing"));
  b.send({{"cmd", "accept"}, {"video", false}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return connected(a) && connected(b); }, 20000))
      << a.statuses().join(" | ").toStdString() << " / " << b.statuses().join(" | ").toStdString();
  EXPECT_FALSE(b.process().events("signal").isEmpty()) << "the call went over the LAN";
  int hubOffers = 0;
  for (const HubInvocation& i : calls.hub().invocations()) hubOffers += i.target == u"SendOffer";
  EXPECT_EQ(hubOffers, 0);

  // B leaves local-only mode, and so A's table; the call goes on.
  b.send({{"cmd", "lan"}, {"on", false}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !a.lanPeers().contains("u2"); }, 25000));
  EXPECT_EQ(a.phase(), "inCall");
  // The hub drops and comes back: A's restart cannot reach B over the LAN,
  // so the call moves to the hub.
  calls.hub().closeAll(QStringLiteral("maintenance"), true);
  ASSERT_TRUE(a.waitStatus("Reconnecting…", 15000)) << a.statuses().join(" | ").toStdString();
  ASSERT_TRUE(a.waitCall([](const QJsonObject& c) { return !c.value("lan").toBool(); }));
  // The fresh path is negotiated over the hub (whichever side's offer it is).
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (const HubInvocation& i : calls.hub().invocations())
      if ((i.target == u"SendOffer" || i.target == u"SendAnswer") && calls.userOf(i.connection) == u"u1") return true;
    return false;
  }, 15000)) << a.statuses().join(" | ").toStdString() << " / " << b.statuses().join(" | ").toStdString() << "\n"
             << [&] {
                  QStringList o;
                  for (const HubInvocation& i : calls.hub().invocations()) o << i.target + " " + calls.userOf(i.connection);
                  return o.join(", ").toStdString();
                }()
             << a.process().standardError().right(3000).constData();
  ASSERT_TRUE(QTest::qWaitFor([&] { return a.lastStats().value("transports").toInt() == 1; }, 15000));
  QTest::qWait(1500);
  EXPECT_GE(b.listen().audioPackets, 40.0);
  EXPECT_GE(a.listen().audioPackets, 40.0);
  EXPECT_EQ(a.phase(), "inCall");
}

TEST_F(CallPrivateNetTest, AGroupCallSignalsOverTheHubWhileEveryoneIsAlsoOnTheLan) {
  CallNode a("u1", FakeCallHub::jwtFor("u1"), "tone-440", "red", lanArgs("u1"));
  CallNode b("u2", FakeCallHub::jwtFor("u2"), "tone-880", "blue", lanArgs("u2"));
  CallNode c("u3", FakeCallHub::jwtFor("u3"), "tone-660", "green", lanArgs("u3"));
  const std::vector<CallNode*> nodes{&a, &b, &c};
  ASSERT_TRUE(sees(a, "u2") && sees(a, "u3") && sees(b, "u3")) << a.process().standardError().right(2000).constData();
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (CallNode* n : nodes)
      if (!n->call().value("hub").toBool() || !n->call().value("lan").toBool()) return false;
    return true;
  }, 15000));

  a.send({{"cmd", "group"}, {"to", QJsonArray{"u2", "u3"}}, {"video", false}});
  for (CallNode* n : {&b, &c}) {
    ASSERT_TRUE(n->waitPhase("ringing"));
    n->send({{"cmd", "groupAccept"}, {"video", false}});
  }
  const auto connectedTo = [](const CallNode& n) {
    const auto events = n.process().events("group");
    return events.isEmpty() ? 0 : int(events.last().value("connected").toArray().size());
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return connectedTo(a) == 2 && connectedTo(b) == 2 && connectedTo(c) == 2; }, 45000))
      << a.statuses().join(" | ").toStdString() << " / " << b.statuses().join(" | ").toStdString() << " / "
      << c.statuses().join(" | ").toStdString();

  // Nothing of the room went over the LAN, though every pair could reach
  // each other there; the hub carried each edge's negotiation.
  for (CallNode* n : nodes) EXPECT_TRUE(n->process().events("signal").isEmpty()) << n->statuses().join(" | ").toStdString();
  QMap<QString, QSet<QString>> sentBy;
  for (const HubInvocation& i : calls.hub().invocations()) {
    const QJsonObject payload = i.arguments.size() > 1 ? i.arguments.at(1).toObject() : QJsonObject();
    if (i.target.startsWith(u"Send") && !payload.value("roomId").toString().isEmpty())
      sentBy[i.target] << calls.userOf(i.connection);
  }
  // One offer and one answer per edge, whichever end offers; candidates from everyone.
  QSet<QString> negotiating = sentBy.value("SendOffer") + sentBy.value("SendAnswer");
  EXPECT_EQ(negotiating, (QSet<QString>{"u1", "u2", "u3"}));
  EXPECT_FALSE(sentBy.value("SendOffer").isEmpty());
  EXPECT_FALSE(sentBy.value("SendAnswer").isEmpty());
  EXPECT_EQ(sentBy.value("SendIceCandidate"), (QSet<QString>{"u1", "u2", "u3"}));
}

}  // namespace
