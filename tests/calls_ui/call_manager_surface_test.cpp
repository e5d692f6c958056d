// What the call screens read of the call manager and the push bridge: every
// phase driven by the test setters, the group actions (not built yet)
// refusing or answering "none", and a call that cannot open its media.

#include "support/test_world.h"

#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_push_bridge.h"

#include <gtest/gtest.h>

namespace {

class CallSurfaceTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn("me");
  }
  CallManager& calls() { return CallManager::instance(); }
  // Runs `task` while the clock moves (a call's set-up waits on it); what it threw.
  QString driveFailure(QCoro::Task<> task) {
    auto out = std::make_shared<RunTaskDetail::Outcome<RunTaskDetail::Unit>>();
    RunTaskDetail::collect<void>(std::move(task), out);
    (void)driveUntil(clock, [&] { return out->done; });
    if (!out->error) return {};
    try {
      std::rethrow_exception(out->error);
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what());
    }
  }
};

TEST_F(CallSurfaceTest, ActionsThatNeedARealCallRefuseOrAnswerNone) {
  // No microphone in this world: the start fails and says so.
  EXPECT_EQ(driveFailure(calls().startCall("dana", false)), "no microphone can be opened");
  EXPECT_EQ(calls().statusMessage(), "Call failed to start");
  EXPECT_EQ(calls().phase(), CallPhase::idle);
  // Without an offer or invite the answers do nothing.
  EXPECT_TRUE(runTask(calls().acceptCall(true)));
  EXPECT_TRUE(runTask(calls().groups().acceptGroupCall(true)));
  const auto room = runTask(calls().groups().startGroupCall({"a", "b"}, {}, true));
  ASSERT_TRUE(room);
  EXPECT_FALSE(*room);
  const auto upgraded = runTask(calls().groups().upgradeToGroup("a", {}));
  ASSERT_TRUE(upgraded);
  EXPECT_FALSE(*upgraded);
  EXPECT_TRUE(runTask(calls().groups().inviteToGroup("a")));
  EXPECT_EQ(CurrentCall::groupTransport(&calls()), nullptr);
  EXPECT_TRUE(!calls().groupCall() || calls().groupCall()->roster().participants().isEmpty());
  EXPECT_TRUE(!calls().groupCall() || calls().groupCall()->roster().pendingInvitees().isEmpty());
  EXPECT_FALSE(calls().media().localStream);

  calls().setPendingIncoming(PendingCallOffer{true, "dana", "c1"});
  EXPECT_TRUE(calls().pendingOffer() && calls().pendingOffer()->hasVideo());
  EXPECT_EQ(driveFailure(calls().acceptCall(true)), "no microphone can be opened");
  EXPECT_EQ(calls().statusMessage(), "Call failed to connect");
  EXPECT_TRUE(calls().hasPendingIncomingOffer()) << "a failed answer keeps the offer ringing";
  // The decline cannot reach dana (no hub here), but the ringing stops.
  EXPECT_EQ(driveFailure(calls().declineCall()), "Call hub not connected");
  EXPECT_FALSE(calls().hasPendingIncomingOffer());
  EXPECT_FALSE(calls().pendingOffer() && calls().pendingOffer()->hasVideo());
  EXPECT_EQ(calls().statusMessage(), "Call declined");

  // Without a hub the room cannot be joined: the attempt ends, and so does the invite.
  calls().setPendingIncoming(std::nullopt, true);
  ASSERT_TRUE(runTask(calls().groups().acceptGroupCall(false)));
  EXPECT_FALSE(calls().hasPendingGroupInvite());
  EXPECT_EQ(calls().statusMessage(), "Failed to join group call");
  EXPECT_EQ(CurrentCall::groupTransport(&calls()), nullptr);
  EXPECT_FALSE(calls().media().localStream);
  calls().setPendingIncoming(std::nullopt, true);
  ASSERT_TRUE(runTask(calls().groups().declineGroupCall()));
  EXPECT_FALSE(calls().hasPendingGroupInvite());
  EXPECT_EQ(calls().statusMessage(), "Group call declined");
}

TEST_F(CallSurfaceTest, EndingACallReturnsToIdleWithItsStatusAndForgetsTheMedia) {
  calls().setCallState(CallPhase::inCall, "dana", true, QStringLiteral("Connected"));
  CallMediaState media;
  media.localStream = CallMediaStream{"local", {{"cam", true}}, {{"mic", true}}};
  media.remoteStream = CallMediaStream{"remote", {{"v", false}}, {}};
  media.remoteVideoPaused = true;
  calls().setMediaState(media);
  EXPECT_EQ(calls().media().remoteStream->videoTracks.first().enabled, false);
  EXPECT_TRUE(calls().media().remoteVideoPaused);

  // Listeners see idle with the end's own status, then "Call ended".
  QStringList seen;
  QObject listener;
  QObject::connect(&calls().changes(), &ChangeNotifier::changed, &listener, [&] {
    if (calls().phase() == CallPhase::idle && (seen.isEmpty() || seen.last() != calls().statusMessage()))
      seen << calls().statusMessage();
  });
  ASSERT_TRUE(runTask(calls().endCall(QStringLiteral("No answer"))));
  EXPECT_EQ(calls().phase(), CallPhase::idle);
  EXPECT_EQ(seen, (QStringList{"No answer", "Call ended"}));
  EXPECT_TRUE(calls().peerUserId().isEmpty());
  EXPECT_FALSE(calls().media().localStream);
  EXPECT_FALSE(calls().media().remoteVideoPaused);
}

TEST_F(CallSurfaceTest, TheCallPageFlagsFollowMinimiseAndVisibility) {
  auto& visible = CallPushBridge::callPageVisibleNotifier();
  auto& minimised = CallPushBridge::minimizedNotifier();
  CallPushBridge::markCallPageVisible(true);
  EXPECT_TRUE(visible.value());
  CallPushBridge::minimizeCall();
  EXPECT_TRUE(minimised.value());
  EXPECT_FALSE(CallPushBridge::isCallPageVisible()) << "minimised, the page is no longer on screen";
  CallPushBridge::markCallPageVisible(true);
  EXPECT_FALSE(minimised.value()) << "showing the page ends the minimised state";

  CallPushBridge::requestIncomingCallPage();
  EXPECT_TRUE(CallPushBridge::incomingCallPageRequested().value());
  CallPushBridge::clearIncomingCallPageRequest();
  EXPECT_FALSE(CallPushBridge::incomingCallPageRequested().value());
}

}  // namespace
