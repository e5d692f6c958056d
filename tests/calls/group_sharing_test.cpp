// Sharing a screen and sending extra cameras in a group call's mesh between
// three call managers in one process ("u1", "u2", "u3") on the fake
// backend's call hub, with the test capture: every peer gets the screen
// under the announced stream id beside the sharer's camera, and the extra
// cameras in the sharer's camera stream.

#include "calls_fixture.h"

#include "core/config/app_env.h"
#include "features/calls/services/call_manager.h"
#include "platform/webrtc/video_renderer.h"
#include "support/call_test_host.h"
#include "support/fake_call_hub.h"

#include <memory>

namespace {

class GroupSharingTest : public CallsFixture {
protected:
  QJsonObject extraSettings() const override { return {{"callCapture", "test"}, {"iceLocalAddresses", "127.0.0.1"}}; }

  void SetUp() override {
    CallsFixture::SetUp();
    serveCallers(calls, [](const QString& user) { return QJsonObject{{"id", user}, {"email", user + "@example.com"}}; });
    signIn("u1", FakeCallHub::jwtFor("u1"));
    a = &CallManager::instance();
    a->initialize();
    for (const QString user : {"u2", "u3"}) {
      auto m = std::make_unique<CallManager>(
          std::make_unique<CallTestHost>(user, FakeCallHub::jwtFor(user), AppEnv::apiBaseUrl()));
      m->initialize();
      others.push_back(std::move(m));
    }
    ASSERT_TRUE(waitFor([&] { return a->hub().isConnected() && b().hub().isConnected() && c().hub().isConnected(); }, 10000));
  }
  CallManager& b() { return *others.at(0); }
  CallManager& c() { return *others.at(1); }

  // u1 starts a video room with u2 and u3, who both join.
  void formMesh() {
    BackgroundTask<std::optional<QString>> start(a->groups().startGroupCall({"u2", "u3"}, {{"roomName", "Team"}, {"video", true}}, true));
    ASSERT_TRUE(start.wait());
    ASSERT_TRUE(waitFor([&] { return b().hasPendingGroupInvite() && c().hasPendingGroupInvite(); }));
    BackgroundTask<> joinB(b().groups().acceptGroupCall(true));
    BackgroundTask<> joinC(c().groups().acceptGroupCall(true));
    ASSERT_TRUE(waitFor([&] { return meshUp(*a, {"u2", "u3"}) && meshUp(b(), {"u1", "u3"}) && meshUp(c(), {"u1", "u2"}); },
                        20000));
  }
  static bool meshUp(const CallManager& m, const QStringList& peers) {
    if (m.phase() != CallPhase::inCall || !m.groupCall() || m.groupCall()->roster().participants().size() != peers.size())
      return false;
    for (const QString& id : peers) {
      const std::optional<CallMediaStream> stream = m.groupCall()->remoteStreamFor(id);
      if (!m.groupCall()->peerConnected(id) || !stream || stream->videoTracks.isEmpty()) return false;
    }
    return true;
  }
  // What `m` holds as u1's screen: the stream's id, empty for none.
  static QString screenOfU1(const CallManager& m) {
    const std::optional<CallMediaStream> screen = CurrentCall::groupTransport(&m) ? CurrentCall::groupTransport(&m)->remoteScreenStreamFor("u1")
                                                                     : std::nullopt;
    return screen && m.groupCall()->roster().isSharing("u1") && !screen->videoTracks.isEmpty() ? screen->id : QString();
  }

