// The console over a real one-to-one video call: the signed-in user ("me")
// calls "dana", whose own call manager runs in this process with the test
// camera and microphone, on the fake backend's call hub. The console shows
// the status before the call connects, then the timer; the peer's picture is
// the far camera's real frames; the controls act on the call, and a sticker
// the peer sends flies over the console.

#include "real_calls_world.h"

#include "../realtime/background_task.h"

#include "features/calls/services/call.h"
#include "features/calls/services/call_stats_poller.h"
#include "features/calls/services/call_stickers.h"
#include "features/calls/presentation/widgets/call_console_parts.h"
#include "features/calls/presentation/widgets/call_reaction_overlay.h"
#include "platform/webrtc/webrtc_peer_connection.h"


namespace {

class ConsoleRealCallTest : public RealCallsWorld {
protected:
  void SetUp() override {
    RealCallsWorld::SetUp();
    // Dana's side: the green test camera and a 660 Hz tone.
    dana = person("dana", QStringLiteral("tone-660"), QStringLiteral("green"));
    calls().initialize();
    dana->initialize();
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls().hub().isConnected() && dana->hub().isConnected(); }, 10000));
  }
  void TearDown() override {
    if (calls().isCallLive()) {
      BackgroundTask<> end(calls().endCall());
      (void)end.wait();
    }
    window.reset();
    remoteVideo.reset();
    localVideo.reset();
    dana.reset();
    RealCallsWorld::TearDown();
  }
  // The console over the call the manager places; the console's host binds
  // the peer's renderer to the call's stream, here the test does.
  void openOnTheCall() {
    remoteVideo = CallVideoRenderers::make();
    (void)runTask(remoteVideo->initialize());
    localVideo = CallVideoRenderers::make();
    (void)runTask(localVideo->initialize());
    window = std::make_unique<QWidget>();
    window->resize(480, 800);
    auto recording = std::make_unique<RecordingConsoleCalls>();
    port = recording.get();
    console = new HalvixCallConsole(localVideo.get(), remoteVideo.get(), &screen, "Dana Ray", std::nullopt, {},
                                    window.get(), std::move(recording));
    console->setGeometry(window->rect());
    QObject::connect(&calls().changes(), &ChangeNotifier::changed, console, [this] {
      if (remoteVideo->source() != calls().media().remoteStream) remoteVideo->setSource(calls().media().remoteStream);
      if (localVideo->source() != calls().media().localStream) localVideo->setSource(calls().media().localStream);
    });
    window->show();
  }
  void placeAndAnswer() {
    BackgroundTask<> start(calls().startCall("dana", true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dana->hasPendingIncomingOffer(); }, 10000));
    BackgroundTask<> answer(dana->acceptCall(true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return connected(calls()) && connected(*dana); }, 15000));
  }
  // The colour at the centre of the main picture as the user sees it.
  QColor mainCentre() {
    QWidget* main = find("call-console-main-video");
    if (!main) return {};
    const QImage image = main->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
  }

  std::unique_ptr<CallManager> dana;
  std::unique_ptr<CallVideoRenderer> remoteVideo, localVideo;
};

