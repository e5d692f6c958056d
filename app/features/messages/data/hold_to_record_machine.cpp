/*
 * Turns pointer, timer and app events into state changes and the effects the caller must carry
 * out. A press goes from idle to pending, tick moves it to recording once the arm delay has
 * passed, and then a release, slide or lost pointer leads to stop, cancel or lock. An input that
 * does not fit the current state returns no effects. The caller must keep calling tick, since
 * arming and the maximum duration are checked only there, and must call settle after a cancel,
 * because the cancelling state refuses new takes.
 */
#include "features/messages/data/hold_to_record_machine.h"

#include "features/messages/data/voice_recording_rules.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 videoMinDurationMs = 800;
constexpr qint64 videoMaxDurationMs = 60000;

HoldToRecordMode otherMode(HoldToRecordMode mode) {
  return mode == HoldToRecordMode::voice ? HoldToRecordMode::video : HoldToRecordMode::voice;
}

// Movement in one direction that counts: only leftward or upward, and only
// beyond the dead zone.
double dragBeyond(double delta, double deadZone) { return delta >= -deadZone ? 0.0 : delta + deadZone; }

}  // namespace

HoldToRecordThresholds HoldToRecordThresholds::forMode(HoldToRecordMode mode, std::optional<double> screenWidth) {
  HoldToRecordThresholds limits;
  // A 360 px wide screen gives 0.35 × 360 = 126 px; from 400 px up the 140 px cap applies.
  double distance = std::min(cancelShareOfWidth * screenWidth.value_or(assumedScreenWidth), maxCancelDistance);
  // A zero, negative or NaN width falls back to the cap, so slideProgress gets a positive divisor.
  if (!std::isfinite(distance) || distance <= 0) distance = maxCancelDistance;
  limits.cancelDistance = distance;
  return limits.forDurationsOf(mode);
}

HoldToRecordThresholds HoldToRecordThresholds::forDurationsOf(HoldToRecordMode mode) const {
  // The defaults already hold the voice durations, so only video overrides them. Custom limits
  // given to the constructor, the cancel distance aside, do not survive a mode switch.
  HoldToRecordThresholds limits;
  limits.cancelDistance = cancelDistance;
  if (mode == HoldToRecordMode::video) {
    limits.minDurationMs = videoMinDurationMs;
    limits.maxDurationMs = videoMaxDurationMs;
  }
  return limits;
}

HoldToRecordMachine::HoldToRecordMachine(HoldToRecordMode initialMode, std::optional<HoldToRecordThresholds> thresholds)
    : m_mode(initialMode), m_thresholds(thresholds.value_or(HoldToRecordThresholds{})) {}

double HoldToRecordMachine::slideProgress() const {
  // Without a cancel distance the slide reads as untouched, so pointerMove cannot cancel by
  // sliding.
  if (m_thresholds.cancelDistance <= 0) return 1.0;
  // m_dragX is zero or negative: -35 against a distance of 140 gives 0.75.
  return std::clamp(m_dragX / m_thresholds.cancelDistance + 1.0, 0.0, 1.0);
}

double HoldToRecordMachine::armProgress() const {
  switch (m_state) {
    case HoldToRecordState::idle:
      return 0.0;
    case HoldToRecordState::pending:
      if (!m_pressStartedAt || m_thresholds.armDelayMs <= 0) return 1.0;
      // m_now is the time of the latest timed input, so this moves on only as tick is called: 250
      // ms into a 500 ms delay gives 0.5.
      return std::clamp(double(m_now - *m_pressStartedAt) / double(m_thresholds.armDelayMs), 0.0, 1.0);
    default:
      return 1.0;
  }
}

qint64 HoldToRecordMachine::elapsedMs() const {
  if (!m_recordingStartedAt) return 0;
  return std::max<qint64>(0, m_now - *m_recordingStartedAt);
}

// Leaves m_state to the caller, and keeps m_lastReleaseAt because the debounce in pointerDown
// still needs it.
void HoldToRecordMachine::reset() {
  m_dragX = 0;
  m_dragY = 0;
  m_cancelArmed = false;
  m_pressStartedAt.reset();
  m_recordingStartedAt.reset();
}

HoldToRecordEffects HoldToRecordMachine::stop(qint64 nowMs, HoldToRecordEffect effect) {
  // Copied before reset clears it; the length check below depends on it.
  const std::optional<qint64> startedAt = m_recordingStartedAt;
  m_state = HoldToRecordState::idle;
  m_lastReleaseAt = nowMs;
  reset();
  // A take judged too short is discarded with a hint, whichever effect the caller asked for.
  if (isVoiceRecordingTooShort(startedAt, nowMs, m_thresholds.minDurationMs))
    return {HoldToRecordEffect::stopAndDiscard, HoldToRecordEffect::tooShortHint};
  return {effect};
}