  FakeCallHub calls{backend};
  CallManager* a = nullptr;
  std::vector<std::unique_ptr<CallManager>> others;
};

TEST_F(GroupSharingTest, EveryPeerGetsTheScreenBesideTheCameraUntilTheShareStops) {
  formMesh();
  const QString camera = b().groupCall()->remoteStreamFor("u1")->id;
  ASSERT_TRUE(CurrentCall::canShareScreen(a));
  ASSERT_TRUE(runTask(CurrentCall::startScreenShare(a), Millis(15000)));
  const QString announced = CurrentCall::screenStreamId(a);
  ASSERT_FALSE(announced.isEmpty());
  for (CallManager* peer : {&b(), &c()}) {
    ASSERT_TRUE(waitFor([&] { return screenOfU1(*peer) == announced; }, 15000)) << screenOfU1(*peer).toStdString();
    EXPECT_EQ(peer->groupCall()->remoteStreamFor("u1")->id, camera);
  }

  // A switch keeps what the peers know.
  ASSERT_TRUE(runTask(CurrentCall::switchScreenSource(a, "test")));
  EXPECT_EQ(CurrentCall::screenStreamId(a), announced);
  settle(500);
  EXPECT_EQ(screenOfU1(b()), announced);

  ASSERT_TRUE(runTask(CurrentCall::stopScreenShare(a), Millis(15000)));
  for (CallManager* peer : {&b(), &c()}) {
    ASSERT_TRUE(waitFor([&] { return screenOfU1(*peer).isEmpty(); }, 15000));
    // The camera goes on.
    const std::optional<CallMediaStream> stream = peer->groupCall()->remoteStreamFor("u1");
    ASSERT_TRUE(stream && !stream->videoTracks.isEmpty());
    EXPECT_EQ(stream->id, camera);
  }
}

// The peer of a one-to-one video call follows it into a room and shares
// its screen at once, while its connection in the room is still forming.
TEST_F(GroupSharingTest, AShareStartedAsACallGrowsIntoARoomReachesTheRoom) {
  BackgroundTask<> call(a->startCall("u2", true));
  ASSERT_TRUE(waitFor([&] { return b().hasPendingIncomingOffer(); }));
  BackgroundTask<> answer(b().acceptCall(true));
  ASSERT_TRUE(waitFor([&] { return a->statusMessage() == "Connected" && b().statusMessage() == "Connected"; }, 15000));
  BackgroundTask<std::optional<QString>> upgrade(a->groups().upgradeToGroup("u3", {}));
  ASSERT_TRUE(waitFor([&] { return CurrentCall::groupTransport(&b()) && CurrentCall::canShareScreen(&b()); }, 15000));
  BackgroundTask<> share(CurrentCall::startScreenShare(&b()));
  ASSERT_TRUE(share.wait(15000));
  ASSERT_TRUE(upgrade.wait());
  const QString announced = CurrentCall::screenStreamId(&b());
  ASSERT_FALSE(announced.isEmpty());
  const auto screenOfU2 = [](const CallManager& m) {
    const std::optional<CallMediaStream> screen =
        CurrentCall::groupTransport(&m) ? CurrentCall::groupTransport(&m)->remoteScreenStreamFor("u2") : std::nullopt;
    return screen && m.groupCall()->roster().isSharing("u2") && !screen->videoTracks.isEmpty() ? screen->id : QString();
  };
  EXPECT_TRUE(waitFor([&] { return meshUp(*a, {"u2"}) && meshUp(b(), {"u1"}); }, 15000))
      << a->groupCall()->peerConnected("u2") << b().groupCall()->peerConnected("u1");
  EXPECT_TRUE(waitFor([&] { return screenOfU2(*a) == announced; }, 15000)) << screenOfU2(*a).toStdString();
  // The third person gets the camera and the screen too.
  ASSERT_TRUE(waitFor([&] { return c().hasPendingGroupInvite(); }));
  BackgroundTask<> join(c().groups().acceptGroupCall(true));
  EXPECT_TRUE(waitFor([&] { return meshUp(c(), {"u1", "u2"}) && screenOfU2(c()) == announced; }, 20000))
      << screenOfU2(c()).toStdString();
}

// A share running in a one-to-one call goes on when the call grows into a
// room: both others get it under the same stream id.
TEST_F(GroupSharingTest, AShareRunningWhenTheCallGrowsIntoARoomGoesOnInTheRoom) {
  BackgroundTask<> call(a->startCall("u2", true));
  ASSERT_TRUE(waitFor([&] { return b().hasPendingIncomingOffer(); }));
  BackgroundTask<> answer(b().acceptCall(true));
  ASSERT_TRUE(waitFor([&] { return a->statusMessage() == "Connected" && b().statusMessage() == "Connected"; }, 15000));
  ASSERT_TRUE(runTask(CurrentCall::startScreenShare(a), Millis(15000)));
  const QString announced = CurrentCall::screenStreamId(a);
  ASSERT_FALSE(announced.isEmpty());

  BackgroundTask<std::optional<QString>> upgrade(a->groups().upgradeToGroup("u3", {}));
  ASSERT_TRUE(upgrade.wait(15000));
  ASSERT_TRUE(waitFor([&] { return c().hasPendingGroupInvite(); }));
  BackgroundTask<> join(c().groups().acceptGroupCall(true));
  ASSERT_TRUE(waitFor([&] { return meshUp(*a, {"u2", "u3"}); }, 20000));
  EXPECT_TRUE(a->media().isScreenSharing);
  EXPECT_EQ(CurrentCall::screenStreamId(a), announced);
  for (CallManager* peer : {&b(), &c()})
    EXPECT_TRUE(waitFor([&] { return screenOfU1(*peer) == announced; }, 20000)) << screenOfU1(*peer).toStdString();
}

TEST_F(GroupSharingTest, ExtraCamerasReachEveryPeerAndAnyDropSendsTheWantedOnesAfresh) {
  formMesh();
  ASSERT_TRUE(runTask(a->devices().listCameras()));
  const auto videoFromU1 = [](const CallManager& m) {
    const std::optional<CallMediaStream> stream =
        m.groupCall() ? m.groupCall()->remoteStreamFor("u1") : std::optional<CallMediaStream>();
    return stream ? int(stream->videoTracks.size()) : 0;
  };
  ASSERT_EQ(runTask(CurrentCall::startMultiCamera(a, {"green", "blue"}), Millis(15000)), true);
  for (CallManager* peer : {&b(), &c()}) {
    EXPECT_TRUE(waitFor([&] { return videoFromU1(*peer) == 3; }, 15000)) << videoFromU1(*peer);
    EXPECT_TRUE(waitFor([&] { return CurrentCall::remoteMultiCam(peer, QStringLiteral("u1")).count == 3; }));
  }
  // In a room a dropped camera takes the others with it; the wanted one
  // comes back as a new track.
  const QString blue = a->media().localStream->videoTracks.at(2).id;
  ASSERT_EQ(runTask(CurrentCall::startMultiCamera(a, {"blue"}), Millis(15000)), true);
  ASSERT_EQ(a->media().localStream->videoTracks.size(), 2);
  EXPECT_NE(a->media().localStream->videoTracks.at(1).id, blue);
  for (CallManager* peer : {&b(), &c()}) {
    EXPECT_TRUE(waitFor([&] { return videoFromU1(*peer) == 2; }, 15000)) << videoFromU1(*peer);
    EXPECT_TRUE(waitFor([&] { return CurrentCall::remoteMultiCam(peer, QStringLiteral("u1")).count == 2; }));
  }
  ASSERT_TRUE(runTask(CurrentCall::stopMultiCamera(a), Millis(15000)));
  for (CallManager* peer : {&b(), &c()}) {
    EXPECT_TRUE(waitFor([&] { return videoFromU1(*peer) == 1; }, 15000)) << videoFromU1(*peer);
    EXPECT_TRUE(waitFor([&] { return CurrentCall::remoteMultiCam(peer, QStringLiteral("u1")) == MultiCamState::single(); }));
  }
}

}  // namespace
