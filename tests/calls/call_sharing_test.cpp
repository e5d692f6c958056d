// Sharing a screen and sending extra cameras in a one-to-one call between
// two call managers on the fake backend's call hub, with the test capture:
// the moving test picture stands for the screen, a plain colour for each
// camera ("red", "green", "blue").

#include "calls_fixture.h"

#include "core/config/app_env.h"
#include "features/calls/services/call_manager.h"
#include "platform/webrtc/capture_device_provider.h"
#include "platform/webrtc/video_renderer.h"
#include "platform/webrtc/webrtc_peer_connection.h"
#include "support/call_test_host.h"
#include "support/fake_call_hub.h"

#include <memory>

namespace {

// The test capture with its first camera only.
class OneCameraHost final : public CallTestHost {
public:
  using CallTestHost::CallTestHost;
  // Everything the manager opens or lists goes through this provider, so replacing it is enough to
  // make the far side a machine with a single camera.
  CaptureDeviceProvider& capture() override { return m_one; }

private:
  class OneCamera final : public CaptureDeviceProvider {
  public:
    QList<CaptureDevice> microphones() override { return m_all.microphones(); }
    // mid(0, 1) takes at most one entry, so an empty list stays empty.
    QList<CaptureDevice> cameras() override { return m_all.cameras().mid(0, 1); }
    std::unique_ptr<WebRtcCaptureTrack> openMicrophone(const QString& id) override { return m_all.openMicrophone(id); }
    std::unique_ptr<WebRtcCaptureTrack> openCamera(const QString& id, QSize size, int fps) override {
      // The id is checked as well as the list, so a camera hidden from cameras() cannot be opened
      // by naming it: the id of the second one gives nullptr. At least one camera has to exist for
      // first().
      return id == cameras().first().id ? m_all.openCamera(id, size, fps) : nullptr;
    }

  private:
    TestCaptureProvider m_all;
  } m_one;
};

// Joins the process-wide manager (u1, `a`) and a second one on a test host (u2, `b`) through one
// fake hub, for both the screen share and the extra camera tests. Tests start media on `a` through
// CurrentCall and check the result at `b`, by its media state and by frames counted through watch.
// shareMessages tells what u1 announced on the hub. A derived fixture can give `b` a single
// camera, which is decided before `b` is built.
class TwoManagersTest : public CallsFixture {
protected:
  // Read in SetUp, which runs once the fixture is fully constructed; a call from the constructor
  // would not reach a derived override.
  virtual bool farSideHasOneCamera() const { return false; }

protected:
  QJsonObject extraSettings() const override { return {{"callCapture", "test"}, {"iceLocalAddresses", "127.0.0.1"}}; }

  void SetUp() override {
    CallsFixture::SetUp();
    serveCallers(calls, [](const QString& user) { return QJsonObject{{"id", user}, {"email", user + "@example.com"}}; });
    signIn("u1", FakeCallHub::jwtFor("u1"));
    a = &CallManager::instance();
    const QString jwt = FakeCallHub::jwtFor("u2");
    // Both branches convert to a pointer to CallTestHost, the base class, so the manager is built
    // the same way with either host.
    b = std::make_unique<CallManager>(farSideHasOneCamera()
                                          ? std::make_unique<OneCameraHost>("u2", jwt, AppEnv::apiBaseUrl())
                                          : std::make_unique<CallTestHost>("u2", jwt, AppEnv::apiBaseUrl()));
    a->initialize();
    b->initialize();
    // initialize() does not mean connected, so both hubs are waited for; an offer sent earlier
    // could find u2 absent.
    ASSERT_TRUE(waitFor([&] { return a->hub().isConnected() && b->hub().isConnected(); }, 10000));
  }

