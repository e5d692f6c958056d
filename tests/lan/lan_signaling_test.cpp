// The signalling server's answers, its limits, and the call manager's LAN
// session, on the loopback.

#include "lan_peer_world.h"

#include "core/app_root/account_session.h"
#include "features/calls/services/call_manager.h"
#include "core/services/lan/lan_call_signaling.h"
#include "core/services/lan/lan_http_server.h"
#include "core/services/lan/lan_messaging.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QList>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

struct Received {
  QString handler;
  QString from;
  QJsonObject payload;
};

}  // namespace

// Holds a connected session for u1 whose handlers write what they are given into received and
// statuses. Tests send raw HTTP to the session's port and compare the HTTP status with what was
// recorded.
class LanSignalingTest : public LanPeerWorld {
protected:
  void SetUp() override {
    LanPeerWorld::SetUp();
    signaling = std::make_unique<LanCallSignaling>("u1", "Me");
    LanSignalingHandlers handlers;
    // The handler made here is no coroutine itself: it calls note and hands back its task. A
    // coroutine lambda would read its captures from the lambda object after a suspension, while
    // note keeps its arguments in its own frame.
    auto record = [this](const char* name) {
      return [this, name](QString from, QJsonObject payload) { return note(this, name, from, payload); };
    };
    handlers.offer = record("offer");
    handlers.answer = record("answer");
    handlers.ice = record("ice");
    handlers.hangUp = record("hangup");
    handlers.decline = record("decline");
    handlers.message = record("message");
    handlers.status = [this](bool up) { statuses.append(up); };
    ASSERT_TRUE(runTask(signaling->connect(handlers)));
    ASSERT_NE(signaling->serverPort(), 0);
    // u2 beacons from 127.0.0.1, u3 from 127.0.0.2.
    sendBeacon(*signaling->peersStream(), beacon("u2", "Bo", 6001));
    // u3 gets an address of its own so that a table row below can name a known peer and still be
    // refused with 403, because the request does not come from 127.0.0.2.
    sendBeacon(*signaling->peersStream(), beacon("u3", "Cy", 6002, lanTestKey, "127.0.0.2"), QHostAddress("127.0.0.2"));
    ASSERT_EQ(signaling->peers().size(), 2);
  }
  void TearDown() override {
    // The dispose is a task and is run to its end before the object is freed. One test has
    // disposed the session itself by now, so this may be the second dispose of the same session.
    if (signaling) runTask(signaling->dispose());
    signaling.reset();
    LanPeerWorld::TearDown();
  }
  // Records the call before it looks at failing, so a handler that throws still counts as reached.
  // The tests use this to tell a handler's failure from a refusal by the server before it.
  static QCoro::Task<> note(LanSignalingTest* self, const char* name, QString from, QJsonObject payload) {
    self->received.append({QString::fromLatin1(name), from, payload});
    if (self->failing.contains(QString::fromLatin1(name))) throw std::runtime_error("not kept");
    co_return;
  }
  // Sends raw bytes and returns the HTTP status. The 20 ms of event loop afterwards let a handler
  // that runs after its answer add its record before the caller looks at received.
  int exchange(const QByteArray& bytes) {
    const int status = rawExchange(signaling->serverPort(), bytes);
    QTest::qWait(20);
    return status;
  }

  std::unique_ptr<LanCallSignaling> signaling;
  QList<Received> received;
  QList<bool> statuses;
  QStringList failing;  // handlers that fail
};

