// The record button's gesture as sequences of (input, time) and the effects
// each input must give, the state it ends in and the limits it leaves.

#include "features/messages/data/hold_to_record_machine.h"
#include "features/messages/data/voice_recording_rules.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <vector>

namespace {

using E = HoldToRecordEffect;
using S = HoldToRecordState;
using M = HoldToRecordMode;

// One value for each call a row can make. A Case lists Steps, run() turns each Step into the
// matching call on the machine, and names() renders what came back so that it can be compared with
// expect. Time is passed in with the input, so no clock or timer is involved and a row can jump to
// the exact millisecond of a limit.
enum class In { down, move, up, cancel, tick, pause, handsFree, send, stop, lockedCancel, settle, failed, toVideo };

// a and b are a position for down and move, a velocity for up, and ignored by the rest. An empty
// expect is a claim too: the step must give no effects. Steps such as settle can leave at out
// because their call takes no time.
struct Step {
  In input;
  qint64 at = 0;
  double a = 0;  // x, or the horizontal velocity
  double b = 0;  // y, or the vertical velocity
  HoldToRecordEffects expect{};
};

struct Case {
  const char* name;
  M mode;
  std::vector<Step> steps;
  S finalState;
};

HoldToRecordEffects run(HoldToRecordMachine& m, const Step& s) {
  switch (s.input) {
    case In::down: return m.pointerDown(s.at, s.a, s.b);
    case In::move: return m.pointerMove(s.at, s.a, s.b);
    case In::up: return m.pointerUp(s.at, s.a, s.b);
    case In::cancel: return m.pointerCancel(s.at);
    case In::tick: return m.tick(s.at);
    case In::pause: return m.appPaused(s.at);
    case In::handsFree: return m.startHandsFree(s.at);
    case In::send: return m.lockedSend(s.at);
    case In::stop: return m.lockedStop(s.at);
    case In::lockedCancel: return m.lockedCancel(s.at);
    case In::toVideo: return m.setMode(M::video);
    // These two calls return no effects; the empty list lets them go through the same comparison
    // as the others.
    case In::settle: m.settle(); return {};
    case In::failed: m.recorderFailed(); return {};
  }
  return {};
}

// Text instead of enum numbers, so a failed comparison reads as two lists, such as [startRecorder,
// hapticRecordStart].
std::string names(const HoldToRecordEffects& effects) {
  // Indexed by the enum's number, so order and count must follow HoldToRecordEffect; a new effect
  // placed in the middle would shift the names after it.
  static const char* const text[] = {"toggleMode",         "hapticModeToggle", "startRecorder",  "hapticRecordStart",
                                     "hapticCancelArmed",  "hapticCancelCommit", "hapticLock",   "stopAndSend",
                                     "stopAndReview",      "stopAndDiscard",   "tooShortHint",   "ignoredDebounce"};
  std::string out = "[";
  for (E e : effects) out += std::string(out.size() > 1 ? ", " : "") + text[int(e)];
  return out + "]";
}

// A press at (200, 500) that becomes a recording at 500 ms.
std::vector<Step> recording(std::vector<Step> rest) {
  // The take starts at 500, not 0, so rows built on this count their lengths from there: a release
  // at 1499 ends a take of 999 ms. Hands-free rows do without this helper and start at 0.
  std::vector<Step> steps{{In::down, 0, 200, 500}, {In::tick, 500, 0, 0, {E::startRecorder, E::hapticRecordStart}}};
  steps.insert(steps.end(), rest.begin(), rest.end());
  return steps;
}

// Positions are read against the press at (200, 500), and the first 8 px of travel do not count: x
// 52 is 148 px of travel and 140 px of drag, just the default cancel distance. The row names give
// travel, not drag. Many rows come in pairs on both sides of a limit, such as 399 and 400 ms for
// the debounce or -400 and -401 px/s for a fling, so moving a limit by one, or turning a < into
// <=, breaks one of the pair.
const std::vector<Case> cases = {
    {"tap switches to video", M::voice, {{In::down, 0, 200, 500}, {In::up, 300, 0, 0, {E::toggleMode, E::hapticModeToggle}}}, S::idle},
    {"press 399 ms after a tap is ignored",
     M::voice,
     {{In::down, 0, 200, 500}, {In::up, 100, 0, 0, {E::toggleMode, E::hapticModeToggle}}, {In::down, 499, 200, 500, {E::ignoredDebounce}}},
     S::idle},
    {"press 400 ms after a tap is taken",
     M::voice,
     {{In::down, 0, 200, 500}, {In::up, 100, 0, 0, {E::toggleMode, E::hapticModeToggle}}, {In::down, 500, 200, 500}},
     S::pending},
    {"press 399 ms after a locked cancel is ignored",
     M::voice,
     {{In::handsFree, 0, 0, 0, {E::startRecorder, E::hapticRecordStart}},
      {In::lockedCancel, 2000, 0, 0, {E::hapticCancelCommit, E::stopAndDiscard}},
      {In::settle},
      {In::down, 2399, 1, 1, {E::ignoredDebounce}}},
     S::idle},
    {"a pointer cancel and a settle start no debounce",
     M::voice,
     {{In::down, 0, 200, 500}, {In::cancel, 100}, {In::down, 101, 200, 500}},
     S::pending},
    {"tick at 499 ms does not arm", M::voice, {{In::down, 0, 200, 500}, {In::tick, 499}}, S::pending},
    {"tick at 500 ms starts", M::voice, recording({}), S::recording},
    {"pending press moving 20 and 20 px is a scroll", M::voice, {{In::down, 0, 200, 500}, {In::move, 100, 180, 480}, {In::tick, 600}}, S::idle},
    {"pending press moving 24 px straight stays", M::voice, {{In::down, 0, 200, 500}, {In::move, 100, 176, 500}, {In::tick, 500, 0, 0, {E::startRecorder, E::hapticRecordStart}}}, S::recording},
    {"cancel arms at 90 px once, disarms silently, commits at 148 px",
     M::voice,
     recording({{In::move, 600, 125, 500},
                {In::move, 610, 110, 500, {E::hapticCancelArmed}},
                {In::move, 620, 105, 500},
                {In::move, 630, 130, 500},
                {In::move, 640, 110, 500, {E::hapticCancelArmed}},
                {In::move, 650, 52, 500, {E::hapticCancelCommit, E::stopAndDiscard}}}),
     S::cancelling},
    {"release with the cancel armed cancels",
     M::voice,
     recording({{In::move, 600, 110, 500, {E::hapticCancelArmed}}, {In::up, 2000, 0, 0, {E::hapticCancelCommit, E::stopAndDiscard}}}),
     S::cancelling},
    {"lifting 72 px locks on the move, the release then does nothing",
     M::voice,
     recording({{In::move, 600, 200, 428, {E::hapticLock}}, {In::up, 700}}),
     S::locked},
    {"lifting 60 px locks on release", M::voice, recording({{In::move, 600, 200, 440}, {In::up, 2000, 0, 0, {E::hapticLock}}}), S::locked},
    {"lifting 45 px and releasing slowly sends", M::voice, recording({{In::move, 600, 200, 455}, {In::up, 2000, 0, -400, {E::stopAndSend}}}), S::idle},
    {"lifting 45 px with an upward fling locks", M::voice, recording({{In::move, 600, 200, 455}, {In::up, 2000, 0, -401, {E::hapticLock}}}), S::locked},
    {"lifting 72 px slid 100 px left does not lock and the release cancels",
     M::voice,
     recording({{In::move, 600, 100, 428, {E::hapticCancelArmed}}, {In::up, 2000, 0, 0, {E::hapticCancelCommit, E::stopAndDiscard}}}),
     S::cancelling},
    {"release flung left at -401 px/s cancels", M::voice, recording({{In::up, 2000, -401, 0, {E::hapticCancelCommit, E::stopAndDiscard}}}), S::cancelling},
    {"release flung left at -400 px/s sends", M::voice, recording({{In::up, 2000, -400, 0, {E::stopAndSend}}}), S::idle},
    {"voice stopped after 999 ms is too short", M::voice, recording({{In::up, 1499, 0, 0, {E::stopAndDiscard, E::tooShortHint}}}), S::idle},
    {"voice stopped after 1000 ms is sent", M::voice, recording({{In::up, 1500, 0, 0, {E::stopAndSend}}}), S::idle},
    {"video stopped after 799 ms is too short", M::video, recording({{In::up, 1299, 0, 0, {E::stopAndDiscard, E::tooShortHint}}}), S::idle},
    {"video stopped after 800 ms is sent", M::video, recording({{In::up, 1300, 0, 0, {E::stopAndSend}}}), S::idle},
    {"a locked send that is too short is discarded",
     M::voice,
     {{In::handsFree, 0, 0, 0, {E::startRecorder, E::hapticRecordStart}}, {In::send, 999, 0, 0, {E::stopAndDiscard, E::tooShortHint}}},
     S::idle},
    {"voice stops for review at 5 min",
     M::voice,
     recording({{In::tick, 300499}, {In::tick, 300500, 0, 0, {E::stopAndReview}}}),
     S::idle},
    {"locked voice stops for review at 5 min too",
     M::voice,
     {{In::handsFree, 0, 0, 0, {E::startRecorder, E::hapticRecordStart}}, {In::tick, 299999}, {In::tick, 300000, 0, 0, {E::stopAndReview}}},
     S::idle},
    {"video stops for review at 60 s", M::video, recording({{In::tick, 60499}, {In::tick, 60500, 0, 0, {E::stopAndReview}}}), S::idle},
    {"lost pointer slid 40 px keeps recording, locked", M::voice, recording({{In::move, 600, 160, 500}, {In::cancel, 700, 0, 0, {E::hapticLock}}}), S::locked},
    {"lost pointer slid 60 px cancels",
     M::voice,
     recording({{In::move, 600, 140, 500}, {In::cancel, 700, 0, 0, {E::hapticCancelCommit, E::stopAndDiscard}}}),
     S::cancelling},
    {"presses while cancelling are ignored until settled",
     M::voice,
     recording({{In::up, 2000, -500, 0, {E::hapticCancelCommit, E::stopAndDiscard}}, {In::down, 5000, 1, 1}, {In::tick, 6000}, {In::settle}, {In::down, 7000, 1, 1}}),
     S::pending},
    {"presses while locked are ignored",
     M::voice,
     {{In::handsFree, 0, 0, 0, {E::startRecorder, E::hapticRecordStart}}, {In::down, 5000, 1, 1}, {In::up, 5100}, {In::handsFree, 5200}},
     S::locked},
    {"locked stop reviews", M::voice, {{In::handsFree, 0, 0, 0, {E::startRecorder, E::hapticRecordStart}}, {In::stop, 4000, 0, 0, {E::stopAndReview}}}, S::idle},
    {"pausing a held voice note locks it", M::voice, recording({{In::pause, 900}, {In::send, 3000, 0, 0, {E::stopAndSend}}}), S::idle},
    {"pausing a video note stops it for review", M::video, recording({{In::pause, 2000, 0, 0, {E::stopAndReview}}}), S::idle},
    {"pausing a pending press drops it", M::voice, {{In::down, 0, 1, 1}, {In::pause, 100}, {In::tick, 600}}, S::idle},
    {"a failed recorder goes idle without effects", M::voice, recording({{In::failed}, {In::tick, 2000}, {In::down, 2000, 1, 1}}), S::pending},
    {"mode changes only while idle",
     M::voice,
     {{In::toVideo, 0, 0, 0, {E::hapticModeToggle}}, {In::toVideo}, {In::down, 0, 1, 1}},
     S::pending},
};

}  // namespace

