#pragma once

// The voice note recorder screen's state and steps: one tap starts a take,
// the next stops it and offers it for review; a take ends by itself at the
// maximum, and when the application is paused. Every take thrown away
// (shorter than a second, re-recorded, dismissed, cancelled) is deleted; a
// sent take is the screen's result. The screen that shows it owns it.

#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/runtime/value_notifier.h"
#include "features/messages/presentation/controller/hold_to_record_owner.h"
#include "platform/app_lifecycle.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class VoiceNoteRecorder;

enum class VoiceNoteRecorderError { micPermissionDenied, couldNotStart };

class VoiceNoteRecorderController : public ChangeNotifier {
public:
  static constexpr int defaultMaxSeconds = 120;
  static constexpr Millis tickInterval{1000};

  // Offers the take for review (the review sheet).
  using Review = std::function<QCoro::Task<VoiceNoteReviewOutcome>(QString)>;
  // Closes the screen with the take, or with nothing.
  using Close = std::function<void(std::optional<QString>)>;

  VoiceNoteRecorderController(std::unique_ptr<VoiceNoteRecorder> recorder, Review review, Close close,
                              int maxSeconds = defaultMaxSeconds, QObject* parent = nullptr);
  ~VoiceNoteRecorderController() override;

  // The big button: stops a running take, else starts one.
  void tap();
  void cancel();
  void lifecycleChanged(AppLifecycleState state);

  bool isRecording() const { return m_recording; }
  bool isStopping() const { return m_stopping; }
  int elapsedSeconds() const { return m_elapsed; }
  std::optional<VoiceNoteRecorderError> error() const { return m_error; }
  bool isClosed() const { return m_closed; }

  // "00:07", "02:00".
  static QString formatSeconds(int seconds);

private:
  QCoro::Task<> start();
  QCoro::Task<> stop();
  QCoro::Task<> reviewRecorded(QString path);
  void fail(VoiceNoteRecorderError error);
  void close(std::optional<QString> result);

  std::unique_ptr<VoiceNoteRecorder> m_recorder;
  Review m_review;
  Close m_close;
  int m_maxSeconds;
  bool m_recording = false;
  bool m_starting = false;
  bool m_stopping = false;
  bool m_closed = false;
  int m_elapsed = 0;
  std::optional<VoiceNoteRecorderError> m_error;
  ClockTimer m_ticker;
  AliveToken m_alive;
};