// Each row is one POST to the running server. Where a handler is named it has to run exactly once;
// elsewhere none may run, even when the answer is 200, as for a body without a from or a path that
// has no handler.
TEST_F(LanSignalingTest, AnswersEachRequestAsItDeserves) {
  // otherPath signs the same body and method for /call/answer. Sent to /call/offer it must give
  // 401, since the path is part of what the signature covers.
  enum class Sign { none, right, otherPath };
  struct Case {
    const char* what;
    QString path;
    QByteArray body;
    Sign sign;
    int status;
    const char* handler;  // "" when none runs
    // Left empty in the row with the payload "cand": the ice handler gets an empty object when the
    // payload sent is text and not an object.
    QJsonObject payload = {};
  };
  // The row "the path decides" sends the type answer to /call/offer and expects the offer handler,
  // so the type in the body does not choose. The last three rows are correctly signed and still
  // get 403, as a signature does not make up for an unacceptable sender.
  const QList<Case> cases = {
      {"unsigned", "/call/offer", R"({"from":"u2","type":"offer","payload":{}})", Sign::none, 401, ""},
      {"signed for another path", "/call/offer", R"({"from":"u2","type":"offer","payload":{}})", Sign::otherPath,
       401, ""},
      {"a JSON list", "/call/offer", "[1,2]", Sign::right, 400, ""},
      {"not JSON", "/call/offer", "offer", Sign::right, 500, ""},
      {"not UTF-8", "/call/offer", "{\"from\":\"\xc3\x28\"}", Sign::right, 500, ""},
      {"without from", "/call/offer", R"({"type":"offer","payload":{"sdp":"x"}})", Sign::right, 200, ""},
      {"from a peer", "/call/offer", R"({"from":"u2","type":"offer","payload":{"sdp":"x"}})", Sign::right, 200,
       "offer", QJsonObject{{"sdp", "x"}}},
      {"the path decides", "/call/offer", R"({"from":"u2","type":"answer","payload":{}})", Sign::right, 200, "offer"},
      {"a text payload", "/call/ice", R"({"from":"u2","type":"ice","payload":"cand"})", Sign::right, 200, "ice"},
      {"hang-up", "/call/hangup", R"({"from":"u2","type":"hangup","payload":{}})", Sign::right, 200, "hangup"},
      {"decline", "/call/decline", R"({"from":"u2","type":"decline","payload":{}})", Sign::right, 200, "decline"},
      {"answer", "/call/answer", R"({"from":"u2","type":"answer","payload":{}})", Sign::right, 200, "answer"},
      {"a LAN text", "/lan/message", R"({"from":"u2","type":"message","payload":{"text":"hi"}})", Sign::right, 200,
       "message", QJsonObject{{"text", "hi"}}},
      {"a path outside the table", "/call/other", R"({"from":"u2","type":"x","payload":{}})", Sign::right, 200, ""},
      {"from the own user", "/call/offer", R"({"from":"u1","type":"offer","payload":{}})", Sign::right, 403, ""},
      {"from an unknown user", "/call/offer", R"({"from":"u9","type":"offer","payload":{}})", Sign::right, 403, ""},
      {"from a peer at another address", "/call/offer", R"({"from":"u3","type":"offer","payload":{}})", Sign::right,
       403, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    received.clear();
    std::optional<QString> auth;
    if (c.sign == Sign::right) auth = signFor(c.body, "POST", c.path);
    if (c.sign == Sign::otherPath) auth = signFor(c.body, "POST", "/call/answer");
    EXPECT_EQ(exchange(post(c.path, c.body, auth)), c.status);
    if (QByteArray(c.handler).isEmpty()) {
      EXPECT_TRUE(received.isEmpty());
      continue;
    }
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].handler, c.handler);
    EXPECT_EQ(received[0].from, "u2");
    EXPECT_EQ(received[0].payload, c.payload);
  }
}

// The sender counts a text as delivered on 200, so a text that was not kept
// is answered with an error; call signals are not waited for.
TEST_F(LanSignalingTest, AnswersAnErrorForATextThatWasNotKept) {
  // Both handlers throw, yet the expected answers differ: 500 for /lan/message and 200 for
  // /call/offer. One record in each round shows that the handler was reached and that the 500
  // comes from its failure.
  failing = QStringList{"message", "offer"};
  for (const char* path : {"/lan/message", "/call/offer"}) {
    SCOPED_TRACE(path);
    received.clear();
    const QByteArray body = R"({"from":"u2","type":"x","payload":{"text":"hi","clientMsgId":"m-1"}})";
    const int expected = QByteArray(path) == "/lan/message" ? 500 : 200;
    EXPECT_EQ(exchange(post(path, body, signFor(body, "POST", path))), expected);
    EXPECT_EQ(received.size(), 1);
  }
}

TEST_F(LanSignalingTest, RefusesOtherMethodsBeforeTheBodyAndReplays) {
  // Headers only: the body that the request announces never comes.
  EXPECT_EQ(exchange("GET /call/offer HTTP/1.1\r\nHost: peer\r\nContent-Length: 100000\r\n\r\n"), 405);
  const QByteArray body = R"({"from":"u2","type":"offer","payload":{}})";
  // One set of bytes is sent twice. The signature matches both times, but its second use is
  // answered with 401 and the handler has run once.
  const QByteArray request = post("/call/offer", body, signFor(body, "POST", "/call/offer"));
  EXPECT_EQ(exchange(request), 200);
  EXPECT_EQ(exchange(request), 401);
  EXPECT_EQ(received.size(), 1);
}

