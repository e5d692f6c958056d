/*
 * Runs camera viewers against a fake backend and stream hub, in some tests with the webcam host in
 * the same process, and checks statuses, states and hub messages from start to stop. A start goes
 * through the hub to the host, and the frames come back over WebRTC into a renderer that Watch
 * samples. Timers follow the world's clock, which drive moves on, while gathering and media take
 * real time, so a wait has to suit what it waits for. The host service and the viewers' hubs are
 * shared instances, so viewers in one test can affect each other.
 */
#include "realtime/background_task.h"
#include "support/fake_camera_stream_hub.h"
#include "support/test_world.h"

#include "core/runtime/async.h"
#include "core/services/cameras/local_camera_host_service.h"
#include "features/camera_streaming/services/camera_webrtc_manager.h"
#include "platform/webrtc/capture_device_provider.h"
#include "platform/webrtc/video_renderer.h"
#include "platform/webrtc/webrtc_peer_connection.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QProcess>

namespace {

// What a manager showed, change by change, and the frames of its stream.
struct Watch {
  // Starts from what the manager shows now.
  explicit Watch(CameraViewerConnection& m) : manager(m) {
    // Entry 0 is what was shown before any change, so statuses[1] is the first change. No status
    // is recorded as empty text.
    statuses << m.status().value_or(QString());
    states << m.state();
    QObject::connect(&m, &ChangeNotifier::changed, &m, [this] {
      const QString status = manager.status().value_or(QString());
      // Only changes are kept: a notification that repeats the last value adds nothing, while a
      // value that comes back later is recorded again. This lets a test compare the whole list.
      if (statuses.isEmpty() || statuses.last() != status) statuses << status;
      if (states.isEmpty() || states.last() != manager.state()) states << manager.state();
      // Each new stream brings a renderer that has to be connected once. Comparing with the last
      // one keeps further notifications from connecting it again, which would count its frames
      // twice.
      if (manager.remoteStream() && manager.remoteStream() != renderer) {
        renderer = manager.remoteStream();
        renderer->setTargetSize(QSize(160, 120));
        QObject::connect(renderer, &VideoRenderer::frame, renderer, [this](const QImage& image) {
          last = image;
          ++frames;
        });
      }
    });
  }
  // Tells the test colours apart by the middle pixel: red is (true, false), green (false, true)
  // and blue (false, false). Without an image the answer is false whatever is asked, so a missing
  // frame does not pass for blue.
  bool centre(bool red, bool green) const {
    if (last.isNull()) return false;
    const QRgb c = last.pixel(last.width() / 2, last.height() / 2);
    return (qRed(c) > 150) == red && (qGreen(c) > 100) == green;
  }
  CameraViewerConnection& manager;
  QStringList statuses;
  QList<CameraStreamState> states;
  // Clears itself when the renderer is deleted, so a stale address is not compared with that of a
  // later stream.
  QPointer<VideoRenderer> renderer;
  QImage last;
  int frames = 0;
};

// World for viewer tests: a fake hub on the fake backend, coloured test webcams instead of
// devices, and helpers that read what reached the hub. The host runs only in tests that call
// startHost.
class CameraViewerWorld : public TestWorld {
protected:
  // Test capture replaces real devices, and ICE is held to the loopback address.
  QJsonObject extraSettings() const override { return {{"callCapture", "test"}, {"iceLocalAddresses", "127.0.0.1"}}; }