  // The same `video` value goes to both ends, so the call is either voice or video on both sides.
  // The tasks live until both phases are inCall, and accepting waits for the offer to have
  // arrived.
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
      // Short invocations become an empty object, which the type comparison rejects, so at(1) is
      // read only when a second argument exists.
      const QJsonObject payload = i.arguments.size() > 1 ? i.arguments.at(1).toObject() : QJsonObject();
      if (i.target == "SendReaction" && calls.userOf(i.connection) == "u1" && payload.value("type") == "screenShare")
        out << payload;
    }
    return out;
  }

  // Frames of one of b's remote video tracks, counted with the last size
  // and the colour at its centre.
  struct Frames {
    std::uint64_t count = 0;
    QSize size;
    // 0 matches none of the colour tests below, so a track without a frame yet is never taken for
    // a camera.
    QRgb centre = 0;
  };
  // Looks the renderer up by track id, so the track must already be known to `b`. The connection
  // writes into `into` by reference, which therefore must not move or go away while frames arrive.
  void watch(const QString& trackId, Frames& into) {
    VideoRenderer* renderer = b->trackRenderer(trackId);
    ASSERT_TRUE(renderer) << trackId.toStdString();
    QObject::connect(renderer, &VideoRenderer::frame, &listener, [&into](const QImage& image) {
      ++into.count;
      into.size = image.size();
      into.centre = image.pixel(image.width() / 2, image.height() / 2);
    });
  }
  // The three tests exclude one another, as each wants its own channel above 200 and the other two
  // below 60. The margins allow for the colour shift of video encoding.
  static bool red(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }
  static bool green(QRgb c) { return qGreen(c) > 200 && qRed(c) < 60 && qBlue(c) < 60; }
  static bool blue(QRgb c) { return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60; }

  FakeCallHub calls{backend};
  QObject listener;
  CallManager* a = nullptr;
  // Destroyed before the members above it, so the manager is gone before the listener and the fake
  // hub are.
  std::unique_ptr<CallManager> b;
};

using ScreenShareTest = TwoManagersTest;
using ExtraCamerasTest = TwoManagersTest;

TEST_F(ScreenShareTest, TheConstraintsAskForFifteenFramesAndNoSound) {
  // Comparing the complete map also rules out a deviceId when no source is given; with one, the id
  // is asked for as "exact".
  EXPECT_EQ(CallScreenShare::constraints(std::nullopt),
            (QVariantMap{{"audio", false}, {"video", QVariantMap{{"frameRate", QVariantMap{{"ideal", 15}, {"max", 30}}}}}}));
  EXPECT_EQ(CallScreenShare::constraints(QStringLiteral("window:42")).value("video").toMap().value("deviceId"),
            (QVariantMap{{"exact", "window:42"}}));
}

TEST_F(ScreenShareTest, AVoiceCallOrAMissingSourceSharesNothing) {
  BackgroundTask<> idle(CurrentCall::startScreenShare(a));
  ASSERT_TRUE(idle.wait());
  EXPECT_EQ(idle.error(), "Screen sharing needs an active video sender");

  connectCall(false);
  EXPECT_FALSE(CurrentCall::canShareScreen(a));
  BackgroundTask<> voice(CurrentCall::startScreenShare(a));
  ASSERT_TRUE(voice.wait());
  EXPECT_EQ(voice.error(), "Screen sharing needs an active video sender");
  // One sender, the voice, is all the connection holds after the refusal.
  EXPECT_EQ(CurrentCall::peerConnection(a)->senders().size(), 1);
  EXPECT_TRUE(shareMessages().isEmpty());
}

TEST_F(ScreenShareTest, AFailedCaptureRollsBackAndTheCallGoesOn) {
  connectCall(true);
  ASSERT_TRUE(CurrentCall::canShareScreen(a));
  // Taken again after both failures: "id/track/stream" for each sender shows a replaced track or
  // stream even if the number of senders is unchanged.
  const auto senders = [&] {
    QStringList out;
    for (const WebRtcSenderInfo& s : CurrentCall::peerConnection(a)->senders()) out << s.id + "/" + s.trackId + "/" + s.streamId;
    return out;
  };
  const QStringList sendersBefore = senders();

  // A source that is not there, then a capture that throws.
  BackgroundTask<> missing(CurrentCall::startScreenShare(a, QStringLiteral("window:12345")));
  ASSERT_TRUE(missing.wait());
  EXPECT_EQ(missing.error(), "No screen video track was selected");
  // co_return, though unreachable, turns the lambda into a coroutine, so the exception travels in
  // the returned task the way a failing asynchronous capture would deliver it.
  CurrentCall::screenShare(a)->setCapture([](std::optional<QString>, int) -> QCoro::Task<std::unique_ptr<WebRtcCaptureTrack>> {
    throw std::runtime_error("The portal refused");
    co_return std::unique_ptr<WebRtcCaptureTrack>();
  });
  BackgroundTask<> refused(CurrentCall::startScreenShare(a));
  ASSERT_TRUE(refused.wait());
  EXPECT_EQ(refused.error(), "The portal refused");

  EXPECT_FALSE(a->media().isScreenSharing);
  EXPECT_FALSE(CurrentCall::screenShareBusy(a));
  EXPECT_FALSE(CurrentCall::screenSourceId(a));
  EXPECT_TRUE(CurrentCall::screenStreamId(a).isEmpty());
  EXPECT_EQ(senders(), sendersBefore);
  EXPECT_TRUE(shareMessages().isEmpty());
  EXPECT_EQ(a->phase(), CallPhase::inCall);
}