HoldToRecordEffects HoldToRecordMachine::cancel() {
  // The drag offsets stay so the views can animate the circle out from where the finger was.
  m_state = HoldToRecordState::cancelling;
  m_recordingStartedAt.reset();
  m_cancelArmed = false;
  return {HoldToRecordEffect::hapticCancelCommit, HoldToRecordEffect::stopAndDiscard};
}

// m_recordingStartedAt is kept, so the time before the lock still counts towards the maximum
// duration.
HoldToRecordEffects HoldToRecordMachine::lock() {
  m_state = HoldToRecordState::locked;
  m_dragX = 0;
  m_dragY = 0;
  m_cancelArmed = false;
  return {HoldToRecordEffect::hapticLock};
}

void HoldToRecordMachine::switchMode(HoldToRecordMode mode) {
  m_mode = mode;
  m_thresholds = m_thresholds.forDurationsOf(mode);
}

HoldToRecordEffects HoldToRecordMachine::pointerDown(qint64 nowMs, double x, double y) {
  m_now = nowMs;
  if (m_state != HoldToRecordState::idle) return {};
  // After a release at 1000, a press at 1399 is refused and one at 1400 is accepted. The state
  // stays idle, so the moves and the release of a refused press do nothing either.
  if (m_lastReleaseAt && nowMs - *m_lastReleaseAt < m_thresholds.debounceMs) return {HoldToRecordEffect::ignoredDebounce};
  m_state = HoldToRecordState::pending;
  m_originX = x;
  m_originY = y;
  m_dragX = 0;
  m_dragY = 0;
  m_cancelArmed = false;
  m_pressStartedAt = nowMs;
  return {};
}

HoldToRecordEffects HoldToRecordMachine::pointerMove(qint64 nowMs, double x, double y) {
  m_now = nowMs;
  const double dx = x - m_originX;
  const double dy = y - m_originY;
  if (m_state == HoldToRecordState::pending) {
    // Compares squares to spare the root: a move of (18, 18) gives 648, above 24² = 576, and drops
    // the press. m_lastReleaseAt is not set, so the next press is not debounced.
    if (dx * dx + dy * dy > abandonDistance * abandonDistance) {
      m_state = HoldToRecordState::idle;
      m_pressStartedAt.reset();
    }
    return {};
  }
  if (m_state != HoldToRecordState::recording) return {};
  // With a dead zone of 8 a dx of -50 counts as -42; movement right or down counts as 0.
  m_dragX = dragBeyond(dx, m_thresholds.deadZone);
  m_dragY = dragBeyond(dy, m_thresholds.deadZone);
  const double progress = slideProgress();
  // With a cancel distance of 140, a leftward drag beyond 42 px takes progress under 0.7 and
  // blocks the lock.
  if (-m_dragY >= m_thresholds.lockDistance && progress >= m_thresholds.lockMinSlideProgress) return lock();
  if (progress <= 0) return cancel();
  const bool armed = progress < m_thresholds.cancelArmedBelow;
  // The haptic fires on the crossing only, not on each move while armed; sliding back and crossing
  // again fires it anew.
  const bool newlyArmed = armed && !m_cancelArmed;
  m_cancelArmed = armed;
  if (newlyArmed) return {HoldToRecordEffect::hapticCancelArmed};
  return {};
}

HoldToRecordEffects HoldToRecordMachine::pointerUp(qint64 nowMs, double velocityX, double velocityY) {
  m_now = nowMs;
  if (m_state == HoldToRecordState::pending) {
    // A tap switches between voice and video.
    m_state = HoldToRecordState::idle;
    m_pressStartedAt.reset();
    m_lastReleaseAt = nowMs;
    switchMode(otherMode(m_mode));
    return {HoldToRecordEffect::toggleMode, HoldToRecordEffect::hapticModeToggle};
  }
  if (m_state != HoldToRecordState::recording) return {};
  m_lastReleaseAt = nowMs;
  const double progress = slideProgress();
  // A release brings velocities but no position, so the drag of the last pointerMove decides. A
  // lift of over 40 px is enough here, less than the 64 px needed while the finger is down.
  if (!m_cancelArmed && progress >= m_thresholds.lockMinSlideProgress &&
      (-m_dragY > m_thresholds.lockReleaseLift || velocityY < m_thresholds.lockFlingVelocity))
    return lock();
  // A plain release with no velocity sends. An armed slide, or a leftward fling below -400, falls
  // through to cancel.
  if (!m_cancelArmed && velocityX >= m_thresholds.cancelFlingVelocity) return stop(nowMs, HoldToRecordEffect::stopAndSend);
  return cancel();
}