TEST(HoldToRecordMachine, GestureSequences) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HoldToRecordMachine machine(c.mode, HoldToRecordThresholds::forMode(c.mode));
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const HoldToRecordEffects got = run(machine, c.steps[i]);
      // EXPECT and not ASSERT: the later steps still run and may fail in turn, so the first step
      // reported is the one to look at.
      EXPECT_EQ(names(got), names(c.steps[i].expect)) << "step " << i;
    }
    EXPECT_EQ(int(machine.state()), int(c.finalState));
  }
}

TEST(HoldToRecordMachine, DragOffsetsCountOnlyLeftAndUpBeyondTheDeadZone) {
  struct Move {
    double dx, dy, dragX, dragY;
  };
  // Right and down count as nothing, and exactly 8 px is still inside the dead zone. Beyond it the
  // zone is taken off and the sign kept: 20 px to the left gives -20 + 8 = -12.
  for (const Move& m : {Move{30, 30, 0, 0}, Move{-8, -8, 0, 0}, Move{-20, 0, -12, 0}, Move{0, -20, 0, -12}}) {
    HoldToRecordMachine machine;
    machine.pointerDown(0, 200, 500);
    machine.tick(500);
    machine.pointerMove(600, 200 + m.dx, 500 + m.dy);
    EXPECT_DOUBLE_EQ(machine.dragX(), m.dragX) << m.dx;
    EXPECT_DOUBLE_EQ(machine.dragY(), m.dragY) << m.dy;
  }
}