TEST_F(ScreenShareTest, TheFarSideGetsTheScreenUnderTheAnnouncedIdAndKeepsTheCameraAfterTheStop) {
  connectCall(true);
  ASSERT_TRUE(waitFor([&] { return b->media().remoteStream && !b->media().remoteStream->videoTracks.isEmpty(); }));
  const QString cameraStream = b->media().remoteStream->id;
  Frames camera;
  watch(b->media().remoteStream->videoTracks.first().id, camera);
  ASSERT_TRUE(waitFor([&] { return red(camera.centre); }));

  QStringList statuses;
  // Collects the passing status texts while the tasks run, since only the latest can be read
  // afterwards. The list is checked once for the start and once for the stop.
  QObject::connect(&a->changes(), &ChangeNotifier::changed, &listener, [&] {
    if (statuses.isEmpty() || statuses.last() != a->statusMessage()) statuses << a->statusMessage();
  });
  ASSERT_TRUE(runTask(CurrentCall::startScreenShare(a), Millis(10000)));
  EXPECT_TRUE(a->media().isScreenSharing);
  EXPECT_TRUE(statuses.contains("Sharing screen")) << statuses.join(" | ").toStdString();
  const QString announced = CurrentCall::screenStreamId(a);
  ASSERT_FALSE(announced.isEmpty());
  EXPECT_EQ(a->media().screenShareStream->id, announced);
  // The screen goes out on a sender of its own whose msid is the screen stream.
  int screenSenders = 0;
  for (const WebRtcSenderInfo& s : CurrentCall::peerConnection(a)->senders())
    if (s.streamId == announced && s.kind == "video") ++screenSenders;
  EXPECT_EQ(screenSenders, 1);

  // Flag and stream arrive by different ways, hub message and peer connection, in no order the
  // test may rely on.
  ASSERT_TRUE(waitFor([&] { return b->media().remoteScreenSharing && b->media().remoteScreenStream; }, 10000));
  EXPECT_EQ(b->media().remoteScreenStream->id, announced);
  EXPECT_EQ(b->media().remoteStream->id, cameraStream);
  EXPECT_EQ(CurrentCall::pipRemoteBigStream(b.get())->id, announced);
  ASSERT_EQ(shareMessages().size(), 1);
  EXPECT_EQ(shareMessages().last().value("screenStreamId"), announced);
  EXPECT_EQ(shareMessages().last().value("sharing"), true);
  Frames screen;
  watch(b->media().remoteScreenStream->videoTracks.first().id, screen);
  ASSERT_TRUE(waitFor([&] { return screen.count > 3; }, 10000));
  EXPECT_EQ(screen.size, QSize(1280, 720));
  // The camera is red at its centre, so this tells the shared picture from a camera track that was
  // merely given the screen's id.
  EXPECT_FALSE(red(screen.centre));

  // A switch keeps the sender and the announced id, and says nothing new;
  // switching to the source already shared does nothing.
  ASSERT_TRUE(runTask(CurrentCall::switchScreenSource(a, "test")));
  EXPECT_EQ(CurrentCall::screenSourceId(a), "test");
  EXPECT_EQ(CurrentCall::screenStreamId(a), announced);
  const QString switched = a->media().screenShareStream->videoTracks.first().id;
  ASSERT_TRUE(runTask(CurrentCall::switchScreenSource(a, "test")));
  // An unchanged track id shows that the second switch to "test" did not open a new capture.
  EXPECT_EQ(a->media().screenShareStream->videoTracks.first().id, switched);
  const std::uint64_t seen = screen.count;
  // Counting goes on through the renderer attached before the switch, so new frames here prove the
  // far side's track survived it.
  EXPECT_TRUE(waitFor([&] { return screen.count > seen + 3; }, 10000));
  EXPECT_EQ(shareMessages().size(), 1);

  ASSERT_TRUE(runTask(CurrentCall::stopScreenShare(a), Millis(10000)));
  EXPECT_FALSE(a->media().isScreenSharing);
  EXPECT_TRUE(statuses.contains("Screen sharing stopped")) << statuses.join(" | ").toStdString();
  EXPECT_FALSE(CurrentCall::cameraOff(a));
  ASSERT_TRUE(waitFor([&] { return !b->media().remoteScreenSharing && !b->media().remoteScreenStream; }, 10000));
  ASSERT_EQ(shareMessages().size(), 2);
  EXPECT_EQ(shareMessages().last().value("sharing"), false);
  EXPECT_FALSE(shareMessages().last().contains("screenStreamId"));
  // Camera and voice go on.
  const std::uint64_t before = camera.count;
  EXPECT_TRUE(waitFor([&] { return camera.count > before + 5 && red(camera.centre); }, 10000));
  const auto inbound = CurrentCall::peerConnection(b.get())->inboundRtpPackets();
  settle(1000);
  ASSERT_EQ(CurrentCall::peerConnection(b.get())->inboundRtpPackets().size(), inbound.size());
  // More than 20 further packets within the settled second are needed on the first entry; a count
  // of 300 would have to reach at least 321.
  EXPECT_GT(CurrentCall::peerConnection(b.get())->inboundRtpPackets().first(), inbound.first() + 20);
}

