// Sharing a screen in a one-to-one call between two call managers on the
// fake backend's call hub, with the test capture: the moving test picture
// stands for the screen, a plain colour for each camera.

#include "calls_fixture.h"

#include "core/config/app_env.h"
#include "core/services/calls/call_manager.h"
#include "platform/webrtc/capture_device_provider.h"
#include "platform/webrtc/video_renderer.h"
#include "platform/webrtc/webrtc_peer_connection.h"
#include "support/call_test_host.h"
#include "support/fake_call_hub.h"

#include <memory>

namespace {

// Puts the process-wide manager (u1, `a`) and a second one built on a test host (u2, `b`) on one
// fake hub, so a test drives both ends of a call and reads either side directly. A test first
// calls connectCall, then acts on `a`. What `b` received shows in its remote streams and in the
// frames watch counts, while shareMessages reads from the hub what u1 announced. The constraints
// test is the exception, needing no call.
class ScreenShareTest : public CallsFixture {
protected:
  QJsonObject extraSettings() const override { return {{"callCapture", "test"}, {"iceLocalAddresses", "127.0.0.1"}}; }

  // The base fixture comes first, then the caller profiles and u1's sign-in, and only then are the
  // managers initialized, each with an identity in place. Both must be connected to the hub before
  // a test goes on, as the offer in connectCall has to find u2 there.
  void SetUp() override {
    CallsFixture::SetUp();
    serveCallers(calls, [](const QString& user) { return QJsonObject{{"id", user}, {"email", user + "@example.com"}}; });
    signIn("u1", FakeCallHub::jwtFor("u1"));
    a = &CallManager::instance();
    b = std::make_unique<CallManager>(
        std::make_unique<CallTestHost>("u2", FakeCallHub::jwtFor("u2"), AppEnv::apiBaseUrl()));
    a->initialize();
    b->initialize();
    ASSERT_TRUE(waitFor([&] { return a->isHubConnected() && b->isHubConnected(); }, 10000));
  }

  // Accepting waits for the offer to be pending at `b`, since before that there is nothing to
  // answer. Both tasks stay in scope until the two phases read inCall, so neither side is dropped
  // half way. Passing false gives a voice call with no video sender.
  void connectCall(bool video) {
    BackgroundTask<> start(a->startCall("u2", video));
    ASSERT_TRUE(waitFor([&] { return b->hasPendingIncomingOffer(); }));
    BackgroundTask<> answer(b->acceptCall(video));
    ASSERT_TRUE(waitFor([&] { return a->phase() == CallPhase::inCall && b->phase() == CallPhase::inCall; }, 15000));
  }

  // The "screenShare" messages u1 sent, in order.
  QList<QJsonObject> shareMessages() {
    QList<QJsonObject> out;
    for (const HubInvocation& i : calls.hub().invocations()) {
      // An invocation with fewer than two arguments gives an empty object instead of an index out
      // of range; its missing type then fails the comparison below.
      const QJsonObject payload = i.arguments.size() > 1 ? i.arguments.at(1).toObject() : QJsonObject();
      if (i.target == "SendReaction" && calls.userOf(i.connection) == "u1" && payload.value("type") == "screenShare")
        out << payload;
    }
    return out;
  }

  // Frames of one of b's remote video tracks, counted with the last size.
  struct Frames {
    std::uint64_t count = 0;
    QSize size;
    QRgb centre = 0;
  };
  // The counts go into the caller's object by reference, so `into` must stay where it is while
  // frames can arrive. Using `listener` as the context ends the connection when the fixture goes.
  void watch(const QString& trackId, Frames& into) {
    VideoRenderer* renderer = b->remoteVideoRenderer(trackId);
    ASSERT_TRUE(renderer) << trackId.toStdString();
    QObject::connect(renderer, &VideoRenderer::frame, &listener, [&into](const QImage& image) {
      ++into.count;
      into.size = image.size();
      into.centre = image.pixel(image.width() / 2, image.height() / 2);
    });
  }
  // Wide margins instead of exact values, because the picture has been through video encoding:
  // (230, 20, 20) counts as red, (255, 80, 0) does not. The initial centre of 0 is not red either,
  // so a wait on this needs a real frame.
  static bool red(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }

  FakeCallHub calls{backend};
  QObject listener;
  CallManager* a = nullptr;
  // Declared last so that it is destroyed first, while the listener and the fake hub it talks to
  // still exist. `a` is only borrowed from CallManager::instance().
  std::unique_ptr<CallManager> b;
};

TEST_F(ScreenShareTest, TheConstraintsAskForFifteenFramesAndNoSound) {
  // The whole map is compared, so this also proves that without a source no deviceId is asked for.
  EXPECT_EQ(CallManager::screenShareConstraints(std::nullopt),
            (QVariantMap{{"audio", false}, {"video", QVariantMap{{"frameRate", QVariantMap{{"ideal", 15}, {"max", 30}}}}}}));
  EXPECT_EQ(CallManager::screenShareConstraints(QStringLiteral("window:42")).value("video").toMap().value("deviceId"),
            (QVariantMap{{"exact", "window:42"}}));
}

TEST_F(ScreenShareTest, AVoiceCallOrAMissingSourceSharesNothing) {
  // Two ways of lacking a video sender give the same error: no call at all here, and a call with
  // voice only further down.
  BackgroundTask<> idle(a->startScreenShare());
  ASSERT_TRUE(idle.wait());
  EXPECT_EQ(idle.error(), "Screen sharing needs an active video sender");

  connectCall(false);
  EXPECT_FALSE(a->canShareScreen());
  BackgroundTask<> voice(a->startScreenShare());
  ASSERT_TRUE(voice.wait());
  EXPECT_EQ(voice.error(), "Screen sharing needs an active video sender");
  // The voice call's single sender is still the only one, so the refused share added nothing to
  // the connection.
  EXPECT_EQ(a->peerConnection()->senders().size(), 1);
  EXPECT_TRUE(shareMessages().isEmpty());
}

TEST_F(ScreenShareTest, AFailedCaptureRollsBackAndTheCallGoesOn) {
  connectCall(true);
  ASSERT_TRUE(a->canShareScreen());
  // Each sender is flattened to "id/track/stream", so comparing the lists before and after catches
  // an added or removed sender as well as one whose track or stream was swapped.
  const auto senders = [&] {
    QStringList out;
    for (const WebRtcSenderInfo& s : a->peerConnection()->senders()) out << s.id + "/" + s.trackId + "/" + s.streamId;
    return out;
  };
  const QStringList sendersBefore = senders();

  // A source that is not there, then a capture that throws.
  BackgroundTask<> missing(a->startScreenShare(QStringLiteral("window:12345")));
  ASSERT_TRUE(missing.wait());
  EXPECT_EQ(missing.error(), "No screen video track was selected");
  // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
  // exception is thereby carried by the task and surfaces when it is awaited, not at the call
  // itself.
  a->screenShare().setCapture([](std::optional<QString>, int) -> QCoro::Task<std::unique_ptr<WebRtcCaptureTrack>> {
    throw std::runtime_error("The portal refused");
    co_return std::unique_ptr<WebRtcCaptureTrack>();
  });
  BackgroundTask<> refused(a->startScreenShare());
  ASSERT_TRUE(refused.wait());
  EXPECT_EQ(refused.error(), "The portal refused");

  // These checks cover both failures together: no busy flag, source or stream id may be left over,
  // and the far side must not have heard of either attempt.
  EXPECT_FALSE(a->isScreenSharing());
  EXPECT_FALSE(a->screenShareBusy());
  EXPECT_FALSE(a->screenSourceId());
  EXPECT_TRUE(a->screenStreamId().isEmpty());
  EXPECT_EQ(senders(), sendersBefore);
  EXPECT_TRUE(shareMessages().isEmpty());
  EXPECT_EQ(a->phase(), CallPhase::inCall);
}

TEST_F(ScreenShareTest, TheFarSideGetsTheScreenUnderTheAnnouncedIdAndKeepsTheCameraAfterTheStop) {
  connectCall(true);
  ASSERT_TRUE(waitFor([&] { return b->remoteStream() && !b->remoteStream()->videoTracks.isEmpty(); }));
  const QString cameraStream = b->remoteStream()->id;
  Frames camera;
  watch(b->remoteStream()->videoTracks.first().id, camera);
  ASSERT_TRUE(waitFor([&] { return red(camera.centre); }));

  QStringList statuses;
  // Status texts replace one another, so each change is recorded as it happens; reading
  // statusMessage() after the task could miss one. Repeats in a row are kept once.
  QObject::connect(&a->changes(), &ChangeNotifier::changed, &listener, [&] {
    if (statuses.isEmpty() || statuses.last() != a->statusMessage()) statuses << a->statusMessage();
  });
  ASSERT_TRUE(runTask(a->startScreenShare(), Millis(10000)));
  EXPECT_TRUE(a->isScreenSharing());
  EXPECT_TRUE(statuses.contains("Sharing screen")) << statuses.join(" | ").toStdString();
  const QString announced = a->screenStreamId();
  ASSERT_FALSE(announced.isEmpty());
  EXPECT_EQ(a->media().screenShareStream->id, announced);
  // The screen goes out on a sender of its own whose msid is the screen stream.
  int screenSenders = 0;
  for (const WebRtcSenderInfo& s : a->peerConnection()->senders())
    if (s.streamId == announced && s.kind == "video") ++screenSenders;
  EXPECT_EQ(screenSenders, 1);

  // The announcement comes through the hub and the picture through the peer connection, so neither
  // implies the other and both are waited for.
  ASSERT_TRUE(waitFor([&] { return b->remoteScreenSharing() && b->remoteScreenStream(); }, 10000));
  EXPECT_EQ(b->remoteScreenStream()->id, announced);
  EXPECT_EQ(b->remoteStream()->id, cameraStream);
  EXPECT_EQ(b->pipRemoteBigStream()->id, announced);
  ASSERT_EQ(shareMessages().size(), 1);
  EXPECT_EQ(shareMessages().last().value("screenStreamId"), announced);
  EXPECT_EQ(shareMessages().last().value("sharing"), true);
  Frames screen;
  watch(b->remoteScreenStream()->videoTracks.first().id, screen);
  ASSERT_TRUE(waitFor([&] { return screen.count > 3; }, 10000));
  EXPECT_EQ(screen.size, QSize(1280, 720));
  EXPECT_FALSE(red(screen.centre));

  // A switch keeps the sender and the announced id, and says nothing new;
  // switching to the source already shared does nothing.
  ASSERT_TRUE(runTask(a->switchScreenSource("test")));
  EXPECT_EQ(a->screenSourceId(), "test");
  EXPECT_EQ(a->screenStreamId(), announced);
  const QString switched = a->media().screenShareStream->videoTracks.first().id;
  ASSERT_TRUE(runTask(a->switchScreenSource("test")));
  EXPECT_EQ(a->media().screenShareStream->videoTracks.first().id, switched);
  const std::uint64_t seen = screen.count;
  // The frames are still counted through the renderer found before the switch, so a rising count
  // shows that the far side kept the same track.
  EXPECT_TRUE(waitFor([&] { return screen.count > seen + 3; }, 10000));
  EXPECT_EQ(shareMessages().size(), 1);

  ASSERT_TRUE(runTask(a->stopScreenShare(), Millis(10000)));
  EXPECT_FALSE(a->isScreenSharing());
  EXPECT_TRUE(statuses.contains("Screen sharing stopped")) << statuses.join(" | ").toStdString();
  EXPECT_FALSE(a->cameraOff());
  ASSERT_TRUE(waitFor([&] { return !b->remoteScreenSharing() && !b->remoteScreenStream(); }, 10000));
  ASSERT_EQ(shareMessages().size(), 2);
  EXPECT_EQ(shareMessages().last().value("sharing"), false);
  EXPECT_FALSE(shareMessages().last().contains("screenStreamId"));
  // Camera and voice go on.
  const std::uint64_t before = camera.count;
  EXPECT_TRUE(waitFor([&] { return camera.count > before + 5 && red(camera.centre); }, 10000));
  // The track count must match before the first entries are compared. That entry has to grow by
  // more than 20 packets in the settled second, for example from 500 to at least 521.
  const auto inbound = b->peerConnection()->inboundRtpPackets();
  settle(1000);
  ASSERT_EQ(b->peerConnection()->inboundRtpPackets().size(), inbound.size());
  EXPECT_GT(b->peerConnection()->inboundRtpPackets().first(), inbound.first() + 20);
}

TEST_F(ScreenShareTest, TheCameraButtonEndsAShareAndHangingUpEndsItSilently) {
  connectCall(true);
  ASSERT_TRUE(runTask(a->startScreenShare(), Millis(10000)));
  const QString camera = a->localStream()->videoTracks.first().id;
  // The camera itself is left alone, and cannot be switched meanwhile.
  ASSERT_TRUE(runTask(a->switchCamera()));
  EXPECT_EQ(a->localStream()->videoTracks.first().id, camera);
  // During a share this button stops the share and leaves the camera on, with the same track as
  // before; it does not toggle the camera.
  ASSERT_TRUE(runTask(a->toggleCamera(), Millis(10000)));
  EXPECT_FALSE(a->isScreenSharing());
  EXPECT_FALSE(a->cameraOff());
  EXPECT_EQ(a->localStream()->videoTracks.first().id, camera);

  ASSERT_TRUE(runTask(a->toggleScreenShare(), Millis(10000)));
  ASSERT_TRUE(a->isScreenSharing());
  // Started, stopped, started.
  ASSERT_TRUE(waitFor([&] { return shareMessages().size() == 3; }));
  ASSERT_TRUE(runTask(a->endCall()));
  EXPECT_FALSE(a->isScreenSharing());
  EXPECT_FALSE(a->media().screenShareStream);
  // An absent message cannot be waited for, so the hub gets 300 ms in which a fourth one could
  // still turn up.
  settle(300);
  EXPECT_EQ(shareMessages().size(), 3);
}

TEST_F(ScreenShareTest, AScreenTakenForTheCameraMovesWhenItIsAnnounced) {
  connectCall(true);
  ASSERT_TRUE(waitFor([&] { return b->remoteStream().has_value(); }));
  // `a` never shares in this test. The announcement is handed straight to `b`, naming a stream it
  // already shows as the camera, which gives the case where the picture arrives ahead of its
  // announcement.
  const QString held = b->remoteStream()->id;
  // The announcement names the stream held as the camera.
  b->handleInboundReaction("u1", {{"type", "screenShare"}, {"sharing", true}, {"screenStreamId", held}});
  ASSERT_TRUE(b->remoteScreenStream());
  EXPECT_EQ(b->remoteScreenStream()->id, held);
  // The stream is moved, not shown twice: once it is the screen, the camera's place is empty.
  EXPECT_FALSE(b->remoteStream());
  b->handleInboundReaction("u1", {{"type", "screenShare"}, {"sharing", false}});
  EXPECT_FALSE(b->remoteScreenSharing());
  EXPECT_FALSE(b->remoteScreenStream());
}

}  // namespace