TEST(HoldToRecordMachine, CancelKeepsWhereTheFingerWasAndSettleClearsIt) {
  HoldToRecordMachine machine;
  machine.pointerDown(0, 200, 500);
  machine.tick(500);
  // 160 px of travel is 152 px of drag, past the 140 px limit, so a single move is enough to
  // commit the cancel.
  machine.pointerMove(600, 40, 500);
  ASSERT_EQ(machine.state(), S::cancelling);
  // While cancelling, the offset stays though the start time is already gone, so a nonzero drag is
  // no sign of a running take.
  EXPECT_DOUBLE_EQ(machine.dragX(), -152);
  EXPECT_EQ(machine.recordingStartedAt(), std::nullopt);
  machine.settle();
  EXPECT_EQ(machine.state(), S::idle);
  EXPECT_DOUBLE_EQ(machine.dragX(), 0);
}

TEST(HoldToRecordMachine, ThresholdsFollowTheScreenWidthAndTheMode) {
  struct Width {
    std::optional<double> width;
    double distance;
  };
  // A usable width gives 35 percent of itself, at most 140: 300 gives 105, 200 gives 70, and 800
  // would give 280 and is capped. Zero, negative, missing and NaN widths fall back to 140.
  for (const Width& w : {Width{300, 105}, Width{800, 140}, Width{0, 140}, Width{-5, 140}, Width{std::nullopt, 140},
                         Width{std::numeric_limits<double>::quiet_NaN(), 140}, Width{200, 70}}) {
    const HoldToRecordThresholds limits = HoldToRecordThresholds::forMode(M::video, w.width);
    EXPECT_DOUBLE_EQ(limits.cancelDistance, w.distance) << w.width.value_or(-1);
    EXPECT_EQ(limits.minDurationMs, 800);
    EXPECT_EQ(limits.maxDurationMs, 60000);
  }

  HoldToRecordMachine machine;
  machine.setScreenWidth(300);
  EXPECT_DOUBLE_EQ(machine.thresholds().cancelDistance, 105);
  // The tap to video keeps the narrow cancel distance and takes the video durations.
  machine.pointerDown(0, 1, 1);
  // A press of 300 ms stays below the 500 ms arm delay and so counts as a tap, which switches the
  // mode and with it the durations.
  machine.pointerUp(300);
  EXPECT_EQ(machine.mode(), M::video);
  EXPECT_DOUBLE_EQ(machine.thresholds().cancelDistance, 105);
  EXPECT_EQ(machine.thresholds().minDurationMs, 800);
  machine.pointerDown(1000, 1, 1);
  machine.pointerUp(1100);
  EXPECT_EQ(machine.mode(), M::voice);
  // Compares the whole record, so the round trip through video must leave nothing of it behind.
  EXPECT_EQ(machine.thresholds(), HoldToRecordThresholds::forMode(M::voice, 300));

  // While a press is held the width is not taken.
  machine.pointerDown(2000, 1, 1);
  // Taken now, 800 would raise the distance to 140 in the middle of a gesture; the call is ignored
  // without an error.
  machine.setScreenWidth(800);
  EXPECT_DOUBLE_EQ(machine.thresholds().cancelDistance, 105);

  // A custom record loses everything but its cancel distance.
  HoldToRecordThresholds custom;
  custom.cancelDistance = 90;
  custom.armDelayMs = 10;
  // forDurationsOf() goes back to the mode's own values and carries over the cancel distance: 90
  // stays, while the 10 ms arm delay becomes 500 again.
  EXPECT_EQ(custom.forDurationsOf(M::voice).armDelayMs, 500);
  EXPECT_DOUBLE_EQ(custom.forDurationsOf(M::voice).cancelDistance, 90);
}

