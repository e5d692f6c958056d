// The controller on the fake clock: what reaches the owner and the haptics,
// and in which order; the level it draws; its frame and settle timers.

#include "voice_notes_support.h"

#include "core/services/voice/audio_level_stream.h"
#include "support/test_world.h"

#include <QSignalSpy>

using namespace VoiceNotesTest;
using Steps = std::vector<std::string>;

namespace {

// Drives the real controller on the fake clock, with actions and haptics written to one log, so a
// single list shows their order across both. A test feeds pointer input, advances the clock so
// that the controller's 16 ms frame timer ticks, and compares take() with the expected steps.
// onAction lets a test answer an action as the owner would, from inside the callback.
class HoldToRecordControllerTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    log = installRecordingHaptics();
    controller = std::make_unique<HoldToRecordController>([this](HoldToRecordAction a) {
      // Logged before onAction runs, so steps caused by the answer stand after the action that
      // caused them.
      log->push_back(actionName(a));
      if (onAction) onAction(a);
    });
  }
  void TearDown() override { controller.reset(); }

  // Presses at (300, 600) and holds through the arm delay.
  void startRecording() {
    controller->pointerDown(300, 600);
    // The arm delay is 500 ms and frames come every 16, so the press becomes a recording on the
    // 32nd, at 512 ms.
    clock.advance(Millis(512));
    ASSERT_TRUE(controller->isRecording());
    log->clear();
  }
  // Empties the log as it reads it: each check sees only the steps since the last one.
  Steps take() { return std::exchange(*log, {}); }

  Log log;
  std::function<void(HoldToRecordAction)> onAction;
  std::unique_ptr<HoldToRecordController> controller;
};

}  // namespace

TEST_F(HoldToRecordControllerTest, EffectsReachTheOwnerAndTheHapticsInOrder) {
  controller->pointerDown(300, 600);
  EXPECT_TRUE(controller->framesRunning());
  clock.advance(Millis(200));
  controller->pointerUp();
  EXPECT_EQ(take(), (Steps{"modeToggled", "haptic:selection"}));
  EXPECT_EQ(controller->mode(), HoldToRecordMode::video);
  clock.advance(Millis(16));
  EXPECT_FALSE(controller->framesRunning()) << "the next tick finds the machine idle";

  // Lets the 400 ms during which a press after a tap is ignored run out.
  clock.advance(Millis(1000));
  controller->toggleMode();
  EXPECT_EQ(take(), (Steps{"haptic:selection"}));
  controller->pointerDown(300, 600);
  clock.advance(Millis(496));
  EXPECT_EQ(take(), Steps{});
  clock.advance(Millis(16));
  EXPECT_EQ(take(), (Steps{"startRecorder", "haptic:light"})) << "on the tick that crosses the arm delay";

  // 110 px to the left arms the cancel, back at 60 px it disarms without a step, and 200 px
  // commits it.
  controller->pointerMove(190, 600);
  EXPECT_EQ(take(), (Steps{"haptic:selection"})) << "the cancel arms";
  controller->pointerMove(240, 600);
  controller->pointerMove(190, 600);
  EXPECT_EQ(take(), (Steps{"haptic:selection"})) << "and arms again after disarming";
  controller->pointerMove(100, 600);
  EXPECT_EQ(take(), (Steps{"haptic:heavy", "stopAndDiscard"}));
  EXPECT_TRUE(controller->isCancelling());
  EXPECT_TRUE(controller->framesRunning()) << "the exit animation still draws";
  controller->settle();
  EXPECT_FALSE(controller->framesRunning());
  EXPECT_FALSE(controller->showsRecordPanel());

  // A voice release after 0.6 s: too short, no haptic.
  clock.advance(Millis(1000));
  startRecording();
  clock.advance(Millis(600));
  controller->pointerUp();
  EXPECT_EQ(take(), (Steps{"stopAndDiscard", "tooShort"}));

  clock.advance(Millis(1000));
  startRecording();
  // A lift of 80 px locks on the move itself, so the take no longer needs the finger and ends with
  // lockedSend().
  controller->pointerMove(300, 520);
  EXPECT_EQ(take(), (Steps{"haptic:medium"}));
  EXPECT_DOUBLE_EQ(controller->lockProgress(), 1.0);
  controller->toggleMode();
  EXPECT_EQ(take(), Steps{}) << "no mode change while recording";
  clock.advance(Millis(2000));
  controller->lockedSend();
  EXPECT_EQ(take(), (Steps{"stopAndSend"}));
}

