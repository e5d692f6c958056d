// The call console over scripted calls: the status line and the timer, the
// connection banner and the quality pill, which picture is main, the
// controls' auto-hide, each control reaching the call, the assistant's
// refusal, and remote text shown as it was typed.

#include "call_screens_world.h"
#include "cut_controls.h"

#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "features/calls/presentation/widgets/call_console_parts.h"
#include "features/calls/presentation/widgets/call_status_texts.h"
#include "features/calls/presentation/widgets/call_video_view.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/call.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

namespace {

// Checks the call console against a call whose phase, status, media and quality the test sets by
// hand. Most cases change the call, let the console settle and then read the widgets by name;
// others press controls and compare the requests that reached the port or the acts handed to the
// screen around the console. Simulated time drives the call timer and the hiding of the controls,
// so steps of the clock decide what is visible. A few cases need no call and test a helper on its
// own: the status texts, the timer text and the region of a video view that nothing covers.
class ConsoleTest : public CallScreensWorld {
protected:
  // Tells which camera is in the main place by its renderer. It gives null when the view is
  // missing or hidden, so comparing with &local or &remote also proves that the picture is on
  // show.
  CallVideoRenderer* mainRenderer() const {
    auto* view = find<CallVideoView>("call-console-main-video");
    return view && view->isVisibleTo(window.get()) ? view->renderer() : nullptr;
  }
  CallVideoRenderer* cardRenderer() const {
    auto* view = find<CallVideoView>("call-console-card-video");
    return view && view->isVisibleTo(window.get()) ? view->renderer() : nullptr;
  }
  static const AppLocalizations& t() { return AppLocalizationScope::instance().current(nullptr); }
};

// The call layer's statuses are fixed English words; the screens show each in
// the user's language, with the caller's name kept, and anything else as it came.
TEST(CallStatusTexts, EveryStatusInTheUsersLanguage) {
  const AppLocalizationsAr ar;
  const AppLocalizationsDe de;
  // Being different from the English text is all that is asked here, so this finds a status with
  // no translation but not a wrong one. The exact texts are compared for a few below.
  const char* statuses[] = {"Connecting…", "Reconnecting…", "Calling…", "Ringing…", "Answering…", "Connected",
                            "Call ended", "Call declined", "No answer", "Missed call", "Everyone left the call",
                            "Declined on another device", "Call signaling disconnected", "Sharing screen",
                            "Could not add people to the call", "Attempting to re-establish call…"};
  for (const char* status : statuses) {
    EXPECT_NE(CallStatusTexts::shown(ar, QString::fromUtf8(status)), QString::fromUtf8(status)) << status;
    EXPECT_NE(CallStatusTexts::shown(de, QString::fromUtf8(status)), QString::fromUtf8(status)) << status;
  }
  // Spaces around a status are dropped before it is looked up.
  EXPECT_EQ(CallStatusTexts::shown(ar, QStringLiteral("  Call declined ")), ar.text(tx::callStDeclined));
  // The fixed beginning is recognised and the rest is taken as the name, which goes into the
  // translated sentence unchanged.
  EXPECT_EQ(CallStatusTexts::shown(de, QStringLiteral("Incoming group call from Sam Reed")),
            de.text(tx::callStIncomingGroupFrom, QStringLiteral("Sam Reed")));
  EXPECT_EQ(CallStatusTexts::shown(ar, QStringLiteral("Incoming video call from دانا")),
            ar.text(tx::callStIncomingVideoFrom, QStringLiteral("دانا")));
  // A text that matches no known status passes through as it is and is not replaced by a general
  // one.
  EXPECT_EQ(CallStatusTexts::shown(de, QStringLiteral("line_busy")), QStringLiteral("line_busy"));
}

// A new frame goes to the screen past the window only where nothing above
// the view paints: widgets above it or above its parents cover their boxes
// (and their effects' margins), a plain container only its children's, a
// faded-out or hidden one nothing, and what lies below or outside a parent
// is no part of it.
TEST(CallVideoViewOverlap, TheViewIsOpenWhereNothingAboveItPaints) {
  QWidget top;
  top.resize(300, 200);
  // Made first, so it lies at the bottom of the stack: sibling widgets stack in the order they are
  // created. Its box spans the whole window, so counting it by mistake would leave nothing open.
  auto* below = new QFrame(&top);
  below->setGeometry(0, 0, 300, 200);
  auto* stage = new QWidget(&top);
  // The stage and the view both start at 0, 0, so boxes in the view, the stage and the window
  // share the same numbers. Only the children of bar need shifting.
  stage->setGeometry(0, 0, 300, 180);
  auto* view = new CallVideoView(nullptr, false, CallVideoFit::cover, stage);
  view->setGeometry(0, 0, 300, 200);  // its last 20 rows lie outside its parent
  auto* overStage = new QFrame(&top);
  overStage->setGeometry(280, 0, 20, 10);
  auto* bar = new QWidget(stage);  // a plain container over the view
  bar->setGeometry(0, 150, 300, 30);
  auto* button = new QFrame(bar);
  // Inside bar, which starts at row 150, so in the view this is 140, 155. The bar itself paints
  // nothing and must not count with its 300 by 30 box.
  button->setGeometry(140, 5, 20, 20);
  auto* filled = new QWidget(stage);
  // A plain QWidget turns into one that paints once it fills its background, so its box does
  // count.
  filled->setAutoFillBackground(true);
  filled->setGeometry(0, 0, 10, 10);
  auto* shadowed = new QFrame(stage);
  shadowed->setGeometry(200, 50, 40, 40);
  auto* shadow = new QGraphicsDropShadowEffect;
  shadow->setBlurRadius(0);
  // With no blur the shadow is the box moved by 6, so box and shadow together span 40 + 6 = 46 in
  // each direction.
  shadow->setOffset(6, 6);
  shadowed->setGraphicsEffect(shadow);
  auto* faded = new QFrame(stage);
  faded->setGeometry(100, 50, 20, 20);
  auto* fade = new QGraphicsOpacityEffect;
  fade->setOpacity(0);
  faded->setGraphicsEffect(fade);
  auto* hidden = new QFrame(stage);
  hidden->setGeometry(50, 50, 20, 20);
  top.show();
  // Hidden after the window is shown, so it is a widget that was visible once and still keeps its
  // box.
  hidden->hide();
  QRegion covered;
  // The open part is returned and the covered part comes back through the second argument.
  // Together they make up what can be seen of the view.
  QRegion open = CallVideoView::uncoveredPart(view, covered);
  const QRegion expected = QRegion(280, 0, 20, 10) + QRegion(140, 155, 20, 20) + QRegion(0, 0, 10, 10) +
                           QRegion(200, 50, 46, 46);  // the box and its shadow, 6 px down and right
  EXPECT_EQ(covered, expected);
  // The open part starts from 180 rows, not 200, because the view is cut off at its parent's edge.
  EXPECT_EQ(open, QRegion(0, 0, 300, 180) - expected);
  // Half faded, it shows over the frame.
  fade->setOpacity(0.5);
  open = CallVideoView::uncoveredPart(view, covered);
  EXPECT_EQ(covered, expected + QRegion(100, 50, 20, 20));
  EXPECT_EQ(open, QRegion(0, 0, 300, 180) - covered);
}

// Minutes do not roll over into hours: 4503 seconds are 75 times 60 plus 3, so "75:03". Just below
// the hour, 3599 gives "59:59".
TEST(ConsoleTimerText, MinutesAndSecondsPaddedAndMinutesPastTheHour) {
  const std::pair<int, const char*> rows[] = {{0, "00:00"}, {7, "00:07"}, {65, "01:05"}, {3599, "59:59"}, {4503, "75:03"}};
  for (const auto& [seconds, text] : rows) EXPECT_EQ(HalvixCallConsoleController::timerText(seconds), text) << seconds;
}

// A blank status must not leave the line empty: before the call is up it reads "Connecting…", and
// in the call it gives way to the timer at zero.
TEST_F(ConsoleTest, TheStatusShowsUntilTheFirstSecondInCallThenTheTimer) {
  struct Row {
    CallPhase phase;
    const char* status;
    const char* line;
  };
  const Row rows[] = {{CallPhase::calling, "Calling\u2026", "Calling\u2026"},
                      {CallPhase::calling, "  ", "Connecting\u2026"},
                      {CallPhase::connecting, "Answering\u2026", "Answering\u2026"},
                      {CallPhase::inCall, "", "00:00"}};
  // Opened once, so the rows also show that the line follows the call while the console stays
  // open.
  openConsole();
  for (const Row& row : rows) {
    calls().setCallState(row.phase, "dana", false, QString::fromUtf8(row.status));
    settle();
    EXPECT_EQ(labelText("call-console-status"), QString::fromUtf8(row.line)) << row.status;
  }
  // A status still wins over the timer while no second has passed; the step to 1000 ms below is
  // what hands the line over.
  calls().setCallState(CallPhase::inCall, "dana", false, QStringLiteral("Connected"));
  settle();
  EXPECT_EQ(labelText("call-console-status"), "Connected");
  clock.advance(Millis(1000));
  settle();
  EXPECT_EQ(labelText("call-console-status"), "00:01");
}

// Reconnecting outranks the poor grade: the banner carries the status and the pill goes, while the
// timer line keeps counting.
TEST_F(ConsoleTest, ReconnectingShowsTheBannerKeepsTheTimerAndHidesThePill) {
  voiceCall();
  calls().setQualityStats(CallQualityStats{CallQuality::poor});
  openConsole();
  clock.advance(Millis(3000));
  // The spaces are part of the test: the status must be recognised, and shown in the banner,
  // without them.
  calls().setCallState(CallPhase::inCall, "dana", false, QStringLiteral("  Reconnecting\u2026 "));
  settle();
  EXPECT_TRUE(shown("call-console-banner"));
  EXPECT_EQ(labelText("call-console-banner-text"), "Reconnecting\u2026");
  EXPECT_EQ(labelText("call-console-status"), "00:03");
  EXPECT_FALSE(shown("call-console-quality")) << "even though the grade is poor";
}

// The peer shares over a poor link: the name, the line, the red pill, the
// share's banner and "Poor connection" each stand clear of the others.
TEST_F(ConsoleTest, ThePillAndThePoorLinkStandBesideTheShareBanner) {
  // The narrow size leaves the least room side by side and the wide one lays the same parts out
  // with room to spare.
  for (const QSize size : {QSize(480, 800), QSize(1280, 720)}) {
    SCOPED_TRACE(size.width());
    videoCall();
    CallMediaState media = calls().media();
    media.remoteScreenSharing = true;
    media.remoteScreenStream = stream("peer-screen", {{"pscr-0", true}}, false);
    calls().setMediaState(media);
    calls().setQualityStats(CallQualityStats{CallQuality::poor});
    openConsole("Dana Ray", size);
    settle();
    QList<std::pair<const char*, QRect>> shownParts;
    for (const char* key : {"call-console-name", "call-console-status", "call-console-quality",
                            "call-console-peer-sharing-banner", "call-console-banner"}) {
      // A hidden part would pass the comparison below without proving anything, so each must be
      // visible first.
      QWidget* w = find(key);
      ASSERT_TRUE(w && w->isVisibleTo(window.get())) << key;
      // The parts have different parents, so all boxes are brought into the window's coordinates.
      shownParts.append({key, QRect(w->mapTo(window.get(), QPoint()), w->size())});
    }
    for (qsizetype i = 0; i < shownParts.size(); ++i)
      for (qsizetype j = i + 1; j < shownParts.size(); ++j)
        EXPECT_FALSE(shownParts[i].second.intersects(shownParts[j].second))
            << shownParts[i].first << " over " << shownParts[j].first;
  }
}

// Whoever shares a screen, it fills the call and my own picture stays in
// the card; a tap on the card swaps the screen into it and the sharer's
// camera out of it.
TEST_F(ConsoleTest, MyOwnPictureStaysWhileEitherSideSharesAScreen) {
  // The two sides reach the screen picture differently: the peer's comes as a stream of its own in
  // the media state, while for mine the flag is enough.
  for (const bool peerShares : {true, false}) {
    SCOPED_TRACE(peerShares ? "the peer shares" : "I share");
    videoCall();
    CallMediaState media = calls().media();
    if (peerShares) {
      media.remoteScreenSharing = true;
      media.remoteScreenStream = stream("peer-screen", {{"pscr-0", true}}, false);
    } else {
      media.isScreenSharing = true;
    }
    calls().setMediaState(media);
    openConsole();
    settle();
    EXPECT_TRUE(find<CallVideoView>("call-console-main-screen")) << "the screen fills the call";
    EXPECT_EQ(cardRenderer(), &local);
    // My camera stays mirrored in the card although a screen has taken the main place.
    EXPECT_TRUE(find<CallVideoView>("call-console-card-video")->mirrored());
    console->controller().toggleScreenPrimary();
    settle();
    EXPECT_EQ(mainRenderer(), peerShares ? &remote : &local);
    EXPECT_TRUE(find<CallVideoView>("call-console-card-screen"));
  }
}

// The banner needs a poor grade and the pill any known one, and both need the call to be up. So
// fair gives the pill alone, and poor while connecting gives neither.
TEST_F(ConsoleTest, APoorLinkShowsTheBannerAndARedPillOnlyInCall) {
  struct Row {
    CallPhase phase;
    CallQuality grade;
    bool banner, pill;
  };
  const Row rows[] = {{CallPhase::inCall, CallQuality::poor, true, true},
                      {CallPhase::inCall, CallQuality::fair, false, true},
                      {CallPhase::inCall, CallQuality::unknown, false, false},
                      {CallPhase::connecting, CallQuality::poor, false, false}};
  voiceCall();
  openConsole();
  for (const Row& row : rows) {
    calls().setCallState(row.phase, "dana", false, QStringLiteral("Connected"));
    calls().setQualityStats(CallQualityStats{row.grade});
    settle();
    EXPECT_EQ(shown("call-console-banner"), row.banner) << int(row.grade) << " " << int(row.phase);
    EXPECT_EQ(shown("call-console-quality"), row.pill) << int(row.grade) << " " << int(row.phase);
  }
  // The last row left the call connecting, so it is put back in the call before the words and the
  // colour are read.
  calls().setCallState(CallPhase::inCall, "dana", false, QStringLiteral("Connected"));
  calls().setQualityStats(CallQualityStats{CallQuality::poor});
  settle();
  EXPECT_EQ(labelText("call-console-banner-text"), "Poor connection");
  ASSERT_TRUE(find("call-console-banner-wifi-off"));
  auto* pill = find<CallQualityPill>("call-console-quality");
  EXPECT_EQ(pill->dotColor(), hv(console).alert);
  EXPECT_EQ(pill->text(), t().text(tx::callUiNetPoor));
}

// While calling there is no picture of the peer to look at, so mine is large; once in the call the
// two trade places without a tap. After that a tap decides, and the choice lives in the call and
// not in the console.
TEST_F(ConsoleTest, MyCameraIsMainWhileCallingAndTheSwapIsKeptByTheCall) {
  videoCall(CallPhase::calling);
  openConsole();
  EXPECT_EQ(mainRenderer(), &local) << "my camera while calling";
  EXPECT_EQ(cardRenderer(), &remote);
  calls().setCallState(CallPhase::inCall, "dana", true);
  settle();
  EXPECT_EQ(mainRenderer(), &remote);
  EXPECT_EQ(cardRenderer(), &local);
  // The automatic change must not be recorded as a choice of the user.
  EXPECT_FALSE(calls().call()->selfViewMain().value());

  click(find("call-console-self-card"));
  settle();
  EXPECT_TRUE(calls().call()->selfViewMain().value()) << "the swap is the call's";
  EXPECT_EQ(mainRenderer(), &local);
  EXPECT_TRUE(find<CallVideoView>("call-console-main-video")->mirrored());

  // A console made later (after a minimise) shows the same choice.
  openConsole();
  EXPECT_EQ(mainRenderer(), &local);
}

// My camera in the card as the screen shows it: turned left to right, its
// corners rounded off, whether the frame comes at the card's size or
// larger. A new frame of mine shows with the peer's next frame, or on its
// own once the card's wait is over.
TEST_F(ConsoleTest, MyCardShowsMyNewestFrameMirroredWithThePeersFramesOrOnItsOwn) {
  // Paints the whole image in the right colour and then the left half over it. Two different
  // halves are what make mirroring visible at all.
  const auto halves = [](QColor left, QColor right, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(right);
    QPainter(&image).fillRect(QRect(0, 0, size.width() / 2, size.height()), left);
    return image;
  };
  for (const bool cardSized : {true, false}) {
    SCOPED_TRACE(cardSized ? "a frame of the card's size" : "a larger frame");
    videoCall();
    openConsole();
    auto* card = find<CallVideoView>("call-console-card-video");
    ASSERT_TRUE(card && card->isVisibleTo(window.get()));
    // The two sizes stand for a frame that can be shown as it is and one that has to be scaled
    // down; both must come out alike.
    const QSize size = cardSized ? card->size() : QSize(640, 480);
    remote.presentFrame(frameOf(Qt::blue));
    local.presentFrame(halves(Qt::red, Qt::green, size));
    settle();
    const QRect at(card->mapTo(window.get(), QPoint(0, 0)), card->size());
    // What the window's backing store holds: what was painted, not a fresh render.
    const auto seen = [&](QPoint p) {
      return QGuiApplication::primaryScreen()->grabWindow(window->winId()).toImage().pixelColor(at.topLeft() + p);
    };
    // The middle of each half, far from the seam and the rounded corners, so scaling cannot blur
    // the colour that is read.
    const QPoint left(at.width() / 4, at.height() / 2), right(at.width() * 3 / 4, at.height() / 2);
    // The frame is red on the left and green on the right, so green on the left is the mirrored
    // picture.
    EXPECT_EQ(seen(left), QColor(Qt::green)) << "mirrored";
    EXPECT_EQ(seen(right), QColor(Qt::red));
    EXPECT_EQ(seen(QPoint(at.width() / 4, 1)), QColor(Qt::green)) << "the top rows between the corners";
    // One pixel in from both edges lies outside the rounding, so what is behind the card shows
    // there and neither half does.
    const QColor corner = seen(QPoint(1, 1));
    EXPECT_NE(corner, QColor(Qt::green)) << "the corner is rounded off";
    EXPECT_NE(corner, QColor(Qt::red));

    local.presentFrame(halves(Qt::yellow, Qt::cyan, size));
    // This waits in real time so that painting can happen, while the simulated clock stands still.
    // The card's own wait therefore cannot run out here.
    QTest::qWait(30);
    EXPECT_EQ(seen(left), QColor(Qt::green)) << "waits for the peer's next frame";
    remote.presentFrame(frameOf(Qt::blue));
    QTest::qWait(30);
    EXPECT_EQ(seen(left), QColor(Qt::cyan)) << "shown with it";
    local.presentFrame(halves(Qt::magenta, Qt::white, size));
    QTest::qWait(30);
    EXPECT_EQ(seen(left), QColor(Qt::cyan));
    // Now the simulated clock moves and no frame comes from the peer, so the end of the card's
    // wait is the one thing that can bring the new frame up.
    clock.advance(Millis(50));
    QTest::qWait(30);
    EXPECT_EQ(seen(left), QColor(Qt::white)) << "on its own when the peer's picture stands still";
  }
}

// A paused camera is not a lost peer: their name and a note fill the main place, and the local
// picture keeps its card.
TEST_F(ConsoleTest, ThePeersPausedCameraShowsTheirBackdropWhileMyCardStays) {
  videoCall();
  CallMediaState media = calls().media();
  media.remoteVideoPaused = true;
  calls().setMediaState(media);
  openConsole();
  EXPECT_TRUE(shown("call-console-backdrop"));
  EXPECT_EQ(labelText("call-console-backdrop-name"), "Dana Ray");
  EXPECT_EQ(labelText("call-console-camera-paused"), "Camera paused");
  EXPECT_EQ(cardRenderer(), &local);
}

// The swap is made first, so the share has something to override. It is overridden for the display
// alone, and the call still holds the user's choice at the end.
TEST_F(ConsoleTest, AScreenThePeerSharesKeepsThePeerMainWhateverTheSwapSays) {
  videoCall();
  openConsole();
  click(find("call-console-self-card"));
  settle();
  ASSERT_EQ(mainRenderer(), &local);
  CallMediaState media = calls().media();
  media.remoteScreenSharing = true;  // the screen's stream has not come yet
  calls().setMediaState(media);
  settle();
  EXPECT_EQ(mainRenderer(), &remote);
  // A screen has to be seen to its edges, so the main view fits the picture in instead of filling
  // the place and cutting it.
  EXPECT_EQ(find<CallVideoView>("call-console-main-video")->fit(), CallVideoFit::contain);
  EXPECT_EQ(labelText("call-console-peer-sharing-text"), "Dana Ray is sharing their screen");
  EXPECT_TRUE(calls().call()->selfViewMain().value());
}

TEST_F(ConsoleTest, ControlsHideFiveSecondsAfterTheLastTouchOnlyInCall) {
  voiceCall(CallPhase::calling);
  openConsole();
  clock.advance(Millis(6000));
  settle();
  EXPECT_TRUE(shown("call-console-top-bar")) << "not while calling";
  calls().setCallState(CallPhase::inCall, "dana", false);
  // Entering the call does not start the countdown by itself, so even six seconds in the call
  // leave the bars up.
  clock.advance(Millis(6000));
  settle();
  EXPECT_TRUE(shown("call-console-top-bar")) << "no timer runs since calling";

  click(find("call-console-mic"));  // a control restarts it
  // 4900 ms is just short of the five seconds and the 400 ms after it go past them, so the pair
  // pins the limit from both sides.
  clock.advance(Millis(4900));
  settle();
  EXPECT_TRUE(shown("call-console-controls"));
  clock.advance(Millis(400));
  // The longer settle gives the bars time to fade out before they are checked.
  settle(300);
  EXPECT_FALSE(shown("call-console-controls"));
  EXPECT_FALSE(shown("call-console-top-bar"));
  EXPECT_TRUE(shown("call-console-end")) << "the end button stays";

  // A tap on free space brings them back, and the timer with them.
  QTest::mouseClick(console, Qt::LeftButton, {}, QPoint(240, 380));
  settle(300);
  EXPECT_TRUE(shown("call-console-top-bar"));
  EXPECT_TRUE(console->controller().controls().counting());
}

// As the window system delivers them: to the widget under the pointer.
TEST_F(ConsoleTest, APointerMovingOverTheCallShowsTheControlsSoAClickReachesTheOneUnderIt) {
  videoCall();
  openConsole();
  clock.advance(Millis(6000));
  settle(300);
  // The rest proves something only if the controls are really hidden at this point.
  ASSERT_FALSE(shown("call-console-top-bar"));
  QWidget* add = find("call-console-add-people");
  // The place of the button is taken while it is hidden, which works because hiding the bars does
  // not move what is in them.
  const QPoint at = add->mapTo(window.get(), add->rect().center());
  // Events are sent to the native window, so Qt itself finds the widget under the pointer. Sending
  // them to the button directly would skip the step this case is about.
  QWindow* screen = window->windowHandle();
  QTest::mouseMove(screen, at);
  settle(300);
  EXPECT_TRUE(shown("call-console-top-bar"));
  QTest::mouseClick(screen, Qt::LeftButton, {}, at);
  settle();
  // The single entry shows that the first click reached the button and was not used up by bringing
  // the controls back.
  EXPECT_EQ(acts, QStringList{"addPeople"});

  // Still, they go five seconds after the pointer stopped.
  QTest::mouseMove(screen, QPoint(240, 380));
  clock.advance(Millis(4900));
  settle();
  EXPECT_TRUE(shown("call-console-controls"));
  clock.advance(Millis(400));
  settle(300);
  EXPECT_FALSE(shown("call-console-controls"));
}

// Follows each control to its effect and reads two logs: the port holds what the call was asked to
// do, and acts holds what is left to the screen around the console.
TEST_F(ConsoleTest, EachControlReachesTheCall) {
  videoCall();
  openConsole();
  click(find("call-console-mic"));
  settle();
  EXPECT_TRUE(CurrentCall::micMuted(&calls()));
  EXPECT_TRUE(find<CallRoundControl>("call-console-mic")->isActive());
  EXPECT_EQ(find<CallRoundControl>("call-console-mic")->iconName(), "mic-off");
  click(find("call-console-camera"));
  settle();
  EXPECT_TRUE(CurrentCall::cameraOff(&calls()));
  EXPECT_EQ(find<CallRoundControl>("call-console-camera")->iconName(), "video-off");

  click(find("call-console-audio"));
  ASSERT_TRUE(driveUntil(clock, [&] { return shown("call-audio-sheet"); }));
  click(find(QStringLiteral("call-audio-route-%1").arg(int(AudioRoute::speaker))));
  ASSERT_TRUE(driveUntil(clock, [&] { return !shown("call-audio-sheet"); }));
  settle();
  EXPECT_EQ(CallAudioRouter::currentRoute(), AudioRoute::speaker);
  EXPECT_TRUE(find<CallRoundControl>("call-console-audio")->isActive());

  click(find("call-console-more"));
  ASSERT_TRUE(driveUntil(clock, [&] { return shown("call-more-sheet"); }));
  EXPECT_FALSE(console->controller().controls().counting()) << "the hide waits while a sheet is open";
  click(find("call-more-close"));
  ASSERT_TRUE(driveUntil(clock, [&] { return !shown("call-more-sheet"); }));
  // Closing the sheet starts the countdown again, or the controls would stay up for the rest of
  // the call.
  EXPECT_TRUE(console->controller().controls().counting());

  click(find("call-console-reactions"));
  ASSERT_TRUE(driveUntil(clock, [&] { return shown("call-reactions-sheet"); }));
  click(find("call-reaction-0"));
  ASSERT_TRUE(driveUntil(clock, [&] { return !shown("call-reactions-sheet"); }));
  // One entry per press and in the order of the presses. Opening and closing the more sheet asks
  // nothing of the call.
  EXPECT_EQ(port->asked, (QStringList{"toggleMute", "toggleCamera", "setAudioRoute:1", "sendReaction:\U0001F44D"}));

  click(find("call-console-minimize"));
  click(find("call-console-add-people"));
  click(find("call-console-end"));
  EXPECT_EQ(acts, (QStringList{"minimize", "addPeople", "end"}));
}

// The order is: open a room, ask the service to join, then move the call. A failure at any step
// gives a message, and a refusal also hands the opened room back. Without a room the service is
// not asked at all.
TEST_F(ConsoleTest, TheAssistantIsAskedOfTheServiceAndARefusalGivesItsRoomBack) {
  struct Row {
    const char* what;
    std::optional<QString> room;
    std::optional<QString> refusal;  // none: the service admits it
    // What the port answers to moving the call. It is left empty where that step must not be
    // reached.
    std::optional<bool> moved;
    QString text;                    // empty: nothing is said
    QStringList asked;
    int joins;
  };
  const QString room = QStringLiteral("room-1");
  const Row rows[] = {
      {"no room to bring the assistant into", std::nullopt, std::nullopt, std::nullopt, t().text(tx::aiCallsBlockedUnknown),
       {"openAssistantRoom"}, 0},
      {"the service refuses", room, QStringLiteral("no_credits"), std::nullopt, t().text(tx::aiCallsBlockedNoCredits),
       {"openAssistantRoom", "abandonAssistantRoom:room-1"}, 1},
      {"admitted, the call cannot move", room, std::nullopt, false, t().text(tx::aiCallsBlockedUnknown),
       {"openAssistantRoom", "escalateForAssistant:room-1"}, 1},
      {"admitted and moved", room, std::nullopt, true, QString(), {"openAssistantRoom", "escalateForAssistant:room-1"}, 1},
  };
  voiceCall();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    backend.clearLog();
    // Copied so that the handler, which the backend keeps, owns its value and does not point into
    // the table.
    const std::optional<QString> refusal = row.refusal;
    backend.on("POST", "/api/AiCall/group/join", [refusal](const RecordedRequest&) {
      // Accepted is the absence of a refusal; the reason is sent along just when there is one.
      QJsonObject data{{"accepted", !refusal}};
      if (refusal) data.insert("reasonCode", *refusal);
      return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
    });
    openConsole();
    port->assistantRoom = row.room;
    port->escalates = row.moved;
    // Stands in for the sheet that asks how to join. Its choice of floor and its instruction are
    // looked for again in the request and in the microphone below.
    console->controller().ports().joinSheet = []() -> QCoro::Task<std::optional<AiGroupJoinChoice>> {
      co_return AiGroupJoinChoice{AiGroupFloor::aiAndMe, QStringLiteral("take notes")};
    };
    presenter.shown.clear();
    click(find("ai-one-to-one-assistant"));
    // The end is recognised by different signs: a row with a message waits for the message, the
    // silent one for its last request. Waiting for a message there would never end well.
    ASSERT_TRUE(driveUntil(clock, [&] {
      return row.text.isEmpty() ? port->asked.size() == row.asked.size() : !snacks().isEmpty();
    }));
    settle();
    EXPECT_EQ(port->asked, row.asked);
    EXPECT_EQ(snacks(), row.text.isEmpty() ? QStringList{} : QStringList{row.text});
    const QList<RecordedRequest> joins = backend.requestsTo("/api/AiCall/group/join");
    // This has to be an ASSERT, because the lines below take the first request and need it to
    // exist.
    ASSERT_EQ(joins.size(), row.joins);
    if (row.joins) {
      EXPECT_EQ(joins.first().json().value("roomId").toString(), room);
      EXPECT_EQ(joins.first().json().value("instruction").toString(), "take notes");
    }
    EXPECT_FALSE(CurrentCall::micMuted(&calls())) << "the AI and the user keep the floor together";
  }
}

