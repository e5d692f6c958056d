/*
 * Tests the hub client at protocol level against a fake hub: negotiation, websocket handshake,
 * calls, keep-alive, reconnects, closing and certificate checks. Time limits and delays follow the
 * fixture's clock, which the tests move by hand, while network traffic takes real time. A test
 * therefore waits for an exchange, or settles, before it advances the clock; otherwise the client
 * could see the new time before the message. The access tokens are numbered in the order they are
 * asked for, which shows whether a request used a fresh one.
 */
#include "background_task.h"
#include "realtime_fixture.h"

#include "support/test_ca.h"

#include "core/shared/services/api/shared_network.h"
#include "core/shared/services/signalr/hub_connection.h"

#include <QSignalSpy>
#include <QSslConfiguration>

namespace {

class HubConnectionTest : public RealtimeFixture {
protected:
  // Without a policy a lost connection stays closed, which several tests rely on; passing
  // testPolicy makes the client reconnect.
  std::unique_ptr<HubConnection> makeConnection(std::function<std::optional<Millis>(int)> policy = {}) {
    HubConnectionOptions o;
    // The escaped space must survive in both the negotiation and the websocket address: the hub
    // reads it back as "u 1".
    o.url = hub.url(QStringLiteral("?userId=u%201"));
    o.accessTokenProvider = [this]() -> QCoro::Task<QString> {
      ++tokensAsked;
      co_return QStringLiteral("tok-%1").arg(tokensAsked);
    };
    o.reconnectDelay = std::move(policy);
    return std::make_unique<HubConnection>(o);
  }

  // An ASSERT returns from the function it stands in, so a failure here ends this helper and not
  // the test that called it.
  void startConnected(HubConnection& c) {
    BackgroundTask<> start(c.start());
    ASSERT_TRUE(start.wait()) << "start did not finish";
    ASSERT_FALSE(start.failed()) << start.error().toStdString();
    ASSERT_EQ(c.state(), HubState::connected);
  }