// The first three requests carry no signature and are answered 500, not 401, so the limits are
// applied before the signature is looked at.
TEST_F(LanSignalingTest, CutsOffOversizedAndEndlessBodiesAndStaysFree) {
  const QByteArray huge = "POST /lan/message HTTP/1.1\r\nContent-Length: " +
                          QByteArray::number(LanHttpServer::Limits{}.maxBodyBytes + 1) + "\r\n\r\n{";
  EXPECT_EQ(exchange(huge), 500);
  EXPECT_EQ(exchange("POST /lan/message HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"), 500);
  EXPECT_EQ(exchange("POST /lan/message HTTP/1.1\r\n" + QByteArray(20 * 1024, 'x')), 500);

  // A body that never ends holds its connection only until the deadline.
  QTcpSocket slow;
  slow.connectToHost(QHostAddress::LocalHost, signaling->serverPort());
  ASSERT_TRUE(slow.waitForConnected(2000));
  slow.write("POST /lan/message HTTP/1.1\r\nContent-Length: 1000\r\n\r\n{\"from\":");
  QTest::qWait(50);
  const QByteArray body = R"({"from":"u2","type":"offer","payload":{}})";
  EXPECT_EQ(exchange(post("/call/offer", body, signFor(body, "POST", "/call/offer"))), 200);
  // The test clock jumps to the deadline instead of waiting for it. This comes after the signed
  // offer, since that request must succeed while the slow connection is still held.
  clock.advance(LanHttpServer::Limits{}.readDeadline);
  EXPECT_TRUE(QTest::qWaitFor([&] { return slow.state() == QAbstractSocket::UnconnectedState; }, 2000));
}

// With room for two, the third connection pushes out the first, which has been idle longest; the
// second and third stay until the deadline.
TEST_F(LanPeerWorld, TheServerDropsTheLongestIdleConnectionOverTheLimitAndAllAtTheDeadline) {
  LanHttpServer::Limits limits;
  limits.maxConnections = 2;
  LanHttpServer server("POST", [](LanServerRequest) -> QCoro::Task<int> { co_return 200; }, limits);
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  QTcpSocket idle[3];
  for (QTcpSocket& s : idle) {
    s.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(s.waitForConnected(2000));
    QTest::qWait(20);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return idle[0].state() == QAbstractSocket::UnconnectedState; }, 2000));
  EXPECT_EQ(idle[2].state(), QAbstractSocket::ConnectedState);
  EXPECT_EQ(server.openConnections(), 2);
  clock.advance(limits.readDeadline);
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.openConnections() == 0; }, 2000));
  EXPECT_EQ(rawExchange(server.port(), "POST /x HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}"), 200);
}

// Idle connections from many addresses fill the server: one address keeps
// only its share, and a request still gets through in place of the
// connection idle longest.
TEST_F(LanPeerWorld, IdleConnectionsNeitherCrowdOutAnAddressNorTheServer) {
  LanHttpServer::Limits limits;
  limits.maxConnections = 6;
  limits.maxConnectionsPerPeer = 2;
  LanHttpServer server("POST", [](LanServerRequest) -> QCoro::Task<int> { co_return 200; }, limits);
  ASSERT_TRUE(server.listen(QHostAddress::AnyIPv4));
  std::vector<std::unique_ptr<QTcpSocket>> idle;
  for (int host = 2; host <= 5; ++host) {
    for (int i = 0; i < 3; ++i) {
      auto s = std::make_unique<QTcpSocket>();
      ASSERT_TRUE(s->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(host)), 0));
      s->connectToHost(QHostAddress::LocalHost, server.port());
      ASSERT_TRUE(s->waitForConnected(2000));
      s->write("POST /x HTTP/1.1\r\n");  // a start, and then nothing
      QTest::qWait(20);
      idle.push_back(std::move(s));
    }
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.openConnections() == 6; }, 2000));
  QTest::qWait(100);
  // Indexed by the last number of the address, so places 0 and 1 stay 0. Sockets 0 to 2 count for
  // address 2, and socket 11 for 2 + 11 / 3 = 5.
  std::vector<int> open(6, 0);
  for (std::size_t i = 0; i < idle.size(); ++i)
    if (idle[i]->state() == QAbstractSocket::ConnectedState) ++open[2 + i / 3];
  EXPECT_EQ(open, (std::vector<int>{0, 0, 0, 2, 2, 2})) << "two of each address but the first";

  // Well inside the read deadline, with the server full of idle connections.
  for (int round = 0; round < 3; ++round)
    EXPECT_EQ(rawExchange(server.port(), "POST /x HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}"), 200) << round;
  EXPECT_LE(server.openConnections(), 6);
}