HoldToRecordEffects HoldToRecordMachine::pointerCancel(qint64 nowMs) {
  m_now = nowMs;
  if (m_state == HoldToRecordState::pending) {
    m_state = HoldToRecordState::idle;
    m_pressStartedAt.reset();
    return {};
  }
  if (m_state != HoldToRecordState::recording) return {};
  if (m_thresholds.cancelDistance > 0 && slideProgress() < m_thresholds.keepOnCancelMinSlideProgress) return cancel();
  // A lost pointer that had not slid far keeps the take going hands-free.
  return lock();
}

HoldToRecordEffects HoldToRecordMachine::tick(qint64 nowMs) {
  m_now = nowMs;
  if (m_state == HoldToRecordState::pending) {
    if (m_pressStartedAt && nowMs - *m_pressStartedAt >= m_thresholds.armDelayMs) {
      m_state = HoldToRecordState::recording;
      // The take counts from this tick and not from the press, so the arm delay is not part of its
      // length.
      m_recordingStartedAt = nowMs;
      return {HoldToRecordEffect::startRecorder, HoldToRecordEffect::hapticRecordStart};
    }
    return {};
  }
  // Locked takes are bounded too, and reaching the limit leads to review, not to sending.
  if ((m_state == HoldToRecordState::recording || m_state == HoldToRecordState::locked) && m_recordingStartedAt &&
      nowMs - *m_recordingStartedAt >= m_thresholds.maxDurationMs)
    return stop(nowMs, HoldToRecordEffect::stopAndReview);
  return {};
}

HoldToRecordEffects HoldToRecordMachine::appPaused(qint64 nowMs) {
  m_now = nowMs;
  switch (m_state) {
    case HoldToRecordState::pending:
      m_state = HoldToRecordState::idle;
      m_pressStartedAt.reset();
      return {};
    case HoldToRecordState::recording:
      // A voice take goes on hands-free while the app is paused; a video take is stopped for
      // review, here and when locked.
      if (m_mode == HoldToRecordMode::voice) {
        m_state = HoldToRecordState::locked;
        m_dragX = 0;
        m_dragY = 0;
        return {};
      }
      return stop(nowMs, HoldToRecordEffect::stopAndReview);
    case HoldToRecordState::locked:
      if (m_mode == HoldToRecordMode::video) return stop(nowMs, HoldToRecordEffect::stopAndReview);
      return {};
    default:
      return {};
  }
}

// Goes straight to locked, passing over the arm delay and the debounce, so no pointer needs to be
// held.
HoldToRecordEffects HoldToRecordMachine::startHandsFree(qint64 nowMs) {
  m_now = nowMs;
  if (m_state != HoldToRecordState::idle) return {};
  reset();
  m_state = HoldToRecordState::locked;
  m_recordingStartedAt = nowMs;
  return {HoldToRecordEffect::startRecorder, HoldToRecordEffect::hapticRecordStart};
}

HoldToRecordEffects HoldToRecordMachine::lockedSend(qint64 nowMs) {
  m_now = nowMs;
  if (m_state != HoldToRecordState::locked) return {};
  return stop(nowMs, HoldToRecordEffect::stopAndSend);
}

HoldToRecordEffects HoldToRecordMachine::lockedStop(qint64 nowMs) {
  m_now = nowMs;
  if (m_state != HoldToRecordState::locked) return {};
  return stop(nowMs, HoldToRecordEffect::stopAndReview);
}

HoldToRecordEffects HoldToRecordMachine::lockedCancel(qint64 nowMs) {
  m_now = nowMs;
  if (m_state != HoldToRecordState::locked) return {};
  // cancel does not record the release time as stop does, so it is set here for the debounce.
  m_lastReleaseAt = nowMs;
  return cancel();
}

HoldToRecordEffects HoldToRecordMachine::setMode(HoldToRecordMode mode) {
  // Refused during a take, since switchMode would change the duration limits under it.
  if (m_state != HoldToRecordState::idle || mode == m_mode) return {};
  switchMode(mode);
  return {HoldToRecordEffect::hapticModeToggle};
}

void HoldToRecordMachine::setScreenWidth(double width) {
  if (m_state != HoldToRecordState::idle) return;
  // Rebuilds the limits from the defaults for the current mode, so custom ones are replaced. A
  // width given outside idle is ignored and must be given again.
  m_thresholds = HoldToRecordThresholds::forMode(m_mode, width);
}

// Works from any state and returns no effects, as there is no recording left to stop.
void HoldToRecordMachine::recorderFailed() {
  m_state = HoldToRecordState::idle;
  reset();
}

void HoldToRecordMachine::settle() {
  if (m_state != HoldToRecordState::cancelling) return;
  m_state = HoldToRecordState::idle;
  reset();
}