  void SetUp() override {
    TestWorld::SetUp();
    // The hub tells users by their token, so the one that signIn("u1") uses has to be known before
    // a viewer connects.
    streams.setUserForToken("access-1", "u1");
    streams.serveRegistry();
    // No ICE servers, so connections have only the local addresses to work with.
    backend.on("GET", "/Call/ice-config",
               FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"iceServers", QJsonArray{}}}}}));
  }

  // Puts the test capture in place before the host starts, so no stream can open a real device.
  // True only if the start finished in time and the host reports itself initialized.
  bool startHost() {
    LocalCameraHostService& host = LocalCameraHostService::instance();
    host.setCapture([this](CameraItem camera) -> QCoro::Task<std::unique_ptr<WebRtcCaptureTrack>> {
      auto track = colours.openCamera(camera.localDeviceId.value_or(QString()), QSize(320, 240), 30);
      // The track is handed over to the host; the QPointer only watches it and turns null once it
      // is deleted, which is what allReleased looks for.
      opened << QPointer<WebRtcCaptureTrack>(track.get());
      co_return track;
    });
    return runTask(host.initialize("pc-1", "Desk", "u1"), Millis(15000)) && host.isInitialized();
  }
  // Also true when no track was ever opened, so it says something only after a stream has run.
  bool allReleased() const {
    for (const auto& t : opened)
      if (t) return false;
    return true;
  }
  // Looks up the id under which the host's webcam is registered, so startHost has to come first.
  QString camera(const QString& webcam) const { return streams.cameraIdOf("pc-1", webcam); }
  // Arguments of the calls to one hub method, in log order. Calls of all viewers are mixed, so a
  // count is for the whole test, not for one viewer.
  QList<QJsonArray> sent(const QString& method) const {
    QList<QJsonArray> out;
    for (const HubInvocation& inv : streams.hub().invocations())
      if (inv.target == method) out << inv.arguments;
    return out;
  }
  // Waits for a condition while moving the app clock in steps of 10 ms, so timers keep firing
  // during the wait.
  bool drive(const std::function<bool()>& done, int ms = 30000) { return driveUntil(clock, done, ms, Millis(10)); }
  // Frames a second at the viewer over two seconds of real time.
  double rate(const Watch& w) {
    // Divides by the time really spent, not by the two seconds aimed at: 50 frames in 2000 ms give
    // 25.
    const int before = w.frames;
    QElapsedTimer t;
    t.start();
    drive([&] { return t.elapsed() >= 2000; }, 5000);
    return (w.frames - before) * 1000.0 / static_cast<double>(t.elapsed());
  }

  FakeCameraStreamHub streams{backend};
  TestCaptureProvider colours;
  QList<QPointer<WebRtcCaptureTrack>> opened;
};

TEST_F(CameraViewerWorld, TwoTilesWatchTwoWebcamsAndEachGetsItsOwnAnswer) {
  signIn("u1");
  ASSERT_TRUE(startHost());
  CameraTiles::CameraWebRTCManager first, second;
  Watch a(first), b(second);
  // Only the first tile is initialized by hand; the second goes straight to startStream, which has
  // to manage without it.
  ASSERT_TRUE(runTask(first.initialize(), Millis(10000)));
  const QString red = camera("red"), green = camera("green");

  // Neither start is waited for, so both negotiations overlap and a mixed-up answer could show.
  fireAndForget(first.startStream(red), QStringLiteral("test.viewer"));
  fireAndForget(second.startStream(green), QStringLiteral("test.viewer"));
  ASSERT_TRUE(drive([&] { return a.frames > 0 && b.frames > 0; })) << a.statuses.join(" / ").toStdString() << " | "
                                                                    << b.statuses.join(" / ").toStdString();
  EXPECT_EQ(first.state(), CameraStreamState::streaming);
  EXPECT_EQ(second.state(), CameraStreamState::streaming);
  for (const Watch* w : {&a, &b}) {
    // Guards the access to entry 1 below.
    ASSERT_GE(w->statuses.size(), 3);
    EXPECT_EQ(w->statuses[1], "Connecting to camera...");
    EXPECT_TRUE(w->statuses.contains("Stream request accepted")) << w->statuses.join(" / ").toStdString();
    EXPECT_TRUE(w->statuses.contains("Connected") || w->statuses.contains("Streaming"));
  }
  // The webcams deliver 30 frames a second; 20 leaves room for a slow machine.
  EXPECT_GE(rate(a), 20.0);
  // The colours prove that each tile got its own webcam's answer: swapped answers would still give
  // frames, but the wrong ones.
  EXPECT_TRUE(a.centre(true, false));
  EXPECT_TRUE(b.centre(false, true));
  EXPECT_EQ(LocalCameraHostService::instance().streamKeys().size(), 2);

  // Another camera: the old one's stream ends before the new one is asked for.
  const QString blue = camera("blue");
  fireAndForget(first.startStream(blue), QStringLiteral("test.viewer"));
  // Blue is neither red nor green at the centre. The state is checked too, as the image alone does
  // not show that the new start has finished.
  ASSERT_TRUE(drive([&] { return a.centre(false, false) && first.state() == CameraStreamState::streaming; }));
  const QList<HubInvocation> all = streams.hub().invocations();
  // Positions in the hub's log, -1 while not found. A missing end stops at the ASSERT_GE, and a
  // missing request leaves askAt at -1, which fails the comparison after it.
  qsizetype endAt = -1, askAt = -1;
  for (qsizetype i = 0; i < all.size(); ++i) {
    if (all[i].target == "SendCameraStreamEnd" && all[i].arguments.at(0) == red) endAt = i;
    if (all[i].target == "RequestCameraStream" && all[i].arguments.at(0) == blue) askAt = i;
  }
  ASSERT_GE(endAt, 0);
  EXPECT_LT(endAt, askAt);

  fireAndForget(first.stopStream(), QStringLiteral("test.viewer"));
  fireAndForget(second.stopStream(), QStringLiteral("test.viewer"));
  // Waits for the host to let go of both streams before looking at the tracks, which include the
  // red one opened before the switch.
  ASSERT_TRUE(drive([&] { return !LocalCameraHostService::instance().isHosting(); }, 10000));
  EXPECT_TRUE(allReleased());
  EXPECT_EQ(first.state(), CameraStreamState::idle);
  EXPECT_EQ(first.status(), std::nullopt);
}