TEST_F(HoldToRecordControllerTest, MeasuredLevelSmoothsAndAFailingStreamSwitchesToTheWave) {
  AudioLevelStream stream;
  onAction = [&](HoldToRecordAction a) {
    if (a == HoldToRecordAction::startRecorder) controller->attachAmplitudeStream(&stream);
  };
  controller->pointerDown(300, 600);
  clock.advance(Millis(496));
  clock.advance(Millis(16));  // the recording starts and attaches its level
  ASSERT_TRUE(controller->isRecording());
  Q_EMIT stream.level(-30);
  clock.advance(Millis(16));
  EXPECT_NEAR(controller->level().value(), 0.05, 1e-12) << "a tenth of the way to 0.5 after one tick from rest";
  // The target stays at 0.5, so the level takes another tenth of what is left: 0.05 + 0.1 * 0.45 =
  // 0.095.
  Q_EMIT stream.level(-std::numeric_limits<double>::infinity());
  Q_EMIT stream.level(std::numeric_limits<double>::quiet_NaN());
  clock.advance(Millis(16));
  EXPECT_NEAR(controller->level().value(), 0.095, 1e-12) << "readings that are not numbers are skipped";

  EXPECT_FALSE(controller->isSynthetic());
  Q_EMIT stream.failed();
  EXPECT_TRUE(controller->isSynthetic());
  EXPECT_TRUE(controller->isRecording()) << "the take goes on";
  double low = 1, high = 0;
  for (int i = 0; i < 400; ++i) {
    clock.advance(Millis(16));
    // The first 201 of the 400 ticks are left out, so the climb from 0.095 does not count into the
    // wave's range.
    if (i > 200) low = std::min(low, controller->level().value()), high = std::max(high, controller->level().value());
  }
  EXPECT_GT(low, 0.15);
  EXPECT_LT(high, 0.75);
  EXPECT_GT(high - low, 0.2) << "the wave moves";

  QSignalSpy levelChanges(&controller->level(), &ChangeNotifier::changed);
  controller->pointerUp();
  EXPECT_DOUBLE_EQ(controller->level().value(), 0.0) << "a stop drops the level at once";
  EXPECT_EQ(levelChanges.count(), 1);
  Q_EMIT stream.level(0);
  clock.advance(Millis(16));
  EXPECT_DOUBLE_EQ(controller->level().value(), 0.0) << "the stream was detached";
}

TEST_F(HoldToRecordControllerTest, RecorderFailureAndDisposeEndQuietly) {
  onAction = [&](HoldToRecordAction a) {
    // The failure comes back while the tick's steps are still being delivered, so the light haptic
    // follows it all the same.
    if (a == HoldToRecordAction::startRecorder) controller->recorderFailed();
  };
  controller->pointerDown(300, 600);
  clock.advance(Millis(512));
  EXPECT_EQ(take(), (Steps{"startRecorder", "haptic:light"}));
  EXPECT_EQ(controller->state(), HoldToRecordState::idle);
  EXPECT_FALSE(controller->framesRunning());

  onAction = nullptr;
  clock.advance(Millis(1000));
  startRecording();
  const int pending = clock.pendingCount();
  controller->dispose();
  EXPECT_EQ(clock.pendingCount(), pending - 1) << "the frame timer is cancelled";
  controller->pointerUp();
  controller->lockedCancel();
  // Longer than the 300,000 ms maximum of a voice take: a tick that survived would show up as a
  // stop for review.
  clock.advance(Millis(400000));
  EXPECT_EQ(take(), Steps{}) << "nothing reaches the owner after dispose";
}

TEST_F(HoldToRecordControllerTest, AStrandedCancelSettlesAfterFourHundredMilliseconds) {
  startRecording();
  // The arguments are the release velocity: 1000 px/s to the left is past the 400 beyond which a
  // fling cancels. The test does not call settle(), so the controller's own timer has to end the
  // cancelling state.
  controller->pointerUp(-1000, 0);
  ASSERT_TRUE(controller->isCancelling());
  clock.advance(Millis(384));
  EXPECT_TRUE(controller->isCancelling());
  EXPECT_TRUE(controller->framesRunning());
  clock.advance(Millis(16));
  EXPECT_EQ(controller->state(), HoldToRecordState::idle);
  EXPECT_FALSE(controller->framesRunning());
  EXPECT_EQ(clock.pendingCount(), 0);
  controller->pointerDown(300, 600);
  EXPECT_TRUE(controller->isArming()) << "the next press is taken";
}

TEST_F(HoldToRecordControllerTest, AWallClockStepDuringATakeChangesNothing) {
  // Measured by the wall clock, a day forward would pass the five-minute maximum and a day back
  // would give a negative length.
  for (int days : {-1, 1}) {
    SCOPED_TRACE(days);
    clock.advance(Millis(1000));
    startRecording();
    clock.advance(Millis(3000));
    clock.setNowUtc(clock.nowUtc().addDays(days));
    clock.advance(Millis(16));
    EXPECT_TRUE(controller->isRecording()) << "a forward step does not reach the maximum";
    // The 16 allows for the frame between the last tick and now.
    EXPECT_NEAR(double(controller->elapsedMs()), 3016, 16) << "the take is as long as the monotonic clock says";
    controller->pointerUp();
    EXPECT_EQ(take(), (Steps{"stopAndSend"})) << "a backward step does not make the take too short";
  }
}