TEST_F(ConsoleRealCallTest, ACallShowsThePeersCameraAndTheControlsActOnIt) {
  openOnTheCall();

  BackgroundTask<> start(calls().startCall("dana", true));
  ASSERT_TRUE(QTest::qWaitFor([&] { return dana->hasPendingIncomingOffer(); }, 10000));
  settle();
  const QString before = labelText("call-console-status");
  EXPECT_TRUE(before == u"Calling\u2026" || before == u"Ringing\u2026") << before.toStdString();
  EXPECT_TRUE(console->controller().showSelfMain()) << "my camera is main while calling";
  BackgroundTask<> answer(dana->acceptCall(true));
  ASSERT_TRUE(QTest::qWaitFor([&] { return connected(calls()) && connected(*dana); }, 15000));
  clock.advance(Millis(1000));
  settle();
  EXPECT_EQ(labelText("call-console-status"), "00:01");
  EXPECT_FALSE(console->controller().showSelfMain());

  // Dana's green camera fills the main picture.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !remoteVideo->currentFrame().isNull(); }, 10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return mainCentre().green() > 180; }, 5000));
  const QColor centre = mainCentre();
  EXPECT_LT(centre.red(), 80);
  EXPECT_LT(centre.blue(), 80);
  // The self card shows the user's own camera as the call sends it.
  const auto selfCentre = [&] {
    QWidget* card = find("call-console-self-card");
    if (!card || !card->isVisible()) return QColor();
    const QImage image = card->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return selfCentre().red() > 180 && selfCentre().green() < 80; }, 5000))
      << selfCentre().name().toStdString();

  // The effect follows the camera that is sent.
  ASSERT_TRUE(calls().media().localStream && !calls().media().localStream->videoTracks.isEmpty());
  EXPECT_EQ(CallEffectsChannel::instance().attachedTrack(), calls().media().localStream->videoTracks.first().id);

  // The controls act on the call itself.
  click(find("call-console-mic"));
  EXPECT_TRUE(CurrentCall::micMuted(&calls()));
  click(find("call-console-mic"));
  EXPECT_FALSE(CurrentCall::micMuted(&calls()));
  click(find("call-console-camera"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return CurrentCall::cameraOff(&calls()); }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return dana->media().remoteVideoPaused; }, 5000)) << "Dana sees the camera paused";
  EXPECT_FALSE(CallEffectsChannel::instance().attachedTrack().has_value());

  // A sticker from Dana flies over the console; one the user sends reaches Dana.
  BackgroundTask<> thumb(dana->reactions().send(QStringLiteral("\U0001F44D")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !console->reactionOverlay()->live().empty(); }, 5000));
  EXPECT_EQ(console->reactionOverlay()->live().back().sticker, QStringLiteral("\U0001F44D"));
  console->controller().sendReaction(QStringLiteral("\U0001F525"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return dana->reactions().last().value().has_value(); }, 5000));
  EXPECT_EQ(dana->reactions().last().value()->sticker, QStringLiteral("\U0001F525"));
}

// The grade the call measures reaches the pill: a lossy link turns it red
// with "Poor connection", a clean one takes the warning away again.
TEST_F(ConsoleRealCallTest, TheLinksGradeShowsOnThePillAndALossyLinkWarns) {
  openOnTheCall();
  placeAndAnswer();
  if (HasFatalFailure()) return;
  // The call's own statistics, sampled sooner than the app's.
  (*CurrentCall::stats(&calls())).setPeriods(2000, 500);
  const auto grade = [&] { return CurrentCall::qualityStats(&calls()) ? CurrentCall::qualityStats(&calls())->grade : CallQuality::unknown; };
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown("call-console-quality"); }, 10000));
  EXPECT_NE(grade(), CallQuality::poor);
  EXPECT_FALSE(shown("call-console-banner"));

  WebRtcPeerConnection::setTestLoss(0.3);
  EXPECT_TRUE(QTest::qWaitFor([&] { return grade() == CallQuality::poor && shown("call-console-banner"); }, 15000))
      << int(grade());
  EXPECT_EQ(find<CallQualityPill>("call-console-quality")->dotColor(), hv(console).alert);
  EXPECT_EQ(labelText("call-console-banner-text"), "Poor connection");

  WebRtcPeerConnection::setTestLoss(0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return grade() != CallQuality::poor && !shown("call-console-banner"); }, 15000));
  EXPECT_TRUE(shown("call-console-quality"));
  WebRtcPeerConnection::setTestLoss(std::nullopt);
}

// Dana's side of the connection goes silent: the console says
// "Reconnecting…" for as long as the media is down, also once the call
// is trying its restart, and keeps the timer running.
TEST_F(ConsoleRealCallTest, ReconnectingStaysWhileTheMediaIsDownThroughTheRestart) {
  openOnTheCall();
  placeAndAnswer();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(CurrentCall::peerConnection(dana.get()));
  CurrentCall::peerConnection(dana.get())->close();
  // Said as soon as the media stops, and on once the path counts as down.
  ASSERT_TRUE(QTest::qWaitFor([&] { return calls().statusMessage() == u"Reconnecting\u2026"; }, 15000))
      << calls().statusMessage().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return calls().call() && calls().call()->link().hasDisconnectGuard(); }, 15000));
  EXPECT_EQ(calls().statusMessage(), u"Reconnecting\u2026");
  // The first restart comes 1.2 s after the drop.
  clock.advance(Millis(1300));
  ASSERT_TRUE(QTest::qWaitFor([&] { return calls().statusMessage() != u"Reconnecting\u2026"; }, 15000));
  settle();
  EXPECT_TRUE(calls().isCallLive()) << calls().statusMessage().toStdString();
  EXPECT_TRUE(shown("call-console-banner")) << calls().statusMessage().toStdString();
  EXPECT_EQ(labelText("call-console-banner-text"), "Reconnecting\u2026");
  EXPECT_TRUE(labelText("call-console-status").contains(':')) << "the timer goes on";
  EXPECT_FALSE(shown("call-console-quality"));
}