// Once the half second before the offer is over, the offer waits for the
// gathering to end and no longer: it leaves with the app's clock stopped.
TEST_F(CameraViewerWorld, TheOfferLeavesAsSoonAsTheCandidatesAreGathered) {
  signIn("u1");
  ASSERT_TRUE(startHost());
  CameraViewerScreen::CameraWebRTCManager viewer;
  ASSERT_TRUE(runTask(viewer.initialize(), Millis(10000)));
  fireAndForget(viewer.startStream(camera("red")), QStringLiteral("test.viewer"));
  // In this state the local offer is set but not yet sent. The pointer is tested first because
  // there is no connection until the start has got that far.
  ASSERT_TRUE(drive([&] {
    return viewer.peerConnection() && viewer.peerConnection()->signalingState() == "have-local-offer";
  }));
  // Real time only from here: nothing moves the app's clock.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !sent("SendCameraOffer").isEmpty(); }, 5000));
  // Gathering was over when the offer left, so the sent description can hold all candidates.
  EXPECT_EQ(viewer.peerConnection()->iceGatheringState(), "complete");
  ASSERT_TRUE(drive([&] { return viewer.state() == CameraStreamState::streaming; }));
  fireAndForget(viewer.stopStream(), QStringLiteral("test.viewer"));
  ASSERT_TRUE(drive([&] { return !LocalCameraHostService::instance().isHosting(); }, 10000));
}

// No host runs here and the id belongs to no webcam, so the offer goes out and nothing comes back.
TEST_F(CameraViewerWorld, WithNoAnswerTheStartTimesOutAndEndsTheStream) {
  signIn("u1");
  CameraViewerScreen::CameraWebRTCManager viewer;
  Watch w(viewer);
  fireAndForget(viewer.startStream("cam-nowhere"), QStringLiteral("test.viewer"));
  ASSERT_TRUE(drive([&] { return !sent("SendCameraOffer").isEmpty(); }));
  // The time-out runs on the app clock: move it in long steps rather than
  // wait half a minute. The hub pings as the backend's does (every 15 s):
  // silent, it would fall to the client's own 30 s server time-out, armed
  // by the same answer that armed the connection's.
  ASSERT_TRUE(driveUntil(
      clock,
      [&] {
        streams.hub().ping();
        return viewer.state() != CameraStreamState::connecting;
      },
      60000, Millis(500)));
  // The error is only a stop on the way: the viewer goes back to idle by itself, with no call from
  // the test.
  ASSERT_TRUE(drive([&] { return viewer.state() == CameraStreamState::idle; }, 60000));
  // The first empty entry is the status before the start, the last one the status cleared on the
  // return to idle.
  EXPECT_EQ(w.statuses, (QStringList{"", "Connecting to camera...", "Connection timeout", ""}));
  EXPECT_EQ(w.states, (QList<CameraStreamState>{CameraStreamState::idle, CameraStreamState::connecting,
                                                CameraStreamState::error, CameraStreamState::idle}));
  EXPECT_EQ(sent("SendCameraStreamEnd"), (QList<QJsonArray>{QJsonArray{"cam-nowhere", QJsonObject()}}));
}

