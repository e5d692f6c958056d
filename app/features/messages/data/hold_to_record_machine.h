#pragma once

// The decision core of the record button: press and hold to record, release
// to send, slide left to cancel, slide (or fling) up to lock, tap to switch
// between voice and video. It owns no timer, recorder or view: every input
// carries the caller's time in milliseconds (a monotonic reading, so a wall
// clock step never shortens a take) and returns the effects to carry out, in
// order. Pixels are logical; y grows downwards, so "up" is negative.

#include <QtGlobal>

#include <optional>
#include <vector>

enum class HoldToRecordState { idle, pending, recording, locked, cancelling };

enum class HoldToRecordMode { voice, video };

enum class HoldToRecordEffect {
  toggleMode,
  hapticModeToggle,
  startRecorder,
  hapticRecordStart,
  hapticCancelArmed,
  hapticCancelCommit,
  hapticLock,
  stopAndSend,
  stopAndReview,
  stopAndDiscard,
  tooShortHint,
  ignoredDebounce,
};

using HoldToRecordEffects = std::vector<HoldToRecordEffect>;

struct HoldToRecordThresholds {
  qint64 armDelayMs = 500;
  qint64 debounceMs = 400;
  double deadZone = 8.0;
  double cancelDistance = 140.0;
  double cancelArmedBelow = 0.45;
  double cancelFlingVelocity = -400.0;
  double lockDistance = 64.0;
  double lockReleaseLift = 40.0;
  double lockFlingVelocity = -400.0;
  double lockMinSlideProgress = 0.7;
  double keepOnCancelMinSlideProgress = 0.7;
  qint64 minDurationMs = 1000;
  qint64 maxDurationMs = 300000;

  static constexpr double maxCancelDistance = 140.0;
  static constexpr double cancelShareOfWidth = 0.35;
  static constexpr double assumedScreenWidth = 400.0;

  // The limits for `mode` on a screen `screenWidth` wide: the cancel
  // distance is 35 % of the width (of 400 px when unknown), at most 140 px.
  static HoldToRecordThresholds forMode(HoldToRecordMode mode, std::optional<double> screenWidth = std::nullopt);
  // Keeps only this record's cancel distance; the fixed limits and the
  // durations of `mode` for the rest.
  HoldToRecordThresholds forDurationsOf(HoldToRecordMode mode) const;

  bool operator==(const HoldToRecordThresholds&) const = default;
};

class HoldToRecordMachine {
public:
  // A pending press that moves further than this is a scroll, not a press.
  static constexpr double abandonDistance = 24.0;

  explicit HoldToRecordMachine(HoldToRecordMode initialMode = HoldToRecordMode::voice,
                               std::optional<HoldToRecordThresholds> thresholds = std::nullopt);

  HoldToRecordEffects pointerDown(qint64 nowMs, double x, double y);
  HoldToRecordEffects pointerMove(qint64 nowMs, double x, double y);
  HoldToRecordEffects pointerUp(qint64 nowMs, double velocityX = 0, double velocityY = 0);
  HoldToRecordEffects pointerCancel(qint64 nowMs);
  HoldToRecordEffects tick(qint64 nowMs);
  HoldToRecordEffects appPaused(qint64 nowMs);
  HoldToRecordEffects startHandsFree(qint64 nowMs);
  HoldToRecordEffects lockedSend(qint64 nowMs);
  HoldToRecordEffects lockedStop(qint64 nowMs);
  HoldToRecordEffects lockedCancel(qint64 nowMs);
  HoldToRecordEffects setMode(HoldToRecordMode mode);
  void setScreenWidth(double width);
  void recorderFailed();
  void settle();

  HoldToRecordState state() const { return m_state; }
  HoldToRecordMode mode() const { return m_mode; }
  const HoldToRecordThresholds& thresholds() const { return m_thresholds; }
  double originX() const { return m_originX; }
  double originY() const { return m_originY; }
  // Movement since the press beyond the dead zone; never positive.
  double dragX() const { return m_dragX; }
  double dragY() const { return m_dragY; }
  bool cancelArmed() const { return m_cancelArmed; }
  std::optional<qint64> pressStartedAt() const { return m_pressStartedAt; }
  std::optional<qint64> recordingStartedAt() const { return m_recordingStartedAt; }
  std::optional<qint64> lastReleaseAt() const { return m_lastReleaseAt; }
  qint64 now() const { return m_now; }

  // 1 before any leftward slide, 0 at the cancel distance.
  double slideProgress() const;
  // The elapsed part of the arm delay while pending: 0 idle, 1 once recording.
  double armProgress() const;
  qint64 elapsedMs() const;

private:
  void reset();
  HoldToRecordEffects stop(qint64 nowMs, HoldToRecordEffect effect);
  HoldToRecordEffects cancel();
  HoldToRecordEffects lock();
  void switchMode(HoldToRecordMode mode);

  HoldToRecordState m_state = HoldToRecordState::idle;
  HoldToRecordMode m_mode;
  HoldToRecordThresholds m_thresholds;
  double m_originX = 0;
  double m_originY = 0;
  double m_dragX = 0;
  double m_dragY = 0;
  bool m_cancelArmed = false;
  std::optional<qint64> m_pressStartedAt;
  std::optional<qint64> m_recordingStartedAt;
  std::optional<qint64> m_lastReleaseAt;
  qint64 m_now = 0;
};