TEST(HoldToRecordMachine, ZeroCancelDistanceNeverCancelsBySlide) {
  HoldToRecordThresholds limits;
  // Zero means switched off, not reached at once; read as a plain limit, any drag would meet it.
  limits.cancelDistance = 0;
  HoldToRecordMachine machine(M::voice, limits);
  machine.pointerDown(0, 500, 500);
  machine.tick(500);
  EXPECT_TRUE(machine.pointerMove(600, 0, 500).empty());
  EXPECT_EQ(machine.state(), S::recording);
  // With the default limit a pointer lost after so long a slide would cancel; here the recording
  // is kept and locked.
  EXPECT_EQ(names(machine.pointerCancel(700)), names({E::hapticLock}));
}

TEST(HoldToRecordMachine, ArmProgressAndElapsed) {
  HoldToRecordMachine machine;
  EXPECT_DOUBLE_EQ(machine.armProgress(), 0);
  machine.pointerDown(1000, 1, 1);
  machine.tick(1250);
  EXPECT_DOUBLE_EQ(machine.armProgress(), 0.5);
  EXPECT_EQ(machine.elapsedMs(), 0);
  machine.tick(1500);
  EXPECT_DOUBLE_EQ(machine.armProgress(), 1);
  machine.tick(8500);
  // Counted from the tick that started the recording, not from the press at 1000: 8500 - 1500 =
  // 7000.
  EXPECT_EQ(machine.elapsedMs(), 7000);
}

TEST(VoiceRecordingRules, TooShort) {
  // Without a start time the answer is true, however late the end is.
  EXPECT_TRUE(isVoiceRecordingTooShort(std::nullopt, 1'000'000));
  EXPECT_TRUE(isVoiceRecordingTooShort(5000, 5999));
  EXPECT_FALSE(isVoiceRecordingTooShort(5000, 6000));
  // The length would be -4000 ms, which counts as below the minimum and does not wrap to a large
  // number.
  EXPECT_TRUE(isVoiceRecordingTooShort(5000, 1000)) << "an end before the start";
  // The third argument replaces the default minimum of 1000 ms, and a take of exactly the minimum
  // is long enough.
  EXPECT_FALSE(isVoiceRecordingTooShort(5000, 5800, 800));
}
