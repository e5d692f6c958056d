// Two copies of the app in two processes, each its own account on the fake
// backend's call hub over TLS, each with a whole call manager and test
// capture: a call placed, rung, answered, used and ended as people would.

#include "calls_fixture.h"

#include "call_node.h"
#include "support/fake_call_hub.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <cmath>

namespace {

class CallPairTest : public CallsFixture {
protected:
  void SetUp() override {
    CallsFixture::SetUp();
    calls.serveIceConfig(QJsonObject{{"iceServers", QJsonArray{}}});
    backend.on("GET", "/User/get", [this](const RecordedRequest& r) {
      const QString user = calls.userOfRequest(r);
      const QJsonObject profile = user == u"u1" ? QJsonObject{{"id", "u1"}, {"firstName", "Ada"}, {"lastName", "Lovelace"}}
                                                : QJsonObject{{"id", user}, {"firstName", "Grace"}, {"lastName", "Hopper"}};
      return FakeReply::json(QJsonObject{{"success", true}, {"data", profile}});
    });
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
    const CallNode::Heard heard = side.node.listen();
    EXPECT_GE(heard.audioPackets, 40.0);
    // 640×480 from both processes: a busy machine slows the encoders down.
    EXPECT_GE(heard.frames, 10.0);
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
  const CallNode::Heard back = b.listen();
  EXPECT_GE(back.frames, 10.0);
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
