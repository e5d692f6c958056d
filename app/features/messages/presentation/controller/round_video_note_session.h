#pragma once

// The camera for one round video note: opens it (a front camera when one says
// so, else the first), records takes into the private notes folder, and
// publishes whether the camera is ready and how far the take has gone
// towards its maximum. A take handed out by `stop` belongs to the caller;
// every other take (discarded, failed, left running at dispose) is deleted.
// Start, stop and discard take turns, so a stop that arrives while the
// camera is still starting ends the take once it has started. Owned by the
// screen that records the note.

#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/runtime/value_notifier.h"
#include "platform/camera_recorder.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class RoundVideoNoteSession {
public:
  static constexpr Millis defaultMaxDuration{60000};
  static constexpr Millis progressInterval{16};

  // The GStreamer cameras by default.
  explicit RoundVideoNoteSession(std::unique_ptr<CameraFacility> cameras = {}, Millis maxDuration = defaultMaxDuration);
  ~RoundVideoNoteSession();
  RoundVideoNoteSession(const RoundVideoNoteSession&) = delete;
  RoundVideoNoteSession& operator=(const RoundVideoNoteSession&) = delete;

  QCoro::Task<bool> initialize();
  QCoro::Task<bool> start();
  // The finished take, or none.
  QCoro::Task<std::optional<QString>> stop();
  QCoro::Task<> discard();
  // Closes the camera; a running take is stopped and deleted.
  QCoro::Task<> dispose();

  CameraController* controller() const { return m_controller.get(); }
  bool isRecording() const { return m_recording; }
  ValueNotifier<double>& progress() { return m_progress; }
  ValueNotifier<bool>& ready() { return m_ready; }
  Millis maxDuration() const { return m_maxDuration; }

private:
  void updateProgress();

  std::shared_ptr<CameraFacility> m_cameras;
  Millis m_maxDuration;
  std::shared_ptr<CameraController> m_controller;
  bool m_recording = false;
  bool m_stopping = false;
  std::optional<qint64> m_startedAt;
  std::optional<QString> m_path;
  ClockTimer m_ticker;
  QObject m_context;
  ValueNotifier<double> m_progress{0.0};
  ValueNotifier<bool> m_ready{false};
  AsyncMutex m_turns;
  AliveToken m_alive;
};

// The circle's diameter on a screen of `width` × `height` logical pixels:
// nearly the whole width of a tall portrait screen, otherwise 60 % of the
// shorter side.
double roundVideoDiameter(double width, double height);