TEST_F(ConsoleTest, ASnackBarStandsAboveTheControlsAndTheEndButton) {
  voiceCall();
  for (const QSize size : {QSize(480, 800), QSize(1280, 720)}) {
    SCOPED_TRACE(size.width());
    openConsole("Dana Ray", size);
    // Shown through the window's own presenter, since this case needs a real bar with a place on
    // screen and not the recorded text that snacks() gives.
    HalvixOverlayPresenter::inWindow().showSnackBar(
        window.get(), HalvixSnackbar::buildBar("Could not bring the assistant in", HalvixTone::alert, {}), Millis(4000));
    settle();
    auto* layer = find("halvix-snackbar-layer");
    ASSERT_TRUE(layer && layer->isVisible());
    // The end button is checked apart from the controls because it stays on screen when they hide.
    for (const char* key : {"call-console-end", "call-console-controls"}) {
      QWidget* control = find(key);
      ASSERT_TRUE(control) << key;
      const QRect placed(control->mapTo(window.get(), QPoint(0, 0)), control->size());
      EXPECT_FALSE(layer->geometry().intersects(placed)) << key;
    }
    // A window made smaller moves the controls up, and the bar with them.
    window->resize(size.width(), size.height() - 200);
    // The console is given the window's new box by hand; without this the controls would keep
    // their old places and the bar would have nothing to follow.
    console->setGeometry(window->rect());
    settle();
    const QRect end(find("call-console-end")->mapTo(window.get(), QPoint(0, 0)), find("call-console-end")->size());
    EXPECT_FALSE(layer->geometry().intersects(end));
    // Not overlapping could also mean standing below the button, so the bar's lower edge is
    // compared as well.
    EXPECT_LT(layer->geometry().bottom(), end.top());
  }
}