// The engine makes the peer's frames smaller to the size the main picture
// shows them at (filling it), again when the window changes size, and never
// larger than they were sent: a larger picture is enlarged as it is drawn.
TEST_F(ConsoleRealCallTest, ThePeersFramesArriveAtTheSizeTheMainPictureShowsThemUpToTheirOwn) {
  openOnTheCall();
  placeAndAnswer();
  if (HasFatalFailure()) return;
  const auto fills = [&] {
    QWidget* main = find("call-console-main-video");
    const QSize frame = remoteVideo->currentFrame().size();
    if (!main || frame.isEmpty()) return false;
    const qreal dpr = main->devicePixelRatioF();
    const int w = int(std::lround(main->width() * dpr)), h = int(std::lround(main->height() * dpr));
    // One side as the picture's, the other reaching past it.
    return frame.width() >= w - 2 && frame.height() >= h - 2 &&
           (std::abs(frame.width() - w) <= 2 || std::abs(frame.height() - h) <= 2);
  };
  // What arrives, and the rung Dana's sender is on (a rung below "full"
  // sends smaller frames than the camera's).
  const auto arrived = [&] {
    const Call* call = dana->call();
    const CallVideoLadderController* ladder = call ? call->stats().ladder(QStringLiteral("_self")) : nullptr;
    return QStringLiteral("%1x%2, sent on %3")
        .arg(remoteVideo->currentFrame().width())
        .arg(remoteVideo->currentFrame().height())
        .arg(ladder ? ladder->rung().toString() : QStringLiteral("no ladder"))
        .toStdString();
  };
  // 480 x 800 filled by a 640 x 480 camera asks for more than it sends.
  EXPECT_TRUE(QTest::qWaitFor([&] { return remoteVideo->currentFrame().size() == QSize(640, 480); }, 10000))
      << arrived();
  for (const QSize size : {QSize(200, 300), QSize(300, 200)}) {
    window->resize(size);
    console->setGeometry(window->rect());
    EXPECT_TRUE(QTest::qWaitFor(fills, 10000)) << size.width() << "x" << size.height() << ": " << arrived();
  }
  window->resize(480, 800);
  console->setGeometry(window->rect());
  EXPECT_TRUE(QTest::qWaitFor([&] { return remoteVideo->currentFrame().size() == QSize(640, 480); }, 10000))
      << arrived();
}

// My camera in the small card moves at half its rate, dropped before it is
// scaled; the peer's picture keeps every frame. Swapped, my camera fills
// the main picture at the full rate again.
TEST_F(ConsoleRealCallTest, MyCardTakesHalfMyCamerasFramesAndThePeersPictureAllOfIts) {
  openOnTheCall();
  placeAndAnswer();
  if (HasFatalFailure()) return;
  clock.advance(Millis(1000));
  settle();
  const auto engine = [](CallVideoRenderer* r) {
    auto* e = dynamic_cast<EngineCallVideoRenderer*>(r);
    return e ? e->engineRenderer() : nullptr;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine(localVideo.get()) && engine(remoteVideo.get()); }, 10000));
  // Frames reaching each renderer over the same second and a half.
  const auto arrivals = [&] {
    const std::uint64_t mine0 = engine(localVideo.get())->framesArrived();
    const std::uint64_t far0 = engine(remoteVideo.get())->framesArrived();
    QTest::qWait(1500);
    return std::pair<double, double>(double(engine(localVideo.get())->framesArrived() - mine0),
                                     double(engine(remoteVideo.get())->framesArrived() - far0));
  };
  const auto [mine, far] = arrivals();
  EXPECT_GT(mine, 0);
  EXPECT_LT(mine, 0.7 * far) << mine << " of mine, " << far << " of the peer's";
  click(find("call-console-self-card"));
  settle();
  ASSERT_TRUE(console->controller().showSelfMain());
  const auto [mainMine, cardFar] = arrivals();
  EXPECT_GT(mainMine, 0.7 * cardFar) << mainMine << " of mine, " << cardFar << " of the peer's";
}

}  // namespace