// Events count only if they name the camera being watched. Each ignored one must leave status,
// state and camera id as they were, and then a refusal for the right camera must end the start.
TEST_F(CameraViewerWorld, EventsOfOtherCamerasChangeNothingAndARefusalEndsTheStart) {
  signIn("u1");
  CameraTiles::CameraWebRTCManager viewer;
  Watch w(viewer);
  fireAndForget(viewer.startStream("cam-a"), QStringLiteral("test.viewer"));
  ASSERT_TRUE(drive([&] { return !sent("SendCameraOffer").isEmpty(); }));
  fireAndForget(viewer.startStream("cam-b"), QStringLiteral("test.viewer"));
  EXPECT_EQ(viewer.currentCameraId(), "cam-a") << "a start while connecting does nothing";
  ASSERT_TRUE(viewer.peerConnection());

  struct Case {
    const char* what;
    std::function<void()> send;
  };
  // Carries no camera id, and its description is too short to be usable, so the same object serves
  // for the ignored answer and, with an id added, for the failing one.
  const QJsonObject answer{{"sdp", QJsonObject{{"type", "answer"}, {"sdp", "v=0"}}}};
  const std::vector<Case> ignored = {
      {"a response for another camera", [&] { fireAndForget(viewer.handleStreamResponse(false, {{"cameraId", "cam-b"}}), "t"); }},
      {"an answer without a camera", [&] { fireAndForget(viewer.handleAnswer(answer), "t"); }},
      {"a stream end of another camera", [&] { viewer.handleStreamEnd({{"cameraId", "cam-b"}}); }},
  };
  for (const Case& c : ignored) {
    const QStringList before = w.statuses;
    c.send();
    // Gives the event loop time to run the unawaited handler; checking at once could pass before
    // it had done anything.
    QTest::qWait(20);
    EXPECT_EQ(viewer.state(), CameraStreamState::connecting) << c.what;
    EXPECT_EQ(w.statuses, before) << c.what;
    EXPECT_EQ(viewer.currentCameraId(), "cam-a") << c.what;
  }
  // With the right id the answer passes the camera check and fails on its description. That
  // changes the status only: the viewer goes on connecting, with its connection kept.
  QJsonObject badAnswer = answer;
  badAnswer.insert("cameraId", "cam-a");
  ASSERT_TRUE(runTask(viewer.handleAnswer(badAnswer), Millis(5000)));
  ASSERT_TRUE(viewer.status().has_value());
  EXPECT_TRUE(viewer.status()->startsWith("Failed to handle answer: ")) << viewer.status()->toStdString();
  EXPECT_EQ(viewer.state(), CameraStreamState::connecting);

  // Unlike the bad answer, a refusal is final: the connection is dropped and the camera id
  // cleared.
  ASSERT_TRUE(runTask(viewer.handleStreamResponse(false, {{"cameraId", "cam-a"}}), Millis(5000)));
  EXPECT_EQ(viewer.status(), "Stream request denied");
  EXPECT_EQ(viewer.state(), CameraStreamState::error);
  EXPECT_EQ(viewer.peerConnection(), nullptr);
  EXPECT_EQ(viewer.currentCameraId(), std::nullopt);
}

TEST_F(CameraViewerWorld, AConnectWithoutAUserLeavesTheFlagDownAndTheNextStartConnects) {
  CameraTiles::CameraWebRTCManager viewer;
  // The start finishes without throwing; the failure shows only in state and status.
  ASSERT_TRUE(runTask(viewer.startStream("cam-a"), Millis(10000)));
  EXPECT_EQ(viewer.state(), CameraStreamState::error);
  EXPECT_EQ(viewer.status(), "Failed to start stream: Camera hub not connected");
  EXPECT_FALSE(CameraViewerHubs::instance().camerasScreen.hubConnected);
  // No handshake was tried at all, so the attempt ended before reaching the hub.
  EXPECT_EQ(streams.hub().handshakes(), 0);

  signIn("u1");
  // A second manager shares the first one's hub entry. Had the failed attempt left the flag up,
  // this start would take the hub for connected and never make its one handshake.
  CameraTiles::CameraWebRTCManager next;
  fireAndForget(next.startStream("cam-a"), QStringLiteral("test.viewer"));
  ASSERT_TRUE(drive([&] { return !sent("RequestCameraStream").isEmpty(); }));
  EXPECT_TRUE(CameraViewerHubs::instance().camerasScreen.hubConnected);
  EXPECT_EQ(streams.hub().handshakes(), 1);
  EXPECT_EQ(next.state(), CameraStreamState::connecting);
}