// Names come from other people, so a tag in one must appear as letters and must not be rendered,
// nor an image in it loaded. The paused camera and the share bring up the places where the name is
// shown.
TEST_F(ConsoleTest, RemoteTextShowsAsTyped) {
  videoCall();
  CallMediaState media = calls().media();
  media.remoteVideoPaused = true;
  media.remoteScreenSharing = true;
  calls().setMediaState(media);
  openConsole("<b>x</b> <img src=\"https://example.com/a.png\">");
  for (const char* key : {"call-console-name", "call-console-peer-sharing-text"}) {
    auto* label = find<QLabel>(key);
    ASSERT_TRUE(label) << key;
    // The text alone would look right even in a label that renders it, so the format is checked
    // too.
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << key;
    EXPECT_TRUE(label->text().startsWith("<b>x</b>")) << key;
  }
}

// The value is set on the devices directly, as a change the user did not ask for. The console
// tells it and then empties the value, which leaves nothing to tell a second time.
TEST_F(ConsoleTest, AnInvoluntaryRouteChangeIsToldOnceAndCleared) {
  voiceCall();
  openConsole();
  calls().devices().audioRoute().setValue(AudioRoute::earpiece);
  settle();
  EXPECT_EQ(snacks(), QStringList{t().text(tx::callAudioRouteMovedToEarpiece)});
  EXPECT_FALSE(calls().devices().audioRoute().value().has_value());
}

// Every control of the console stays whole on screen down to a 360 px
// window, in both directions of writing.
TEST_F(ConsoleTest, EveryControlIsWholeOnScreenDownToANarrowWindow) {
  videoCall();
  for (const int width : {360, 420, 480}) {
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
      // A new console for each width and direction, so no layout is left over from the one before.
      openConsole("Dana Ray", QSize(width, 800));
      window->setLayoutDirection(direction);
      settle();
      // The three areas are gathered into one list, so a failure names all the controls that are
      // cut at this width.
      const QStringList cut = cutControls(find("call-console-controls"), window.get()) +
                              cutControls(find("call-console-end"), window.get()) +
                              cutControls(find("call-console-top-bar"), window.get());
      EXPECT_TRUE(cut.isEmpty()) << width << " px: " << cut.join(", ").toStdString();
      // An empty list does not prove that these controls are there, so the ones a call cannot do
      // without are also checked to be visible.
      for (const char* name : {"call-console-mic", "ai-one-to-one-assistant", "call-console-more", "call-console-end"})
        EXPECT_TRUE(shown(name)) << width << " px: " << name;
    }
  }
}

}  // namespace