TEST_F(LanSignalingTest, SendsSignedRequestsToPeersAndFailsOnRefusal) {
  // A second session as u2 is the peer; it hears u1 only once u1's beacon names it.
  LanCallSignaling peer("u2", "Bo");
  QList<Received> got;
  LanSignalingHandlers handlers;
  handlers.offer = [&got](QString from, QJsonObject payload) -> QCoro::Task<> {
    // The inner lambda is the coroutine and captures nothing: the pointer, the sender and the
    // payload are its arguments, so they live in its frame as long as the task does.
    return [](QList<Received>* out, QString f, QJsonObject p) -> QCoro::Task<> {
      out->append({"offer", f, p});
      co_return;
    }(&got, std::move(from), std::move(payload));
  };
  ASSERT_TRUE(runTask(peer.connect(handlers)));
  // u1 learns u2's real server port; u2 learns u1.
  sendBeacon(*signaling->peersStream(), beacon("u2", "Bo", peer.serverPort()));
  sendBeacon(*peer.peersStream(), beacon("u1", "Me", signaling->serverPort()));

  OrderedJson offer = OrderedJson::object();
  offer["sdp"] = "v=0";
  EXPECT_TRUE(runTask(signaling->sendOffer("u2", offer), Millis(5000)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !got.isEmpty(); }, 2000));
  EXPECT_EQ(got[0].from, "u1");
  EXPECT_EQ(got[0].payload, (QJsonObject{{"sdp", "v=0"}}));

  // A user that discovery does not know.
  EXPECT_THROW(runTask(signaling->sendOffer("u9", offer)), LanPeerUnreachable);
  // u2 no longer knows u1: its server refuses, and so the send fails.
  runTask(peer.peersStream()->stop());
  // Restarting the stream empties what peer has discovered. u1 still knows u2's port and reaches
  // its server, which now answers as for an unknown user.
  runTask(peer.peersStream()->start());
  EXPECT_THROW(runTask(signaling->sendOffer("u2", offer), Millis(5000)), LanSignalingError);

  AccountSession::current().destroy<LanCredentials>();  // read again from the secure storage
  store->seed(lanPskKey("u1"), QString());
  // The text is checked besides the type, because the refusal above throws LanSignalingError too
  // and the type alone would not tell the two apart.
  try {
    runTask(signaling->sendOffer("u2", offer));
    ADD_FAILURE() << "sent without a credential";
  } catch (const LanSignalingError& e) {
    EXPECT_STREQ(e.what(), LanCallSignaling::notAuthorizedText);
  }
  runTask(peer.dispose());
}

TEST_F(LanSignalingTest, ReportsItsStatusAndForgetsPeersOnDispose) {
  EXPECT_EQ(statuses, QList<bool>{true});
  ASSERT_TRUE(runTask(signaling->dispose()));
  EXPECT_EQ(statuses, (QList<bool>{true, false}));
  EXPECT_TRUE(signaling->peers().isEmpty());
  EXPECT_EQ(signaling->peersStream(), nullptr);
  EXPECT_EQ(LanPeerUnreachable("u7").what(), std::string("LanPeerUnreachable: LAN peer u7 not reachable"));
}

TEST_F(LanPeerWorld, CallManagerHoldsOneSessionAndBindsMessagingToIt) {
  CallManager& calls = CallManager::instance();
  int notified = 0;
  QObject::connect(&calls, &ChangeNotifier::changed, &calls, [&] { ++notified; });
  EXPECT_EQ(calls.hub().lanPeersStream(), nullptr);
  ASSERT_TRUE(runTask(calls.enableLanSignaling("Me", "u1")));
  ASSERT_TRUE(calls.hasLanSignaling());
  EXPECT_TRUE(LanMessaging::instance().isActive());
  EXPECT_EQ(LanMessaging::instance().ownUserId(), "u1");
  LanCallSignaling* first = calls.hub().lan();
  // Enabling again for the same user succeeds and keeps the running session, so pointers to it and
  // its port stay valid.
  ASSERT_TRUE(runTask(calls.enableLanSignaling("Me", "u1")));
  EXPECT_EQ(calls.hub().lan(), first);

  sendBeacon(*calls.hub().lanPeersStream(), beacon("u2", "Bo", 6001));
  ASSERT_EQ(calls.hub().lanPeers().size(), 1);
  QList<QString> kinds;
  QObject::connect(&calls, &CallManager::lanSignalReceived, &calls,
                   [&](const QString& kind, const QString& from, const QJsonObject&) { kinds << kind + ":" + from; });
  const QByteArray body = R"({"from":"u2","type":"hangup","payload":{}})";
  EXPECT_EQ(rawExchange(first->serverPort(), post("/call/hangup", body, signFor(body, "POST", "/call/hangup"))), 200);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !kinds.isEmpty(); }, 2000));
  EXPECT_EQ(kinds, QList<QString>{"hangup:u2"});

  ASSERT_TRUE(runTask(calls.disableLanSignaling()));
  EXPECT_FALSE(calls.hasLanSignaling());
  EXPECT_FALSE(LanMessaging::instance().isActive());
  EXPECT_TRUE(calls.hub().lanPeers().isEmpty());
  // One change for the first enable and one for the disable: the repeated enable and the hang-up
  // signal add none.
  EXPECT_EQ(notified, 2);
}