TEST_F(CameraViewerWorld, DisposingTwiceStopsOnce) {
  signIn("u1");
  CameraViewerScreen::CameraWebRTCManager viewer;
  fireAndForget(viewer.startStream("cam-a"), QStringLiteral("test.viewer"));
  ASSERT_TRUE(drive([&] { return !sent("SendCameraOffer").isEmpty(); }));
  // Both calls are started before either is waited for, so the second meets a stop that may still
  // be under way.
  BackgroundTask<> once(viewer.dispose());
  BackgroundTask<> twice(viewer.dispose());
  ASSERT_TRUE(drive([&] { return once.done() && twice.done(); }, 10000));
  ASSERT_TRUE(drive([&] { return sent("SendCameraStreamEnd").size() == 1; }, 5000));
  // A moment longer, so that a second end message would have time to arrive and be counted.
  QTest::qWait(100);
  EXPECT_EQ(sent("SendCameraStreamEnd").size(), 1);
  EXPECT_EQ(viewer.state(), CameraStreamState::idle);
}

TEST_F(CameraViewerWorld, TheSessionsEndClosesBothClassesHubs) {
  signIn("u1");
  CameraTiles::CameraWebRTCManager tile;
  CameraViewerScreen::CameraWebRTCManager screen;
  ASSERT_TRUE(runTask(tile.initialize(), Millis(10000)));
  ASSERT_TRUE(runTask(screen.initialize(), Millis(10000)));
  // One connection per class: tiles and screen each have a hub of their own.
  ASSERT_TRUE(QTest::qWaitFor([this] { return streams.hub().openConnections() == 2; }, 5000));
  // The switch made through the tiles' class closes only their hub; the screen's flag is still up
  // afterwards. The count falls to zero only once u2 has signed in.
  ASSERT_TRUE(runTask(CameraTiles::CameraWebRTCManager::disposeSharedHubForAccountSwitch(), Millis(10000)));
  EXPECT_FALSE(CameraViewerHubs::instance().camerasScreen.hubConnected);
  EXPECT_TRUE(CameraViewerHubs::instance().viewerScreen.hubConnected);
  signIn("u2", "access-u2");
  ASSERT_TRUE(QTest::qWaitFor([this] { return streams.hub().openConnections() == 0; }, 5000));
}

}  // namespace

namespace {

TEST_F(CameraViewerWorld, ADropWhileStreamingRestartsIceOnceThreeSecondsLater) {
  signIn("u1");
  ASSERT_TRUE(startHost());
  CameraTiles::CameraWebRTCManager viewer, waiting;
  Watch w(viewer);
  fireAndForget(viewer.startStream(camera("red")), QStringLiteral("test.viewer"));
  ASSERT_TRUE(drive([&] { return w.frames > 0 && viewer.state() == CameraStreamState::streaming; }));
  // Fixes the count at one, so that the second offer can only be the restart's.
  ASSERT_TRUE(drive([&] { return sent("SendCameraOffer").size() == 1; }));

  // The path drops, and drops again while the restart waits.
  const QDateTime droppedAt = clock.nowUtc();
  // The signal is emitted by hand, so the viewer reacts to a drop while the real path is still up.
  Q_EMIT viewer.peerConnection()->iceConnectionStateChanged(QStringLiteral("disconnected"));
  EXPECT_EQ(viewer.status(), "Disconnected");
  EXPECT_TRUE(viewer.iceRestartPending());
  // The second drop comes one second into the wait. If it began the three seconds anew, the offer
  // would leave at about 4000 ms; counted from the first drop it leaves at about 3000, inside the
  // limits below.
  clock.advance(Millis(1000));
  Q_EMIT viewer.peerConnection()->iceConnectionStateChanged(QStringLiteral("disconnected"));
  ASSERT_TRUE(drive([&] { return sent("SendCameraOffer").size() == 2; }, 20000));
  EXPECT_GE(droppedAt.msecsTo(clock.nowUtc()), 3000);
  EXPECT_LT(droppedAt.msecsTo(clock.nowUtc()), 4000) << "one restart, from the first drop";
  const int before = w.frames;
  // More than ten new frames rule out leftovers, and a single transport shows that the restart did
  // not leave a second one beside it.
  ASSERT_TRUE(drive([&] { return w.frames > before + 10 && viewer.peerConnection()->transports() == 1; }, 30000))
      << "frames again over the fresh transport; " << viewer.status().value_or("").toStdString();
  EXPECT_EQ(sent("SendCameraOffer").size(), 2);

  // A failure before the first connection is the time-out's to handle.
  fireAndForget(waiting.startStream("cam-nowhere"), QStringLiteral("test.viewer"));
  ASSERT_TRUE(drive([&] { return waiting.peerConnection() != nullptr; }));
  // This viewer never connected, so the same kind of signal changes its status but schedules no
  // restart.
  Q_EMIT waiting.peerConnection()->iceConnectionStateChanged(QStringLiteral("failed"));
  EXPECT_EQ(waiting.status(), "Connection failed");
  EXPECT_FALSE(waiting.iceRestartPending());
}

}  // namespace

