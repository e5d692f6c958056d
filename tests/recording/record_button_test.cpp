// Pointer sequences through the record button offscreen: the pre-roll, the
// overlay and its capsule, the cancel look, settling after the exit, and a
// button removed in the middle of a cancel.

#include "voice_notes_support.h"

#include "features/messages/presentation/widgets/hold_to_record_button.h"
#include "features/messages/presentation/widgets/hold_to_record_overlay.h"
#include "features/messages/presentation/widgets/record_composer_bar.h"
#include "features/messages/presentation/widgets/record_overlay_layer.h"
#include "l10n/keys/msg.h"
#include "support/test_world.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMouseEvent>

using namespace VoiceNotesTest;

namespace {

// Joins a real controller, the composer bar and the button in one window. No audio is recorded:
// the controller's actions only go to the log.
class RecordButtonTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    log = installRecordingHaptics();
    // The callback uses `controller` only when an action arrives, by which time the member is set.
    // Synthetic levels replace the microphone as soon as a recorder is asked for.
    controller = std::make_unique<HoldToRecordController>([this](HoldToRecordAction a) {
      log->push_back(actionName(a));
      if (a == HoldToRecordAction::startRecorder) controller->useSyntheticAmplitude();
    });
    window = std::make_unique<QWidget>();
    // The window goes through show and layout without appearing on screen, so isVisible() and the
    // geometry still behave as usual.
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(window.get());
    row->setContentsMargins(12, 200, 12, 12);
    bar = new RecordComposerBar(*controller, window.get());
    row->addWidget(bar, 1);
    button = new HoldToRecordButton(*controller, window.get());
    row->addWidget(button, 0, Qt::AlignBottom);
    window->resize(420, 300);
    window->show();
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    // The bar and the button hold references to the controller, so the window with both of them
    // goes first.
    window.reset();
    controller.reset();
  }

  // The mode glyph and its gap lie above the record circle inside the same widget, so the circle's
  // middle is 22 px below them.
  QPoint centre() const { return button->mapToGlobal(QPoint(22, HoldToRecordButton::glyphSize + HoldToRecordButton::glyphGap + 22)); }
  void send(QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
    // As in Qt's own events, a move names no button of its own and carries the held one in
    // `buttons`, while a press or release names the left button.
    QMouseEvent event(type, button->mapFromGlobal(QPointF(global)), QPointF(global),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &event);
  }
  void press() { send(QEvent::MouseButtonPress, centre(), Qt::LeftButton); }
  // The offset counts from the centre, not from the last position: moveBy(0, -40) followed by
  // moveBy(0, -72) ends 72 px up, not 112.
  void moveBy(int dx, int dy) {
    send(QEvent::MouseMove, centre() + QPoint(dx, dy), Qt::LeftButton);
    clock.advance(Millis(16));
  }
  // Pass the offset of the last move, or the release lands back on the centre.
  void release(int dx = 0, int dy = 0) { send(QEvent::MouseButtonRelease, centre() + QPoint(dx, dy), Qt::NoButton); }
  void holdToRecord() {
    press();
    clock.advance(Millis(512));
    // A failed ASSERT here leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(controller->isRecording());
    clock.advance(Millis(320));
  }

  // Haptics and controller actions share this one log in the order they happen, so tests clear it
  // before they compare its whole content.
  Log log;
  std::unique_ptr<HoldToRecordController> controller;
  std::unique_ptr<QWidget> window;
  RecordComposerBar* bar = nullptr;
  HoldToRecordButton* button = nullptr;
};

}  // namespace