TEST_F(ScreenShareTest, TheCameraButtonEndsAShareAndHangingUpEndsItSilently) {
  connectCall(true);
  ASSERT_TRUE(runTask(CurrentCall::startScreenShare(a), Millis(10000)));
  const QString camera = a->media().localStream->videoTracks.first().id;
  // The camera itself is left alone, and cannot be switched meanwhile.
  ASSERT_TRUE(runTask(CurrentCall::switchCamera(a)));
  EXPECT_EQ(a->media().localStream->videoTracks.first().id, camera);
  // With a share running, the camera button means "stop the share": the camera stays on and keeps
  // its track.
  ASSERT_TRUE(runTask(CurrentCall::toggleCamera(a), Millis(10000)));
  EXPECT_FALSE(a->media().isScreenSharing);
  EXPECT_FALSE(CurrentCall::cameraOff(a));
  EXPECT_EQ(a->media().localStream->videoTracks.first().id, camera);

  ASSERT_TRUE(runTask(CurrentCall::toggleScreenShare(a), Millis(10000)));
  ASSERT_TRUE(a->media().isScreenSharing);
  // Started, stopped, started.
  ASSERT_TRUE(waitFor([&] { return shareMessages().size() == 3; }));
  ASSERT_TRUE(runTask(a->endCall()));
  EXPECT_FALSE(a->media().isScreenSharing);
  EXPECT_FALSE(a->media().screenShareStream);
  // Gives a stray stop message 300 ms to reach the hub before the count is taken as final.
  settle(300);
  EXPECT_EQ(shareMessages().size(), 3);
}

// The peer's side goes silent: while the call says "Reconnecting…" (from
// the moment its media stops) no share or extra camera starts into it, and
// with nothing back it ends 15 s after the path counted as down, later
// drops of the same path not putting that off.
TEST_F(ScreenShareTest, ADroppedPathTakesNoNewMediaAndEndsFifteenSecondsLater) {
  connectCall(true);
  ASSERT_TRUE(CurrentCall::peerConnection(b.get()));
  // Only the connection is closed. `b` does not hang up through its manager, so `a` has to notice
  // the loss from the media path itself.
  CurrentCall::peerConnection(b.get())->close();
  ASSERT_TRUE(waitFor([&] { return a->statusMessage() == u"Reconnecting\u2026"; }, 20000)) << a->statusMessage().toStdString();
  // Checked twice, here and once the guard exists, because sharing must be refused from the first
  // sign of trouble and not only from the moment the countdown runs.
  EXPECT_FALSE(CurrentCall::canShareScreen(a));
  ASSERT_TRUE(waitFor([&] { return a->call()->link().hasDisconnectGuard(); }, 20000));
  EXPECT_FALSE(CurrentCall::canShareScreen(a));
  const qsizetype senders = CurrentCall::peerConnection(a)->senders().size();
  BackgroundTask<> share(CurrentCall::startScreenShare(a));
  ASSERT_TRUE(share.wait());
  EXPECT_FALSE(share.error().isEmpty());
  // Compared with false on purpose: runTask gives an optional, and an empty one from a task that
  // did not finish is not equal to false.
  EXPECT_EQ(runTask(CurrentCall::startMultiCamera(a, {"green"})), false);
  EXPECT_EQ(CurrentCall::peerConnection(a)->senders().size(), senders);
  EXPECT_TRUE(shareMessages().isEmpty());

  // The test clock is moved, so the limit is tried on both sides without real waiting: after 14000
  // ms the call must still be live, and another 1100 ms makes 15100, just past the 15000 ms limit.
  clock.advance(Millis(14000));
  settle();
  EXPECT_TRUE(a->isCallLive()) << a->statusMessage().toStdString();
  clock.advance(Millis(1100));
  ASSERT_TRUE(waitFor([&] { return a->phase() == CallPhase::idle; }, 5000)) << a->statusMessage().toStdString();
  EXPECT_EQ(a->statusMessage(), "Call ended — connection lost");
}