namespace {

// Both ends gather on 10.77.0.1 of a network of the test's own, so taking
// that address away cuts the path under a live stream.
class CameraViewerPrivateNet : public CameraViewerWorld {
protected:
  QJsonObject extraSettings() const override { return {{"callCapture", "test"}, {"iceLocalAddresses", "10.77.0.1"}}; }
  // Runs the system's ip tool to add or remove the address on pn-a, and waits for it. Zero means
  // success; a tool that cannot be started gives a negative value, so the callers' checks for 0
  // catch that too.
  static int ip(const QString& verb) {
    return QProcess::execute(QStringLiteral("ip"), {QStringLiteral("addr"), verb, QStringLiteral("10.77.0.1/24"),
                                                    QStringLiteral("dev"), QStringLiteral("pn-a")});
  }
};

TEST_F(CameraViewerPrivateNet, ACutPathShowsDisconnectedAndARestartThreeSecondsLaterBringsTheFramesBack) {
  // Skips unless the variable is exactly "1", because the test changes the addresses of a network
  // interface.
  if (qEnvironmentVariable("HALVIX_PRIVATE_NET") != QLatin1String("1"))
    GTEST_SKIP() << "needs a network of its own (root, with_private_net.sh)";
  signIn("u1");
  ASSERT_TRUE(startHost());
  CameraTiles::CameraWebRTCManager viewer;
  Watch w(viewer);
  fireAndForget(viewer.startStream(camera("green")), QStringLiteral("test.viewer"));
  ASSERT_TRUE(drive([&] { return w.frames > 5 && viewer.state() == CameraStreamState::streaming; }))
      << w.statuses.join(" / ").toStdString();
  ASSERT_EQ(sent("SendCameraOffer").size(), 1);

  ASSERT_EQ(ip(QStringLiteral("del")), 0);
  // Nothing is emitted by hand here: the connection has to notice the lost path by itself, hence
  // the long limit.
  ASSERT_TRUE(drive([&] { return viewer.status() == QStringLiteral("Disconnected"); }, 20000))
      << w.statuses.join(" / ").toStdString();
  const QDateTime droppedAt = clock.nowUtc();
  EXPECT_TRUE(viewer.iceRestartPending());
  // The address comes back before the restart is due, since the new gathering needs it to find a
  // candidate.
  ASSERT_EQ(ip(QStringLiteral("add")), 0);

  ASSERT_TRUE(drive([&] { return sent("SendCameraOffer").size() == 2; }, 20000));
  // The clock was read after the drop was seen, so the three seconds count from the viewer's
  // notice, not from the cut.
  EXPECT_GE(droppedAt.msecsTo(clock.nowUtc()), 3000);
  EXPECT_LT(droppedAt.msecsTo(clock.nowUtc()), 4000);
  // Counted from the second offer on, so frames from before the cut do not help. The colour check
  // then confirms that the same webcam is back.
  const int before = w.frames;
  ASSERT_TRUE(drive([&] { return w.frames > before + 10; }, 30000))
      << "frames again after the restart; " << w.statuses.join(" / ").toStdString();
  EXPECT_TRUE(w.centre(false, true));
}

}  // namespace
