// Two copies of the media engine in two processes, each its own account
// signed in on the fake backend, finding each other through the call hub
// over TLS: the descriptions and candidates travel as a call sends them.

#include "calls_fixture.h"

#include "call_peer_process.h"
#include "support/fake_call_hub.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QSet>

#include <cmath>

namespace {

class WebRtcHubPairTest : public CallsFixture {
protected:
  static QStringList hubNode(const QString& mic, const QString& camera, const QString& user, const QString& token,
                             const QString& peer) {
    return {QStringLiteral("--mic"),      mic,   QStringLiteral("--camera"), camera,
            QStringLiteral("--stream"),   user,  QStringLiteral("--address"), QStringLiteral("127.0.0.1"),
            QStringLiteral("--size"),     QStringLiteral("320x240"), QStringLiteral("--hub-user"), user,
            QStringLiteral("--token"),    token, QStringLiteral("--peer"),  peer};
  }
  static bool hubUp(const CallPeerProcess& node) {
    const auto events = node.events(QStringLiteral("hub"));
    return !events.isEmpty() && events.first().value(QStringLiteral("connected")).toBool();
  }

  FakeCallHub calls{backend};
};

TEST_F(WebRtcHubPairTest, TwoAccountsConnectThroughTheCallHubAndEachHearsAndSeesTheOther) {
  calls.setUserForToken(QStringLiteral("token-a"), QStringLiteral("u1"));
  calls.setUserForToken(QStringLiteral("token-b"), QStringLiteral("u2"));
  // The processes read the backend from the settings file this test's world wrote.
  CallPeerProcess a(hubNode(QStringLiteral("tone-440"), QStringLiteral("red"), QStringLiteral("u1"),
                            QStringLiteral("token-a"), QStringLiteral("u2")));
  CallPeerProcess b(hubNode(QStringLiteral("tone-880"), QStringLiteral("blue"), QStringLiteral("u2"),
                            QStringLiteral("token-b"), QStringLiteral("u1")));
  ASSERT_TRUE(waitFor([&] { return hubUp(a) && hubUp(b); }, 15000))
      << a.standardError().right(2000).constData() << a.standardOutput().left(600).constData();
  a.send({{"cmd", "offer"}});
  ASSERT_TRUE(waitFor(
      [&] { return a.connection() == QLatin1String("connected") && b.connection() == QLatin1String("connected"); },
      15000))
      << a.standardOutput().right(2000).constData();
  // Let the jitter buffers fill and the level settle, then measure two seconds.
  settle(1500);
  const int statsB = int(b.events(QStringLiteral("stats")).size());
  const QJsonObject start = b.lastStats();
  ASSERT_TRUE(waitFor([&] { return b.events(QStringLiteral("stats")).size() >= statsB + 2; }, 5000));
  const QJsonObject end = b.lastStats();
  const double seconds = double(end.value("ms").toInteger() - start.value("ms").toInteger()) / 1000.0;
  const auto perSecond = [&](qint64 from, qint64 to) { return double(to - from) / seconds; };
  EXPECT_GE(perSecond(start.value("rtp").toArray().at(0).toInteger(), end.value("rtp").toArray().at(0).toInteger()),
            40.0);
  // 20 pictures a second are sent; a busy machine decodes fewer.
  EXPECT_GE(perSecond(start.value("frames").toInteger(), end.value("frames").toInteger()), 5.0);
  EXPECT_GT(end.value("level").toDouble(), -30.0);
  EXPECT_LT(std::abs(end.value("peakHz").toDouble() - 440), 30.0);
  EXPECT_GT(a.lastStats().value("level").toDouble(), -30.0);
  EXPECT_LT(std::abs(a.lastStats().value("peakHz").toDouble() - 880), 30.0);

  // Everything went through the hub: an offer from u1's connection, an
  // answer from u2's, candidates from both, each to the other user.
  QSet<QString> sent;
  for (const HubInvocation& call : calls.hub().invocations()) {
    const QString from = calls.userOf(call.connection);
    sent << call.target + QLatin1Char(' ') + from + QLatin1String("->") + call.arguments.at(0).toString();
  }
  for (const char* expected : {"SendOffer u1->u2", "SendAnswer u2->u1", "SendIceCandidate u1->u2",
                               "SendIceCandidate u2->u1"})
    EXPECT_TRUE(sent.contains(QString::fromLatin1(expected))) << expected;
}

}  // namespace