TEST_F(ScreenShareTest, AScreenTakenForTheCameraMovesWhenItIsAnnounced) {
  connectCall(true);
  ASSERT_TRUE(waitFor([&] { return b->media().remoteStream.has_value(); }));
  const QString held = b->media().remoteStream->id;
  // The announcement names the stream held as the camera.
  b->inbound().onReaction("u1", {{"type", "screenShare"}, {"sharing", true}, {"screenStreamId", held}});
  ASSERT_TRUE(b->media().remoteScreenStream);
  EXPECT_EQ(b->media().remoteScreenStream->id, held);
  EXPECT_FALSE(b->media().remoteStream);
  b->inbound().onReaction("u1", {{"type", "screenShare"}, {"sharing", false}});
  EXPECT_FALSE(b->media().remoteScreenSharing);
  EXPECT_FALSE(b->media().remoteScreenStream);
}

TEST_F(ExtraCamerasTest, TwoExtraCamerasReachTheFarSideSmallerAndSlowerWithTheirLabels) {
  connectCall(true);
  // Three cameras exist, yet the capability still asks for a second one: it knows of them only
  // after listCameras() has run.
  EXPECT_EQ(a->devices().multiCamCapability().code, MultiCamCapabilityCode::connectSecondCamera);
  const QList<CameraOption> cameras = runTask(a->devices().listCameras()).value_or(QList<CameraOption>());
  ASSERT_EQ(cameras.size(), 3);
  EXPECT_EQ(cameras.at(1), (CameraOption{"green", "Test camera (green)", std::nullopt}));
  EXPECT_EQ(a->devices().multiCamCapability(),
            (MultiCamCapability{true, 3, "Pick up to 3 cameras to send at once.", MultiCamCapabilityCode::pickUpTo}));

  // Repeats, blanks and more than the capability allows are left out.
  ASSERT_EQ(runTask(CurrentCall::startMultiCamera(a, {"green", " ", "green", "blue", "red"}), Millis(10000)), true);
  const MultiCamState sent{3,
                           {{0, "Camera 1", QString()}, {1, "Test camera (green)", QString()}, {2, "Test camera (blue)", QString()}}};
  EXPECT_EQ(CurrentCall::localMultiCam(a), sent);
  EXPECT_TRUE(CurrentCall::isMultiCameraActive(a));
  EXPECT_EQ(a->media().localStream->videoTracks.size(), 3);
  ASSERT_TRUE(waitFor([&] { return b->media().remoteStream && b->media().remoteStream->videoTracks.size() == 3; }, 10000));
  // The labels are waited for apart from the tracks, as three tracks at the far side do not yet
  // mean that the labels have come.
  ASSERT_TRUE(waitFor([&] { return CurrentCall::remoteMultiCam(b.get(), std::nullopt) == sent; }));

  // Sized once and never changed afterwards, because the frame handlers and the pointers taken
  // below refer to its elements.
  QList<Frames> frames(3);
  for (int i = 0; i < 3; ++i) watch(b->media().remoteStream->videoTracks.at(i).id, frames[i]);
  // Finds a track by what it shows, so the test does not depend on the order in which the far side
  // lists them. It gives nullptr until a frame of that colour has come.
  const auto byColour = [&](bool (*colour)(QRgb)) -> const Frames* {
    for (const Frames& f : frames)
      if (colour(f.centre)) return &f;
    return nullptr;
  };
  ASSERT_TRUE(waitFor([&] { return byColour(red) && byColour(green) && byColour(blue); }, 10000));
  EXPECT_EQ(byColour(red)->size, QSize(640, 480));
  const Frames* extras[] = {byColour(green), byColour(blue)};
  // The counts are noted before the pause so that the start-up frames stay out of the rate. Over 3
  // s, 60 new frames make 20 a second; the bounds accept 9 to 66.
  const std::uint64_t counted[] = {extras[0]->count, extras[1]->count};
  settle(3000);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(extras[i]->size, QSize(640, 360));
    // 20 a second at most; a loaded machine delivers far fewer.
    const double fps = double(extras[i]->count - counted[i]) / 3.0;
    EXPECT_GE(fps, 3) << i;
    EXPECT_LE(fps, 22) << i;
  }

  // A smaller set drops only the camera no longer wanted.
  const QString blueTrack = a->media().localStream->videoTracks.at(2).id;
  ASSERT_EQ(runTask(CurrentCall::startMultiCamera(a, {"blue"}), Millis(10000)), true);
  ASSERT_EQ(a->media().localStream->videoTracks.size(), 2);
  EXPECT_EQ(a->media().localStream->videoTracks.at(1).id, blueTrack);
  EXPECT_EQ(CurrentCall::localMultiCam(a).labels.at(1).label, "Test camera (blue)");

  ASSERT_TRUE(runTask(CurrentCall::stopMultiCamera(a), Millis(10000)));
  EXPECT_FALSE(CurrentCall::isMultiCameraActive(a));
  EXPECT_EQ(CurrentCall::localMultiCam(a), MultiCamState::single());
  EXPECT_EQ(a->media().localStream->videoTracks.size(), 1);
  ASSERT_TRUE(waitFor([&] { return b->media().remoteStream && b->media().remoteStream->videoTracks.size() == 1; }, 10000));
  EXPECT_TRUE(waitFor([&] { return CurrentCall::remoteMultiCam(b.get(), std::nullopt) == MultiCamState::single(); }));
  // Stopped tracks keep their last colour in `frames`, but only the main camera is red, so this
  // still picks the right one, and its count must go on rising.
  const std::uint64_t before = byColour(red)->count;
  EXPECT_TRUE(waitFor([&] { return byColour(red) && byColour(red)->count > before + 5; }));
}

