// Two copies of the app in two processes, each its own account on the fake
// backend's call hub over TLS, each with a whole call manager and test
// capture: a call placed, rung, answered, used and ended as people would.

#include "calls_fixture.h"

#include "call_node.h"
#include "support/fake_call_hub.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {

class CallPairTest : public CallsFixture {
protected:
  void SetUp() override {
    CallsFixture::SetUp();
    serveCallers(calls, [](const QString& user) { return QJsonObject{{"id", user}, {"firstName", "Grace"}, {"lastName", "Hopper"}}; });
  }
  QJsonObject extraSettings() const override { return {{"iceLocalAddresses", "127.0.0.1"}}; }

  static bool hubUp(const CallNode& node) { return node.call().value("hub").toBool(); }
  // Both copies signed in with their hubs up.
  void bothUp(CallNode& a, CallNode& b) {
    ASSERT_TRUE(waitFor([&] { return hubUp(a) && hubUp(b); }, 20000))
        << a.process().standardError().right(2000).constData();
  }
  // A calls B with video, B answers, both connected.
  void connectCall(CallNode& a, CallNode& b) {
    a.send({{"cmd", "call"}, {"to", "u2"}, {"video", true}});
    ASSERT_TRUE(b.waitPhase("ringing"));
    b.send({{"cmd", "accept"}, {"video", true}});
    ASSERT_TRUE(a.waitStatus("Connected") && b.waitStatus("Connected"))
        << a.statuses().join(" | ").toStdString() << " / " << b.statuses().join(" | ").toStdString();
  }

  FakeCallHub calls{backend};
};

CallNode nodeA() { return CallNode("u1", FakeCallHub::jwtFor("u1"), "tone-440", "red"); }
CallNode nodeB() { return CallNode("u2", FakeCallHub::jwtFor("u2"), "tone-880", "blue"); }