TEST_F(RecordButtonTest, AHoldShowsTheOverlayAndLiftingLocksItAwayTheCapsule) {
  EXPECT_EQ(button->accessibleName(), AppLocalizations::of(button).text(tx::msgRecVoiceMessage));
  EXPECT_EQ(button->accessibleDescription(), AppLocalizations::of(button).text(tx::msgRecHoldHint));
  auto* glyph = button->findChild<QAbstractButton*>("composer-mode-glyph");
  ASSERT_TRUE(glyph);
  EXPECT_EQ(glyph->toolTip(), AppLocalizations::of(button).text(tx::msgRecSwitchToVideo));

  press();
  clock.advance(Millis(240));
  EXPECT_TRUE(controller->isArming());
  EXPECT_FALSE(button->overlay());
  // 240 + 272 makes 512 ms, by which time the arm delay has passed.
  clock.advance(Millis(272));
  ASSERT_TRUE(controller->isRecording());
  ASSERT_TRUE(button->overlay()) << "the overlay comes with the recording";
  EXPECT_EQ(button->overlay()->parentWidget(), RecordOverlayLayer::of(button));
  // The overlay lies over the button. If it or its layer took mouse events, the moves and the
  // release of the hold would no longer reach the button.
  EXPECT_TRUE(button->overlay()->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(RecordOverlayLayer::of(button)->testAttribute(Qt::WA_TransparentForMouseEvents));
  clock.advance(Millis(320));
  EXPECT_DOUBLE_EQ(button->circleSize(), 48);
  EXPECT_NEAR(button->overlay()->circleDiameter(), 82, 1e-9);
  EXPECT_NEAR(button->overlay()->capsuleOpacity(), 1, 1e-9);
  EXPECT_FALSE(glyph->isVisible()) << "no mode switch while recording";
  shootInEveryLook(*window, "record_overlay_held", [&] { clock.advance(Millis(16)); });

  moveBy(0, -40);
  moveBy(0, -72);
  ASSERT_TRUE(controller->isLocked());
  EXPECT_DOUBLE_EQ(button->overlay()->capsuleOpacity(), 0) << "the capsule goes once locked";
  release(0, -72);
  EXPECT_TRUE(controller->isLocked()) << "the release of a locked hold does nothing";
  shootInEveryLook(*window, "record_overlay_locked", [&] { clock.advance(Millis(16)); });

  clock.advance(Millis(1000));
  log->clear();
  auto* sendButton = window->findChild<QAbstractButton*>("record-locked-send");
  ASSERT_TRUE(sendButton);
  sendButton->click();
  EXPECT_EQ(*log, (std::vector<std::string>{"stopAndSend"}));
  // The clock stops on both sides of the exit: 352 ms is just short of 360, and another 32 ms
  // makes 384, just past it.
  clock.advance(Millis(352));
  EXPECT_TRUE(button->overlay()) << "the circle is still running out";
  clock.advance(Millis(32));
  EXPECT_FALSE(button->overlay()) << "gone after the 360 ms exit";
  EXPECT_DOUBLE_EQ(button->circleSize(), 38);
}

TEST_F(RecordButtonTest, SlidingLeftTurnsToTheCancelLookAndTheCancelSettlesAfterTheExit) {
  holdToRecord();
  EXPECT_EQ(button->iconAsset(), "assets/icons/mic.svg");
  const QColor accent = button->circleColor();
  // 90 px only arms the cancel, which then waits for the release. The tests that slide 160 px see
  // it cancel without one.
  moveBy(-90, 0);
  ASSERT_TRUE(controller->cancelArmed());
  EXPECT_EQ(button->iconAsset(), "assets/icons/trash.svg");
  EXPECT_EQ(button->overlay()->iconAsset(), "assets/icons/trash.svg");
  EXPECT_NE(button->circleColor(), accent);
  EXPECT_EQ(button->circleColor(), button->overlay()->circleColor());
  // The limit is 82 * 0.85, or 69.7 px, against the full 82 px of an unslid hold.
  EXPECT_LT(button->overlay()->circleDiameter(), 82 * 0.85) << "the circle shrinks as it slides";
  shootInEveryLook(*window, "record_overlay_cancel", [&] { clock.advance(Millis(16)); });

  release(-90, 0);
  ASSERT_TRUE(controller->isCancelling());
  // The cancel exit is shorter than the one after a send: still running at 176 ms, over by 208 ms.
  clock.advance(Millis(176));
  EXPECT_TRUE(controller->isCancelling()) << "the cancel lasts while the circle runs out";
  clock.advance(Millis(32));
  EXPECT_EQ(controller->state(), HoldToRecordState::idle);
  EXPECT_FALSE(button->overlay());
}

TEST_F(RecordButtonTest, AButtonRemovedDuringACancelLeavesTheMachineIdle) {
  holdToRecord();
  moveBy(-160, 0);
  ASSERT_TRUE(controller->isCancelling());
  // The button goes while its exit is still running, so no later frame of it can settle the
  // controller. The removal itself has to bring the machine to idle, stop the frames and take the
  // overlay along.
  delete button;
  button = nullptr;
  EXPECT_EQ(controller->state(), HoldToRecordState::idle);
  EXPECT_FALSE(controller->framesRunning());
  EXPECT_FALSE(window->findChild<QWidget*>("record-circle-overlay"));
}

TEST_F(RecordButtonTest, ATapOnTheGlyphOrTheButtonSwitchesTheMode) {
  auto* glyph = button->findChild<QAbstractButton*>("composer-mode-glyph");
  glyph->click();
  EXPECT_EQ(controller->mode(), HoldToRecordMode::video);
  EXPECT_EQ(button->iconAsset(), "assets/icons/camera.svg");
  EXPECT_EQ(button->accessibleName(), AppLocalizations::of(button).text(tx::msgRecVideoMessage));
  EXPECT_EQ(glyph->toolTip(), AppLocalizations::of(button).text(tx::msgRecSwitchToVoice));
  press();
  // 200 ms is still within the arm delay, so this release counts as a tap and switches back to
  // voice.
  clock.advance(Millis(200));
  release();
  EXPECT_EQ(controller->mode(), HoldToRecordMode::voice);
}

TEST_F(RecordButtonTest, APressThatLosesItsPointerKeepsAHeldTakeLockedAndCancelsASlidOne) {
  holdToRecord();
  // Hiding the widget ends the hold without a release event, so the button has to settle the take
  // from how far it was slid.
  button->hide();
  EXPECT_TRUE(controller->isLocked()) << "not slid: the take goes on hands-free";
  button->show();
  controller->lockedCancel();
  clock.advance(Millis(1000));
  // Drops the entries of the first take, so that back() below can only come from the second.
  log->clear();
  holdToRecord();
  moveBy(-60, 0);
  button->hide();
  EXPECT_TRUE(controller->isCancelling());
  EXPECT_EQ(log->back(), "stopAndDiscard");
}

TEST_F(RecordButtonTest, TheSlideTowardsTheBinCancelsInEitherDirectionOfTheLayout) {
  struct Case {
    const char* name;
    Qt::LayoutDirection direction;
    // In screen pixels, so the sign that leads to the bin flips with the layout: negative for left
    // to right, positive for right to left.
    int dx;
    bool cancels;
  };
  const Case cases[] = {
      {"left to right, towards the bin", Qt::LeftToRight, -160, true},
      {"left to right, away from the bin", Qt::LeftToRight, 160, false},
      {"right to left, towards the bin", Qt::RightToLeft, 160, true},
      {"right to left, away from the bin", Qt::RightToLeft, -160, false},
  };
  for (const Case& c : cases) {
    window->setLayoutDirection(c.direction);
    // The new direction moves the button within the row. The layout has to be done before the
    // press works out the centre.
    QCoreApplication::processEvents();
    holdToRecord();
    moveBy(c.dx / 2, 0);
    // Progress is 1 for an unslid hold and falls towards 0 as the pointer nears the bin. Half the
    // way, 80 px, leaves it above 0.
    EXPECT_GT(controller->slideProgress(), 0) << c.name;
    moveBy(c.dx, 0);
    EXPECT_EQ(controller->isCancelling(), c.cancels) << c.name;
    if (c.cancels) {
      EXPECT_LT(controller->slideProgress(), 1) << c.name;
    } else {
      EXPECT_DOUBLE_EQ(controller->slideProgress(), 1) << c.name << ": no slide away from the bin";
      // These takes are still running, so they are ended by hand before the idle check that all
      // cases share.
      release(c.dx, 0);
      controller->lockedCancel();
    }
    for (int i = 0; i < 40; ++i) clock.advance(Millis(16));
    ASSERT_EQ(controller->state(), HoldToRecordState::idle) << c.name;
    clock.advance(Millis(1000));
  }
  window->setLayoutDirection(Qt::LeftToRight);
}

TEST_F(RecordButtonTest, IconChangesTurnInOver300MsAndTheGlyphFadesWhileRecording) {
  using Layer = HoldToRecordButton::IconLayer;
  auto* glyph = button->findChild<QAbstractButton*>("composer-mode-glyph");
  ASSERT_EQ(button->iconLayers().size(), 1);
  glyph->click();
  // Each layer lists asset, opacity, scale and turns. At 150 of 300 ms the leaving icon is at 0.5³
  // = 0.125, turned by -0.12 * (1 - 0.125) = -0.105. The arriving one is at 1.0877, which gives
  // -0.12 * (1 - 1.0877), about 0.0105, with its opacity capped at 1. The glyph's layers fade and
  // scale evenly and don't turn.
  const struct {
    int at;  // ms after the change
    QList<Layer> icon;
    QList<Layer> glyph;
  } steps[] = {
      {0,
       {{"assets/icons/mic.svg", 1, 1, 0}, {"assets/icons/camera.svg", 0, 0, -0.12}},
       {{"assets/icons/camera.svg", 1, 1, 0}, {"assets/icons/mic.svg", 0, 0, 0}}},
      // Half way: the arriving icon overshoots (ease-out-back) while the
      // leaving one is nearly gone (ease-in).
      {150,
       {{"assets/icons/mic.svg", 0.125, 0.125, -0.105}, {"assets/icons/camera.svg", 1, 1.0877, 0.0105}},
       {{"assets/icons/camera.svg", 0.5, 0.5, 0}, {"assets/icons/mic.svg", 0.5, 0.5, 0}}},
      {300, {{"assets/icons/camera.svg", 1, 1, 0}}, {{"assets/icons/mic.svg", 1, 1, 0}}},
  };
  int now = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.at);
    // The steps name absolute times, so the clock moves only by the difference: 0, 150 and 150 ms.
    clock.advance(Millis(s.at - now));
    now = s.at;
    const auto check = [](const QList<Layer>& got, const QList<Layer>& want) {
      // Also guards the indexing below. It leaves only the lambda, so the glyph layers are still
      // checked after a mismatch in the icon.
      ASSERT_EQ(got.size(), want.size());
      for (int i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].asset, want[i].asset);
        EXPECT_NEAR(got[i].opacity, want[i].opacity, 0.01);
        EXPECT_NEAR(got[i].scale, want[i].scale, 0.01);
        EXPECT_NEAR(got[i].turns, want[i].turns, 0.005);
      }
    };
    check(button->iconLayers(), s.icon);
    check(button->glyphLayers(), s.glyph);
  }

  // Arming the cancel swaps in the bin the same way.
  glyph->click();
  clock.advance(Millis(100));
  shootInEveryLook(*window, "record_button_icon_change");
  // 100 + 220 ms is past the 300 ms change, so the hold starts from a single settled icon.
  clock.advance(Millis(220));
  holdToRecord();
  moveBy(-90, 0);
  ASSERT_TRUE(controller->cancelArmed());
  const auto arming = button->iconLayers();
  ASSERT_EQ(arming.size(), 2);
  EXPECT_EQ(arming[0].asset, "assets/icons/mic.svg");
  EXPECT_EQ(arming[1].asset, "assets/icons/trash.svg");
  // moveBy() runs one 16 ms frame, and ease-out-back has reached only about 0.23 by then.
  EXPECT_LT(arming[1].scale, 0.3);
  release(-90, 0);
  clock.advance(Millis(400));

  // While recording the glyph fades out over 140 ms and lets pointers through, then hides.
  ASSERT_EQ(controller->state(), HoldToRecordState::idle);
  clock.advance(Millis(400));
  EXPECT_DOUBLE_EQ(button->glyphOpacity(), 1);
  press();
  // Goes frame by frame to stop on the first frame of the recording. One long step could run past
  // the start of the 140 ms fade, where the opacity is still above 0.85.
  for (int i = 0; i < 40 && !controller->isRecording(); ++i) clock.advance(Millis(16));
  ASSERT_TRUE(controller->isRecording());
  EXPECT_GT(button->glyphOpacity(), 0.85);
  EXPECT_TRUE(glyph->testAttribute(Qt::WA_TransparentForMouseEvents));
  clock.advance(Millis(64));
  EXPECT_GT(button->glyphOpacity(), 0.1);
  EXPECT_LT(button->glyphOpacity(), 0.9);
  EXPECT_TRUE(glyph->isVisible());
  // 64 + 96 makes 160 ms since that first frame, past the end of the fade.
  clock.advance(Millis(96));
  EXPECT_FALSE(glyph->isVisible());
  release();
  clock.advance(Millis(16));
  EXPECT_FALSE(controller->isRecording());
  // The glyph is back and clickable one frame after the release, while its opacity needs longer to
  // return to 1.
  EXPECT_TRUE(glyph->isVisible());
  EXPECT_FALSE(glyph->testAttribute(Qt::WA_TransparentForMouseEvents));
  clock.advance(Millis(200));
  EXPECT_DOUBLE_EQ(button->glyphOpacity(), 1);
}
