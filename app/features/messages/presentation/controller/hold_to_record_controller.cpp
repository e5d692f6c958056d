/*
 * Connects a hold-to-record button to its state machine. Each input is stamped with monotonic time
 * and passed to the machine, and dispatch() turns the effects it returns into haptics or actions
 * for the owner; listeners are then notified. While the machine is not idle, a frame timer ticks
 * it and smooths the recording level. The owner's handler may dispose or destroy the controller in
 * the middle of a dispatch, so that loop rechecks before each effect.
 */
#include "features/messages/presentation/controller/hold_to_record_controller.h"

#include "core/observability/app_errors.h"
#include "core/services/voice/audio_level_stream.h"
#include "platform/haptics.h"

#include <algorithm>
#include <cmath>

namespace {

// Added to the phase on each synthetic frame. With the factor 3.4 used in frame(), one full wave
// takes about 115 frames.
constexpr double syntheticStep = 0.016;

}  // namespace

void AmplitudeEnvelope::pushDbfs(double dbfs) {
  // A non-finite reading leaves the target unchanged. A NaN let through would stay in m_level on
  // every later tick.
  if (!std::isfinite(dbfs)) return;
  // Maps -60 dBFS to 0, -30 to 0.5 and 0 to 1; anything outside that range is clamped.
  m_target = std::clamp((dbfs + 60.0) / 60.0, 0.0, 1.0);
}

void AmplitudeEnvelope::pushLevel(double level) {
  if (!std::isfinite(level)) return;
  m_target = std::clamp(level, 0.0, 1.0);
}

double AmplitudeEnvelope::tick() {
  // Exponential smoothing: rising from 0 towards a target of 1, the first tick gives 1 - smoothing
  // and the second 1 - smoothing squared. The push methods only move the target, so the visible
  // level changes here alone, apart from reset().
  m_level = m_level * smoothing + m_target * (1.0 - smoothing);
  return m_level;
}

void AmplitudeEnvelope::reset() {
  m_level = 0;
  m_target = 0;
}

HoldToRecordController::HoldToRecordController(ActionHandler onAction, HoldToRecordMode initialMode,
                                               std::optional<HoldToRecordThresholds> thresholds, QObject* parent)
    : ChangeNotifier(parent), m_onAction(std::move(onAction)), m_machine(initialMode, thresholds) {}

HoldToRecordController::~HoldToRecordController() { dispose(); }

// Monotonic time keeps hold durations correct when the system clock is changed during a recording.
qint64 HoldToRecordController::now() const { return Clock::instance().monotonicMs(); }

double HoldToRecordController::lockProgress() const {
  if (isLocked()) return 1.0;
  // Upward drag is negative, hence the sign. With a lock distance of 100, a drag of -40 gives 0.4,
  // and a downward drag of 20 is clamped to 0.
  return std::clamp(-dragY() / m_machine.thresholds().lockDistance, 0.0, 1.0);
}

void HoldToRecordController::act(HoldToRecordAction action) {
  if (m_disposed || !m_onAction) return;
  // The owner's handler runs inside an input or a timer: nothing may escape it.
  try {
    m_onAction(action);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("record.action"));
  }
}

void HoldToRecordController::dispatch(const HoldToRecordEffects& effects) {
  const QPointer<HoldToRecordController> self(this);
  for (HoldToRecordEffect effect : effects) {
    if (!self || m_disposed) return;
    switch (effect) {
      case HoldToRecordEffect::toggleMode:
        act(HoldToRecordAction::modeToggled);
        break;
      case HoldToRecordEffect::hapticModeToggle:
      case HoldToRecordEffect::hapticCancelArmed:
        Haptics::instance().play(HapticCue::selection);
        break;
      case HoldToRecordEffect::startRecorder:
        act(HoldToRecordAction::startRecorder);
        break;
      case HoldToRecordEffect::hapticRecordStart:
        Haptics::instance().play(HapticCue::light);
        break;
      case HoldToRecordEffect::hapticCancelCommit:
        Haptics::instance().play(HapticCue::heavy);
        break;
      case HoldToRecordEffect::hapticLock:
        Haptics::instance().play(HapticCue::medium);
        break;
      case HoldToRecordEffect::stopAndSend:
        // The level feed is cut before the owner stops the recorder, so a stream that fails while
        // shutting down cannot switch on the synthetic levels.
        detachAmplitude();
        act(HoldToRecordAction::stopAndSend);
        break;
      case HoldToRecordEffect::stopAndReview:
        detachAmplitude();
        act(HoldToRecordAction::stopAndReview);
        break;
      case HoldToRecordEffect::stopAndDiscard:
        detachAmplitude();
        act(HoldToRecordAction::stopAndDiscard);
        break;
      case HoldToRecordEffect::tooShortHint:
        act(HoldToRecordAction::tooShort);
        break;
      case HoldToRecordEffect::ignoredDebounce:
        break;
    }
  }
  if (!self || m_disposed) return;
  // A cancel ends with the button's exit animation; should the button never
  // report it (removed mid-animation), the machine must not stay stranded.
  if (m_machine.state() == HoldToRecordState::cancelling) {
    // frame() dispatches on every tick, so restarting a running timer here would keep pushing the
    // timeout back and it would not fire.
    if (!m_settleTimer.isActive())
      m_settleTimer = Clock::instance().startTimer(settleTimeout, false, this, [this] { settle(); });
  } else {
    m_settleTimer.cancel();
  }
}

void HoldToRecordController::afterInput() {
  if (!m_disposed) notifyListeners();
}