TEST_F(CallPairTest, ACallRingsConnectsCarriesBothWaysAndEndsOnBothSides) {
  CallNode a = nodeA();
  CallNode b = nodeB();
  bothUp(a, b);
  a.send({{"cmd", "call"}, {"to", "u2"}, {"video", true}});
  ASSERT_TRUE(b.waitPhase("ringing"));
  EXPECT_EQ(b.status(), "Incoming video call from Ada Lovelace");
  EXPECT_TRUE(b.call().value("chime").toBool());
  ASSERT_TRUE(a.waitStatus("Ringing…"));
  EXPECT_EQ(a.phase(), "calling");
  EXPECT_TRUE(a.call().value("ringback").toBool());

  b.send({{"cmd", "accept"}, {"video", true}});
  ASSERT_TRUE(a.waitStatus("Connected") && b.waitStatus("Connected"))
      << a.statuses().join(" | ").toStdString() << " / " << b.statuses().join(" | ").toStdString();
  EXPECT_EQ(a.statuses(), (QStringList{"", "Calling…", "Ringing…", "Remote answered", "Connected"}));
  EXPECT_EQ(b.statuses(), (QStringList{"", "Incoming video call from Ada Lovelace", "Answering…", "Connected"}));
  EXPECT_FALSE(a.call().value("ringback").toBool());
  EXPECT_FALSE(b.call().value("chime").toBool());

  QTest::qWait(1500);
  struct Side {
    const char* name;
    const CallNode& node;
    double farHz;
    QRgb farColour;
  };
  for (const Side& side : {Side{"B hearing A", b, 440, 0xff0000}, Side{"A hearing B", a, 880, 0x0000ff}}) {
    SCOPED_TRACE(side.name);
    const Heard heard = side.node.listen();
    EXPECT_GE(heard.audioPackets, 40.0);
    // 640×480 from both processes: a busy machine slows the encoders down.
    EXPECT_GE(heard.frames, 5.0);
    EXPECT_GT(heard.level, -30.0);
    EXPECT_LT(std::abs(heard.peakHz - side.farHz), 30.0) << heard.peakHz;
    EXPECT_LT(CallNode::colourDistance(heard.colour, side.farColour), 60) << heard.colour.toStdString();
  }

  // Muted, A sends no voice at all.
  a.send({{"cmd", "mute"}});
  ASSERT_TRUE(a.waitCall([](const QJsonObject& c) { return c.value("micMuted").toBool(); }));
  QTest::qWait(600);
  EXPECT_LT(b.listen().audioPackets, 2.0);
  a.send({{"cmd", "mute"}});
  QTest::qWait(600);
  EXPECT_GE(b.listen().audioPackets, 40.0);

  // A's camera off: the camera is let go and B reads it paused; on again,
  // the call renegotiates and the picture comes back.
  a.send({{"cmd", "camera"}});
  ASSERT_TRUE(a.waitCall([](const QJsonObject& c) { return c.value("cameraOff").toBool(); }));
  EXPECT_FALSE(a.call().value("cameraOpen").toBool());
  ASSERT_TRUE(b.waitCall([](const QJsonObject& c) { return c.value("remoteVideoPaused").toBool(); }));
  a.send({{"cmd", "camera"}});
  ASSERT_TRUE(b.waitCall([](const QJsonObject& c) { return !c.value("remoteVideoPaused").toBool(); }));
  EXPECT_TRUE(a.call().value("cameraOpen").toBool());
  ASSERT_TRUE(a.waitStatus("Updating call settings…"));
  ASSERT_TRUE(b.waitStatus("Negotiated call parameters"));
  QTest::qWait(1000);
  const Heard back = b.listen();
  EXPECT_GE(back.frames, 5.0);
  EXPECT_LT(CallNode::colourDistance(back.colour, 0xff0000), 60) << back.colour.toStdString();

  a.send({{"cmd", "hangup"}});
  ASSERT_TRUE(a.waitPhase("idle") && b.waitPhase("idle"));
  EXPECT_EQ(a.status(), "Call ended");
  EXPECT_EQ(b.status(), "Call ended by remote");
  // Nothing of the call is left: no connection, no camera.
  ASSERT_TRUE(waitFor([&] { return a.lastStats().value("transports").toInt() == 0 && b.lastStats().value("transports").toInt() == 0; }, 3000));
  EXPECT_FALSE(a.call().value("cameraOpen").toBool());
  EXPECT_FALSE(b.call().value("cameraOpen").toBool());
}

}  // namespace