  int tokensAsked = 0;
};

// Table of the device hub's delays, enough to see the client follow a policy.
std::optional<Millis> testPolicy(int attempts) {
  // Indexed by the number of attempts already made: 0 means at once, 1 waits 2000 ms, and from 5
  // on the delay stays at 30000 ms, which also keeps the index inside the table.
  static const int delays[] = {0, 2000, 5000, 10000, 20000};
  return Millis(attempts < 5 ? delays[attempts] : 30000);
}

TEST_F(HubConnectionTest, NegotiatesAndHandshakesWithTheTokenInHeadersOnly) {
  auto c = makeConnection();
  startConnected(*c);
  ASSERT_EQ(hub.negotiations().size(), 1);
  const RecordedRequest neg = hub.negotiations().first();
  EXPECT_EQ(neg.method, "POST");
  EXPECT_EQ(neg.header("Authorization"), "Bearer tok-1");
  EXPECT_EQ(neg.query.queryItemValue("negotiateVersion"), "1");
  EXPECT_EQ(neg.query.queryItemValue("userId"), "u 1");

  ASSERT_EQ(hub.upgrades().size(), 1);
  const RecordedRequest up = hub.upgrades().first();
  // Still tok-1: one start asks for a token once and uses it for both the negotiation and the
  // upgrade.
  EXPECT_EQ(up.header("Authorization"), "Bearer tok-1");
  EXPECT_TRUE(up.query.queryItemValue("id").startsWith("tok-"));
  EXPECT_EQ(up.query.queryItemValue("userId"), "u 1");
  // SignalR clients in browsers put the token into the websocket's query; here it must travel in
  // the header alone.
  EXPECT_FALSE(up.query.hasQueryItem("access_token"));
  EXPECT_EQ(hub.handshakes(), 1);
  EXPECT_FALSE(c->connectionId().isEmpty());

  // Starting a connection that is already up is an error, not a quiet success.
  BackgroundTask<> again(c->start());
  ASSERT_TRUE(again.wait());
  EXPECT_TRUE(again.error().contains("not in the 'Disconnected' state")) << again.error().toStdString();
}

TEST_F(HubConnectionTest, EventsReachHandlersUntilDisconnectedOrTheirOwnerEnds) {
  auto c = makeConnection();
  startConnected(*c);
  QStringList seen;
  auto owner = std::make_unique<QObject>();
  // Event names match without regard to case, so "Status", "status" and "STATUS" are one event,
  // here with two handlers that are called in the order they were added.
  const auto handle = c->on("Status", owner.get(), [&](QString device, bool on, int level) {
    seen << QStringLiteral("a:%1:%2:%3").arg(device).arg(on).arg(level);
  });
  // The event's first argument is a string where this handler takes an object. It is called all
  // the same, with an empty object, and logs "b:1".
  c->on("status", owner.get(), [&](QJsonObject extra) { seen << QStringLiteral("b:%1").arg(extra.isEmpty()); });
  QObject other;
  c->onArguments("other", &other, [&](const QJsonArray& args) { seen << QStringLiteral("raw:%1").arg(args.size()); });

  hub.sendEvent("STATUS", {"d1", true, 7});
  hub.sendEvent("other", {1, 2});
  ASSERT_TRUE(waitFor([&] { return seen.size() >= 3; }));
  EXPECT_EQ(seen, (QStringList{"a:d1:1:7", "b:1", "raw:2"}));

  seen.clear();
  // Removes this one handler; the other one for the same event and owner must go on receiving.
  QObject::disconnect(handle);
  hub.sendEvent("status", {"d2", false, 1});
  ASSERT_TRUE(waitFor([&] { return seen.size() >= 1; }));
  EXPECT_EQ(seen, QStringList{"b:1"});

  seen.clear();
  owner.reset();
  // Both handlers of this event ended with their owner. The "other" event sent after it shows that
  // this one has gone by without a trace.
  hub.sendEvent("status", {"d3"});
  hub.sendEvent("other", {});
  ASSERT_TRUE(waitFor([&] { return seen.size() >= 1; }));
  EXPECT_EQ(seen, QStringList{"raw:0"});
}

TEST_F(HubConnectionTest, InvokeGivesResultsServerErrorsAndTimeOuts) {
  hub.onInvoke("Add", [](const QJsonArray& a) { return HubAnswer::ok(a.at(0).toInt() + a.at(1).toInt()); });
  hub.onInvoke("Fail", HubAnswer::fail("boom on the server"));
  hub.onInvoke("Hang", HubAnswer::none());
  auto c = makeConnection();
  startConnected(*c);

  BackgroundTask<QJsonValue> add(c->invoke("Add", {2, 3}));
  BackgroundTask<QJsonValue> fail(c->invoke("Fail", {}));
  // The limit of 4000 ms belongs to this call alone and is measured on the test clock.
  BackgroundTask<QJsonValue> hang(c->invoke("Hang", {}, Millis(4000)));
  ASSERT_TRUE(add.wait());
  ASSERT_TRUE(fail.wait());
  EXPECT_EQ(add.value().value_or(QJsonValue()).toInt(), 5);
  EXPECT_EQ(fail.error(), "boom on the server");
  ASSERT_TRUE(hub.waitForInvocations(3));
  EXPECT_EQ(hub.invocations().at(0).arguments, (QJsonArray{2, 3}));
  EXPECT_FALSE(hang.done());
  // One millisecond short of the limit the call must still be pending. The last millisecond ends
  // it, and done() is read right after the advance, so the time-out has to take effect within it.
  clock.advance(Millis(3999));
  EXPECT_FALSE(hang.done());
  clock.advance(Millis(1));
  ASSERT_TRUE(hang.done());
  EXPECT_TRUE(hang.error().contains("timed out")) << hang.error().toStdString();

  BackgroundTask<> sent(c->send("Notify", {"x"}));
  ASSERT_TRUE(sent.wait());
  EXPECT_FALSE(sent.failed()) << sent.error().toStdString();
  ASSERT_TRUE(hub.waitForInvocations(4));
  EXPECT_EQ(hub.invocations().at(3).target, "Notify");
  // A send carries no invocation id, so the hub has nothing to complete; that the task ended says
  // nothing about the hub having handled it.
  EXPECT_TRUE(hub.invocations().at(3).invocationId.isEmpty());

  // Pending when the connection goes: canceled with the text callers match on.
  BackgroundTask<QJsonValue> cut(c->invoke("Hang", {}));
  ASSERT_TRUE(hub.waitForInvocations(5));
  hub.dropAll();
  ASSERT_TRUE(cut.wait());
  EXPECT_EQ(cut.error(), "Invocation canceled due to the underlying connection being closed.");

  // With no reconnect policy the drop has left the connection closed, so a new call fails instead
  // of waiting for a reconnect.
  BackgroundTask<QJsonValue> closedCall(c->invoke("Add", {1, 1}));
  ASSERT_TRUE(closedCall.wait());
  EXPECT_TRUE(closedCall.error().contains("not in the 'Connected' State")) << closedCall.error().toStdString();
}

TEST_F(HubConnectionTest, PingsWhenIdleAndGivesUpOnASilentHub) {
  auto c = makeConnection();
  QSignalSpy closed(c.get(), &HubConnection::closed);
  startConnected(*c);
  // The hub has sent nothing and the client has nothing to say: after 15 seconds the client sends
  // a ping of its own.
  clock.advance(Millis(15000));
  ASSERT_TRUE(waitFor([&] { return hub.pingsReceived() == 1; }));

  // A hub that keeps pinging keeps the connection.
  for (int i = 0; i < 2; ++i) {
    // Each ping restarts the 30-second limit. The two rounds add up to 40 seconds, which would be
    // past it if the pings did not count.
    hub.ping();
    settle(300);
    clock.advance(Millis(20000));
    EXPECT_EQ(c->state(), HubState::connected);
  }
  hub.ping();
  settle(300);
  // The last ping has already arrived, so the limit runs from there: at 29999 ms the connection
  // still stands, and one millisecond later it is given up.
  hub.setSilent(true);
  clock.advance(Millis(29999));
  EXPECT_EQ(c->state(), HubState::connected);
  clock.advance(Millis(1));
  EXPECT_EQ(c->state(), HubState::disconnected);
  ASSERT_EQ(closed.size(), 1);
  EXPECT_EQ(closed.at(0).at(0).toString(), "Server timeout elapsed without receiving a message from the server.");
}

TEST_F(HubConnectionTest, ReconnectsOnThePolicysScheduleWithAFreshToken) {
  auto c = makeConnection(testPolicy);
  QSignalSpy reconnecting(c.get(), &HubConnection::reconnecting);
  QSignalSpy reconnected(c.get(), &HubConnection::reconnected);
  startConnected(*c);
  // This clock moves only when the test advances it, so the offsets taken from it below can be
  // compared exactly.
  const qint64 dropAt = clock.monotonicMs();

  // Three attempts fail at negotiation, the fourth gets through.
  for (int i = 0; i < 3; ++i) backend.enqueue("POST", hub.path() + "/negotiate", FakeReply::raw(503));
  hub.dropAll();
  ASSERT_TRUE(waitFor([&] { return reconnecting.size() == 1; }));
  EXPECT_EQ(c->state(), HubState::reconnecting);
  ASSERT_TRUE(waitFor([&] { return hub.negotiations().size() == 2; }));  // at once
  settle(300);  // the refusal reaches the client, which then waits
  clock.advance(Millis(2000));
  ASSERT_TRUE(waitFor([&] { return hub.negotiations().size() == 3; }));
  settle(300);
  clock.advance(Millis(4999));
  // Real time for an attempt made too early to reach the hub; without it the count below could
  // pass by mistake.
  settle(300);
  EXPECT_EQ(hub.negotiations().size(), 3);
  clock.advance(Millis(1));
  ASSERT_TRUE(waitFor([&] { return hub.negotiations().size() == 4; }));
  settle(300);
  clock.advance(Millis(10000));
  ASSERT_TRUE(waitFor([&] { return reconnected.size() == 1; }));
  EXPECT_EQ(c->state(), HubState::connected);

  // Leaves out the negotiation of the first start. The waits add up from the drop: 0, then 2000,
  // then 2000 + 5000 = 7000, then 7000 + 10000 = 17000.
  QList<qint64> offsets;
  for (const auto& r : hub.negotiations().mid(1)) offsets << r.monotonicMs - dropAt;
  EXPECT_EQ(offsets, (QList<qint64>{0, 2000, 7000, 17000}));
  // Every negotiation and the new websocket carry a newly asked token.
  EXPECT_EQ(hub.negotiations().last().header("Authorization"), "Bearer tok-5");
  // Five tokens in all: one for the first start and one for each of the four attempts, the three
  // refused ones included.
  EXPECT_EQ(hub.upgrades().last().header("Authorization"), "Bearer tok-5");
  EXPECT_EQ(hub.handshakes(), 2);
}

TEST_F(HubConnectionTest, CloseMessagesAndStopEndTheConnection) {
  auto c = makeConnection(testPolicy);
  QSignalSpy closed(c.get(), &HubConnection::closed);
  QSignalSpy reconnecting(c.get(), &HubConnection::reconnecting);
  startConnected(*c);
  // The hub forbids a reconnect, and that outweighs the policy: the connection closes and
  // reconnecting is not signalled.
  hub.closeAll("shutting down", /*allowReconnect=*/false);
  ASSERT_TRUE(waitFor([&] { return closed.size() == 1; }));
  EXPECT_EQ(closed.at(0).at(0).toString(), "Server returned an error on close: shutting down");
  EXPECT_EQ(reconnecting.size(), 0);

  // The same object can be started again after a close.
  startConnected(*c);
  hub.closeAll("restarting", /*allowReconnect=*/true);
  // The third handshake follows the two starts. The policy's first delay is 0, so the reconnect
  // happens without moving the clock.
  ASSERT_TRUE(waitFor([&] { return hub.handshakes() == 3; }));
  EXPECT_EQ(reconnecting.size(), 1);

  // The hub counts the handshake before the client has its answer, so the client's state needs a
  // wait of its own.
  ASSERT_TRUE(waitFor([&] { return c->state() == HubState::connected; }));
  BackgroundTask<> stop(c->stop());
  ASSERT_TRUE(stop.wait());
  EXPECT_EQ(c->state(), HubState::disconnected);
  // One closed signal for the close without reconnect and one for stop(); the restart in between
  // gave none.
  ASSERT_EQ(closed.size(), 2);
  EXPECT_EQ(closed.at(1).at(0).toString(), QString());
  ASSERT_TRUE(waitFor([&] { return hub.openConnections() == 0; }));
}

TEST_F(HubConnectionTest, RefusedHandshakeFailsTheStart) {
  hub.setHandshakeError("Requested protocol 'json' is not available.");
  auto c = makeConnection();
  BackgroundTask<> start(c->start());
  ASSERT_TRUE(start.wait());
  EXPECT_EQ(start.error(), "Server returned handshake error: Requested protocol 'json' is not available.");
  // The failed start must lead back to this state; from another one the next start would be
  // refused with a different error.
  EXPECT_EQ(c->state(), HubState::disconnected);
  // Starting the same connection again is refused the same way.
  BackgroundTask<> again(c->start());
  ASSERT_TRUE(again.wait());
  EXPECT_EQ(again.error(), "Server returned handshake error: Requested protocol 'json' is not available.");
  EXPECT_EQ(c->state(), HubState::disconnected);
}

TEST_F(HubConnectionTest, AnUntrustedCertificateIsRefused) {
  // Leaves only the system's own authorities trusted, so the fake hub's certificate can no longer
  // be verified.
  QSslConfiguration systemOnly = QSslConfiguration::defaultConfiguration();
  systemOnly.setCaCertificates(QSslConfiguration::systemCaCertificates());
  QSslConfiguration::setDefaultConfiguration(systemOnly);
  // A connection that was already open would not check the certificate again, so kept ones are
  // dropped first.
  SharedNetwork::manager().clearConnectionCache();
  auto c = makeConnection();
  BackgroundTask<> start(c->start());
  ASSERT_TRUE(start.wait(10000));
  EXPECT_TRUE(start.failed());
  EXPECT_EQ(c->state(), HubState::disconnected);
  // No request may have arrived, which also means that no token was sent.
  EXPECT_TRUE(hub.negotiations().isEmpty());
  EXPECT_TRUE(hub.upgrades().isEmpty());
}

// The websocket's own certificate is checked against the pins before the
// upgrade request, with the token, leaves.
TEST_F(HubConnectionTest, APinMismatchOnTheWebSocketCutsItBeforeTheUpgrade) {
  CertPinning::setMode(PinMode::enforce);
  // The table is filled while the negotiation is being answered. That request has passed its own
  // check by then, so the websocket is the first to meet the new pins.
  backend.on("POST", hub.path() + "/negotiate", [](const RecordedRequest&) {
    CertPinning::setPinTable(QHash<QString, QStringList>{{"127.0.0.1", {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="}}});
    return FakeReply::json(QJsonObject{
        {"negotiateVersion", 1}, {"connectionId", "c"}, {"connectionToken", "t"},
        {"availableTransports", QJsonArray{QJsonObject{{"transport", "WebSockets"}, {"transferFormats", QJsonArray{"Text"}}}}}});
  });
  auto c = makeConnection();
  BackgroundTask<> start(c->start());
  ASSERT_TRUE(start.wait());
  EXPECT_TRUE(start.error().contains("TLS pin mismatch")) << start.error().toStdString();
  // An upgrade request sent by mistake gets time to arrive before the hub is asked about it.
  settle(200);
  EXPECT_TRUE(hub.upgrades().isEmpty());

  // Report-only lets it through and tells the listener.
  CertPinning::setMode(PinMode::reportOnly);
  int mismatches = 0;
  CertPinning::setMismatchListener([&](const QString&, const QString&) { ++mismatches; });
  auto d = makeConnection();
  startConnected(*d);
  // The exact number is left open, since the negotiation and the websocket both have a certificate
  // to check.
  EXPECT_GE(mismatches, 1);
}

// A record is taken in pieces up to the cap; one that grows past it without
// its separator ends the connection instead of the buffer.
TEST_F(HubConnectionTest, ARecordWithoutItsSeparatorPastTheCapClosesTheConnection) {
  auto c = makeConnection();
  startConnected(*c);
  QStringList seen;
  c->onArguments("big", c.get(), [&](const QJsonArray& args) { seen << QString::number(args.at(0).toString().size()); });
  QSignalSpy closed(c.get(), &HubConnection::closed);

  // Just under the cap, in three messages, the separator in the last.
  const QByteArray head = R"({"type":1,"target":"big","arguments":[")";
  const QByteArray tail = "\"]}\x1e";
  // The + 1 takes the separator out of the sum, so the record without it is exactly maxRecordBytes
  // long, the largest size that must still get through.
  const qsizetype fill = HubConnection::maxRecordBytes - head.size() - tail.size() + 1;
  hub.sendRaw(head + QByteArray(fill / 2, 'a'));
  // Taking the rest, not a second half, keeps the total right for an odd length: 7 bytes go out as
  // 3 and 4.
  hub.sendRaw(QByteArray(fill - fill / 2, 'a'));
  hub.sendRaw(tail);
  ASSERT_TRUE(waitFor([&] { return !seen.isEmpty(); }));
  EXPECT_EQ(seen, QStringList{QString::number(fill)});
  EXPECT_EQ(c->state(), HubState::connected);

  // The record before ended with its separator, so this one is counted from zero. It brings no
  // separator, and the client must give up instead of waiting for one.
  hub.sendRaw(QByteArray(2 * 1024 * 1024, 'b'));
  ASSERT_TRUE(waitFor([&] { return closed.size() == 1; }));
  EXPECT_TRUE(closed.at(0).at(0).toString().contains("larger than")) << closed.at(0).at(0).toString().toStdString();
  EXPECT_EQ(c->state(), HubState::disconnected);
  // Seen from the hub as well: the client has to close the socket, not just change its own state.
  ASSERT_TRUE(waitFor([&] { return hub.openConnections() == 0; }));
}

}  // namespace
