#pragma once

// The live side of the record button: feeds the gesture machine the
// button's pointer events, a 16 ms frame tick and its owner's commands, plays
// the haptic cues, and hands everything that touches a recorder to the owner
// as an action. It keeps the smoothed input level the recording views draw.
// Its owner (the composer, or the video note recorder screen) holds the
// recorder; one controller per owner, for the life of its screen.
//
// Times come from the app clock's monotonic reading, so a wall clock step
// during a take neither throws it away as too short nor stops it early.

#include "core/runtime/clock.h"
#include "core/runtime/value_notifier.h"
#include "features/messages/data/hold_to_record_machine.h"

#include <QMetaObject>
#include <QPointer>

#include <functional>
#include <optional>

class AudioLevelStream;

enum class HoldToRecordAction { modeToggled, startRecorder, stopAndSend, stopAndReview, stopAndDiscard, tooShort };

// The level drawn by the halo and the waveform: each frame moves a tenth of
// the way towards the last target.
class AmplitudeEnvelope {
public:
  static constexpr double smoothing = 0.9;

  void pushDbfs(double dbfs);
  void pushLevel(double level);
  double tick();
  void reset();
  double level() const { return m_level; }
  double target() const { return m_target; }

private:
  double m_level = 0;
  double m_target = 0;
};

class HoldToRecordController : public ChangeNotifier {
public:
  static constexpr Millis frameInterval{16};
  // A cancel whose exit animation never reports its end settles by itself.
  static constexpr Millis settleTimeout{400};

  using ActionHandler = std::function<void(HoldToRecordAction)>;

  explicit HoldToRecordController(ActionHandler onAction, HoldToRecordMode initialMode = HoldToRecordMode::voice,
                                  std::optional<HoldToRecordThresholds> thresholds = std::nullopt,
                                  QObject* parent = nullptr);
  ~HoldToRecordController() override;

  void pointerDown(double x, double y);
  void pointerMove(double x, double y);
  void pointerUp(double velocityX = 0, double velocityY = 0);
  void pointerCancel();
  void toggleMode();
  void startHandsFree();
  void lockedSend();
  void lockedStop();
  void lockedCancel();
  void appPaused();
  void setScreenWidth(double width);
  void settle();
  void recorderFailed();
  // Takes the recorder's level readings until the next stop; a failing
  // stream switches the level to the synthetic wave.
  void attachAmplitudeStream(AudioLevelStream* stream);
  // For recorders that measure no level (video notes).
  void useSyntheticAmplitude();
  // Stops the timers and the level feed; the owner hears nothing more.
  void dispose();

  ValueNotifier<double>& level() { return m_level; }
  const HoldToRecordMachine& machine() const { return m_machine; }

  HoldToRecordMode mode() const { return m_machine.mode(); }
  HoldToRecordState state() const { return m_machine.state(); }
  bool isArming() const { return state() == HoldToRecordState::pending; }
  bool isRecording() const { return state() == HoldToRecordState::recording || state() == HoldToRecordState::locked; }
  bool isLocked() const { return state() == HoldToRecordState::locked; }
  bool isCancelling() const { return state() == HoldToRecordState::cancelling; }
  bool showsRecordPanel() const { return isRecording() || isCancelling(); }
  bool cancelArmed() const { return m_machine.cancelArmed(); }
  double dragX() const { return m_machine.dragX(); }
  double dragY() const { return m_machine.dragY(); }
  double slideProgress() const { return m_machine.slideProgress(); }
  double lockProgress() const;
  double armProgress() const { return m_machine.armProgress(); }
  qint64 elapsedMs() const { return m_machine.elapsedMs(); }
  bool isSynthetic() const { return m_synthetic; }
  bool framesRunning() const { return m_frames.isActive(); }

private:
  qint64 now() const;
  void dispatch(const HoldToRecordEffects& effects);
  void act(HoldToRecordAction action);
  void detachAmplitude();
  void ensureFrames();
  void stopFramesIfIdle();
  void frame();
  void afterInput();

  ActionHandler m_onAction;
  HoldToRecordMachine m_machine;
  ValueNotifier<double> m_level{0.0};
  AmplitudeEnvelope m_envelope;
  ClockTimer m_frames;
  ClockTimer m_settleTimer;
  QMetaObject::Connection m_levelFeed;
  QMetaObject::Connection m_levelFailure;
  double m_syntheticPhase = 0;
  bool m_synthetic = false;
  bool m_disposed = false;
};