namespace {

// The ice-ufrag of an SDP's first m-line.
QString ufragOf(const QString& sdp) {
  for (const QString& line : sdp.split(QStringLiteral("\r\n")))
    if (line.startsWith(QLatin1String("a=ice-ufrag:"))) return line.mid(12);
  return {};
}

class CallPairRenegotiationTest : public CallPairTest {
protected:
  // The renegotiation offers u1 sent, in order.
  QList<QJsonObject> renegotiationsFrom(const QString& user) {
    QList<QJsonObject> out;
    for (const HubInvocation& i : calls.hub().invocations()) {
      const QJsonObject payload = i.arguments.at(1).toObject();
      if (i.target == u"SendOffer" && calls.userOf(i.connection) == user && payload.value("renegotiation").toBool())
        out << payload;
    }
    return out;
  }
  int sentBy(const QString& method, const QString& user) {
    int n = 0;
    for (const HubInvocation& i : calls.hub().invocations())
      if (i.target == method && calls.userOf(i.connection) == user) ++n;
    return n;
  }
  // The hub's delayed answers are let through.
  void release(int ms) {
    for (int i = 0; i < ms / 100; ++i) {
      clock.advance(Millis(100));
      settle(10);
    }
  }
};

TEST_F(CallPairRenegotiationTest, AnOfferResentWhileItsAnswerIsOnTheWayIsNotAnsweredAgain) {
  CallNode a = nodeA();
  CallNode b = nodeB();
  bothUp(a, b);
  // The answer waits at the hub; meanwhile the caller's 3 s resend of the
  // same offer reaches the answering side.
  calls.delay("SendAnswer", Millis(5000));
  a.send({{"cmd", "call"}, {"to", "u2"}, {"video", false}});
  ASSERT_TRUE(b.waitPhase("ringing"));
  b.send({{"cmd", "accept"}, {"video", false}});
  ASSERT_TRUE(waitFor([&] { return sentBy("SendAnswer", "u2") == 1; }, 10000));
  const int offers = sentBy("SendOffer", "u1");
  ASSERT_TRUE(waitFor([&] { return sentBy("SendOffer", "u1") > offers; }, 8000));
  settle(500);
  calls.delay("SendAnswer", Millis(0));
  release(5000);
  ASSERT_TRUE(a.waitStatus("Connected") && b.waitStatus("Connected"));
  EXPECT_EQ(sentBy("SendAnswer", "u2"), 1);
  EXPECT_FALSE(b.statuses().contains("Negotiated call parameters"));
}

TEST_F(CallPairRenegotiationTest, RequestsWhileAnOfferIsOutGiveOneOfferOnceItIsAnswered) {
  CallNode a = nodeA();
  CallNode b = nodeB();
  bothUp(a, b);
  connectCall(a, b);
  // Each camera on asks for a renegotiation; the first offer's answer waits
  // at the hub while the second and third are asked for.
  calls.delay("SendAnswer", Millis(4000));
  const auto cameraOn = [&a](bool on) {
    a.send({{"cmd", "camera"}});
    return a.waitCall([on](const QJsonObject& c) { return c.value("cameraOff").toBool() != on; });
  };
  ASSERT_TRUE(cameraOn(false));
  ASSERT_TRUE(cameraOn(true));
  ASSERT_TRUE(waitFor([&] { return renegotiationsFrom("u1").size() == 1; }));
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(cameraOn(false));
    ASSERT_TRUE(cameraOn(true));
  }
  settle(1000);
  EXPECT_EQ(renegotiationsFrom("u1").size(), 1);
  calls.delay("SendAnswer", Millis(0));
  release(4000);
  ASSERT_TRUE(waitFor([&] { return renegotiationsFrom("u1").size() == 2; }));
  settle(1500);
  EXPECT_EQ(renegotiationsFrom("u1").size(), 2);
  QTest::qWait(500);
  EXPECT_GE(b.listen().frames, 5.0);
}

TEST_F(CallPairRenegotiationTest, AHubThatDropsMidCallBringsAFreshPathAndTheMediaGoesOn) {
  CallNode a = nodeA();
  CallNode b = nodeB();
  bothUp(a, b);
  connectCall(a, b);
  ASSERT_TRUE(waitFor([&] { return !a.lastStats().value("ufrag").toString().isEmpty(); }, 3000));
  const QString first = a.lastStats().value("ufrag").toString();
  const auto trace = [&] {
    QStringList o;
    for (const HubInvocation& i : calls.hub().invocations()) {
      if (i.target != u"SendOffer" && i.target != u"SendAnswer") continue;
      o << i.target + " " + calls.userOf(i.connection) + " " + ufragOf(i.arguments.at(1).toObject().value("sdp").toString());
    }
    QString stats;
    for (CallNode* n : {&a, &b}) {
      const auto all = n->process().events("stats");
      for (qsizetype i = std::max<qsizetype>(0, all.size() - 12); i < all.size(); ++i)
        stats += QString::fromUtf8(QJsonDocument(all[i]).toJson(QJsonDocument::Compact)) + "\n";
      stats += "----\n";
      for (const auto& e : n->process().events("state")) stats += QString::fromUtf8(QJsonDocument(e).toJson(QJsonDocument::Compact)) + " ";
      stats += "\n====\n";
    }
    return (o.join(", ") + "\nA: " + a.statuses().join(" | ") + "\nB: " + b.statuses().join(" | ") + "\n" + stats).toStdString();
  };
  calls.hub().closeAll(QStringLiteral("maintenance"), true);
  ASSERT_TRUE(waitFor([&] { return !renegotiationsFrom("u1").isEmpty(); }, 15000));
  const QJsonObject offer = renegotiationsFrom("u1").first();
  EXPECT_TRUE(offer.value("renegotiation").toBool());
  EXPECT_EQ(offer.value("callType"), "video");
  EXPECT_NE(ufragOf(offer.value("sdp").toString()), first);
  ASSERT_TRUE(a.waitStatus("Attempting to re-establish call…"));
  // One transport again on both sides, and the media flows on it.
  ASSERT_TRUE(waitFor([&] {
    return a.lastStats().value("transports").toInt() == 1 && b.lastStats().value("transports").toInt() == 1 &&
           a.lastStats().value("ufrag").toString() != first;
  }, 15000)) << trace();
  // Both sides saw the hub come back: the path may be renegotiated once
  // more; measured once the offers have stopped.
  int offers = -1;
  ASSERT_TRUE(waitFor([&] {
    const int now = int(renegotiationsFrom("u1").size() + renegotiationsFrom("u2").size());
    const bool settled = now == offers;
    offers = now;
    QTest::qWait(2000);
    return settled && a.lastStats().value("transports").toInt() == 1 && b.lastStats().value("transports").toInt() == 1;
  }, 20000)) << trace();
  EXPECT_GE(b.listen().audioPackets, 40.0) << trace();
  EXPECT_GE(a.listen().audioPackets, 40.0) << trace();
}