void HoldToRecordController::pointerDown(double x, double y) {
  if (m_disposed) return;
  dispatch(m_machine.pointerDown(now(), x, y));
  // Has to follow the dispatch: ensureFrames() does nothing while the machine is idle, and it is
  // the press that takes it out of idle.
  ensureFrames();
  afterInput();
}

void HoldToRecordController::pointerMove(double x, double y) {
  if (m_disposed) return;
  dispatch(m_machine.pointerMove(now(), x, y));
  afterInput();
}

void HoldToRecordController::pointerUp(double velocityX, double velocityY) {
  if (m_disposed) return;
  dispatch(m_machine.pointerUp(now(), velocityX, velocityY));
  afterInput();
}

void HoldToRecordController::pointerCancel() {
  if (m_disposed) return;
  dispatch(m_machine.pointerCancel(now()));
  afterInput();
}

void HoldToRecordController::toggleMode() {
  if (m_disposed) return;
  const HoldToRecordMode other =
      m_machine.mode() == HoldToRecordMode::voice ? HoldToRecordMode::video : HoldToRecordMode::voice;
  dispatch(m_machine.setMode(other));
  afterInput();
}

void HoldToRecordController::startHandsFree() {
  if (m_disposed) return;
  dispatch(m_machine.startHandsFree(now()));
  ensureFrames();
  afterInput();
}

void HoldToRecordController::lockedSend() {
  if (m_disposed) return;
  dispatch(m_machine.lockedSend(now()));
  afterInput();
}

void HoldToRecordController::lockedStop() {
  if (m_disposed) return;
  dispatch(m_machine.lockedStop(now()));
  afterInput();
}

void HoldToRecordController::lockedCancel() {
  if (m_disposed) return;
  dispatch(m_machine.lockedCancel(now()));
  afterInput();
}

void HoldToRecordController::appPaused() {
  if (m_disposed) return;
  dispatch(m_machine.appPaused(now()));
  afterInput();
}

void HoldToRecordController::setScreenWidth(double width) {
  if (m_disposed) return;
  m_machine.setScreenWidth(width);
}

// Called by the timeout, or when the button's exit animation ends. It brings no effects to
// dispatch, so the timer and the frames are cleaned up here directly.
void HoldToRecordController::settle() {
  if (m_disposed) return;
  m_machine.settle();
  m_settleTimer.cancel();
  stopFramesIfIdle();
  afterInput();
}

void HoldToRecordController::recorderFailed() {
  if (m_disposed) return;
  // Nothing is dispatched, so the owner is not asked to stop a recorder that has already failed.
  m_machine.recorderFailed();
  m_settleTimer.cancel();
  detachAmplitude();
  stopFramesIfIdle();
  afterInput();
}

void HoldToRecordController::attachAmplitudeStream(AudioLevelStream* stream) {
  if (m_disposed) return;
  // Detaching first keeps a single feed connected and starts from a zero level. A null stream
  // therefore simply leaves the meter flat.
  detachAmplitude();
  if (!stream) return;
  m_levelFeed = connect(stream, &AudioLevelStream::level, this, [this](double dbfs) { m_envelope.pushDbfs(dbfs); });
  m_levelFailure = connect(stream, &AudioLevelStream::failed, this, [this] { m_synthetic = true; });
}

void HoldToRecordController::useSyntheticAmplitude() {
  if (m_disposed) return;
  detachAmplitude();
  // Set after detachAmplitude(), which clears this flag.
  m_synthetic = true;
}

void HoldToRecordController::detachAmplitude() {
  disconnect(m_levelFeed);
  disconnect(m_levelFailure);
  m_synthetic = false;
  m_envelope.reset();
  m_level.setValue(0.0);
}

void HoldToRecordController::ensureFrames() {
  // Safe to call repeatedly: a running frame timer is kept, so there is only one.
  if (m_disposed || m_frames.isActive() || m_machine.state() == HoldToRecordState::idle) return;
  m_frames = Clock::instance().startTimer(frameInterval, true, this, [this] { frame(); });
}

void HoldToRecordController::stopFramesIfIdle() {
  if (m_machine.state() != HoldToRecordState::idle) return;
  m_frames.cancel();
  m_syntheticPhase = 0;
}

void HoldToRecordController::frame() {
  if (m_disposed) return;
  const QPointer<HoldToRecordController> self(this);
  dispatch(m_machine.tick(now()));
  // The tick can carry timed effects to the owner's handler, which may have destroyed this object;
  // no member is touched before this check.
  if (!self || m_disposed) return;
  if (!isRecording()) {
    // Only the target drops to 0, so the meter fades out over the next ticks instead of jumping.
    m_envelope.pushLevel(0);
  } else if (m_synthetic) {
    m_syntheticPhase += syntheticStep;
    // Swings between 0.15 and 0.75, so the meter keeps moving when no real levels arrive.
    m_envelope.pushLevel(0.45 + 0.3 * std::sin(3.4 * m_syntheticPhase));
  }
  m_level.setValue(m_envelope.tick());
  notifyListeners();
  // Comes last, so listeners are notified of the idle state before the frames stop.
  stopFramesIfIdle();
}

void HoldToRecordController::dispose() {
  // May run twice, once from the owner and again from the destructor; the second call does
  // nothing.
  if (m_disposed) return;
  m_disposed = true;
  m_frames.cancel();
  m_settleTimer.cancel();
  disconnect(m_levelFeed);
  disconnect(m_levelFailure);
}