TEST_F(ExtraCamerasTest, NoExtraCameraDuringAShareOrOutsideAVideoCall) {
  // Listing first makes the cameras known, so the refusal that follows comes from there being no
  // call and not from the capability.
  ASSERT_TRUE(runTask(a->devices().listCameras()));
  EXPECT_EQ(runTask(CurrentCall::startMultiCamera(a, {"green"})), false);
  connectCall(true);
  ASSERT_TRUE(runTask(CurrentCall::startScreenShare(a), Millis(10000)));
  EXPECT_EQ(runTask(CurrentCall::startMultiCamera(a, {"green"})), false);
  EXPECT_EQ(a->media().localStream->videoTracks.size(), 1);
  // Hanging up drops the extra cameras with the connection.
  ASSERT_TRUE(runTask(CurrentCall::stopScreenShare(a), Millis(10000)));
  // The same request that failed during the share now succeeds, which ties the earlier refusal to
  // the share alone.
  ASSERT_EQ(runTask(CurrentCall::startMultiCamera(a, {"green"}), Millis(10000)), true);
  ASSERT_TRUE(runTask(a->endCall()));
  EXPECT_FALSE(CurrentCall::isMultiCameraActive(a));
  EXPECT_FALSE(a->media().localStream);
}

// Changes nothing but the host given to `b`; `a` still has all the test cameras.
class OneCameraTest : public TwoManagersTest {
protected:
  bool farSideHasOneCamera() const override { return true; }
};

TEST_F(OneCameraTest, ASingleCameraAsksForASecondOneAndSendsNothingMore) {
  connectCall(true);
  // The list has to be read first here too, so that the count of 1 in the capability comes from a
  // real listing.
  ASSERT_EQ(runTask(b->devices().listCameras()).value_or(QList<CameraOption>()).size(), 1);
  EXPECT_EQ(b->devices().multiCamCapability(),
            (MultiCamCapability{false, 1, "Connect a second camera to send multiple views.",
                                MultiCamCapabilityCode::connectSecondCamera}));
  // The roles are turned round: `b` is the one trying to send more, and its refusal must leave its
  // single camera track in place.
  EXPECT_EQ(runTask(CurrentCall::startMultiCamera(b.get(), {"red"})), false);
  EXPECT_EQ(b->media().localStream->videoTracks.size(), 1);
  EXPECT_FALSE(CurrentCall::isMultiCameraActive(b.get()));
}

}  // namespace