TEST_F(CallPairRenegotiationTest, ACalleeKilledIsReconnectingAsSoonAsItsMediaStopsAndEndedTwentySecondsAfterItDied) {
  CallNode a = nodeA();
  CallNode b = nodeB();
  bothUp(a, b);
  connectCall(a, b);
  // DTMF first: "12#" reaches B as telephone events.
  a.send({{"cmd", "dtmf"}, {"tones", "12#"}});
  ASSERT_TRUE(b.waitEvent("dtmf", 3, 5000));
  QStringList tones;
  for (const QJsonObject& e : b.process().events("dtmf")) tones << e.value("tone").toString();
  EXPECT_EQ(tones, (QStringList{"1", "2", "#"}));
  EXPECT_TRUE(waitFor([&] { return b.lastStats().value("dtmfPackets").toInt() >= 3; }, 3000));

  b.killHard();
  QElapsedTimer since;
  since.start();
  // The picture stops: said within about a second and a half, long before
  // the path counts as down.
  ASSERT_TRUE(a.waitStatus("Reconnecting…", 8000));
  EXPECT_LT(since.elapsed(), 3000);
  // The dead-peer guard: 5 s of silence make the path down, 15 s more end
  // the call; the path failing meanwhile does not put the end off.
  ASSERT_TRUE(a.waitPhase("idle", 30000)) << a.statuses().join(" | ").toStdString();
  EXPECT_EQ(a.status(), "Call ended — connection lost");
  EXPECT_GT(since.elapsed(), 19000);
  EXPECT_LT(since.elapsed(), 22000);
}

// A callee gone in the first moments of the call, while the caller's
// connection is still settling, is noticed as quickly as one gone later.
TEST_F(CallPairRenegotiationTest, ACalleeKilledJustAfterConnectedIsNoticedWithinTenSeconds) {
  for (const int afterMs : {0, 250}) {
    CallNode a = nodeA();
    CallNode b = nodeB();
    bothUp(a, b);
    a.send({{"cmd", "call"}, {"to", "u2"}, {"video", true}});
    ASSERT_TRUE(b.waitPhase("ringing"));
    b.send({{"cmd", "accept"}, {"video", true}});
    ASSERT_TRUE(a.waitStatus("Connected")) << a.statuses().join(" | ").toStdString();
    // The moment after "Connected" is what each case is about.
    QTest::qWait(afterMs);
    b.killHard();
    QElapsedTimer since;
    since.start();
    EXPECT_TRUE(a.waitStatus("Reconnecting…", 10000)) << afterMs << " ms: " << a.statuses().join(" | ").toStdString();
    EXPECT_LT(since.elapsed(), 10000) << afterMs;
    a.send({{"cmd", "hangup"}});
    EXPECT_TRUE(a.waitPhase("idle", 10000)) << a.statuses().join(" | ").toStdString();
  }
}

}  // namespace
