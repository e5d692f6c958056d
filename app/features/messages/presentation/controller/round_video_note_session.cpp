/*
 * Opens one camera and runs takes on it, using coroutines that pass through a single lock in turn.
 * A take's path sits in `m_path` from before the camera starts until stop, dispose or a failed
 * start clears it, so whoever ends the take knows which file to delete. After an await, code that
 * would touch members first checks the alive token, because the session may have been destroyed
 * meanwhile. initialize must succeed before start does anything, and dispose empties the state
 * without waiting for the lock, which the waiting steps notice by re-reading `m_controller`.
 */
#include "features/messages/presentation/controller/round_video_note_session.h"

#include "core/observability/app_errors.h"
#include "features/messages/data/note_takes.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

// A null `cameras` selects the GStreamer facility built from the note capture sources. The folder
// sweep runs here, before this session has created a take of its own.
RoundVideoNoteSession::RoundVideoNoteSession(std::unique_ptr<CameraFacility> cameras, Millis maxDuration)
    : m_cameras(cameras ? std::move(cameras)
                        : createGstreamerCameraFacility(noteCaptureSources().video, noteCaptureSources().audio)),
      m_maxDuration(maxDuration) {
  noteTakeFolder().sweepLeftovers();
}

// The ticker goes first so no progress update runs during teardown. The camera reference is
// dropped before the file is removed.
RoundVideoNoteSession::~RoundVideoNoteSession() {
  m_ticker.cancel();
  // The camera's own destructor stops its pipelines; the unfinished take goes.
  m_controller.reset();
  // A take already handed out by stop is no longer in `m_path`, so the caller's file is untouched.
  if (m_path) QFile::remove(*m_path);
}

QCoro::Task<bool> RoundVideoNoteSession::initialize() {
  if (m_controller) co_return true;
  // Members may be used after an await only while this token still holds.
  const auto alive = m_alive.watch();
  const AsyncMutex::Guard turn = co_await m_turns.lock();
  if (!alive) co_return false;
  // Another initialize may have opened the camera while this one waited for its turn; without this
  // second check a second camera would be opened.
  if (m_controller) co_return true;
  // The local reference keeps the facility alive across the awaits even if the session goes.
  const std::shared_ptr<CameraFacility> cameras = m_cameras;
  std::shared_ptr<CameraController> opened;
  try {
    const QList<CameraDescription> list = co_await cameras->cameras();
    if (!alive || list.isEmpty()) co_return false;
    const auto front = std::find_if(list.begin(), list.end(), [](const CameraDescription& c) { return c.lens == CameraLens::front; });
    opened = cameras->open(front != list.end() ? *front : list.first(), CameraPreset::medium, true);
    if (!opened) co_return false;
    co_await opened->initialize();
    if (!alive) {
      co_await opened->release();
      co_return false;
    }
    m_controller = opened;
    m_ready.setValue(true);
    co_return true;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("videoNote.initialize"));
  }
  // Reached only after an exception. The camera was not yet stored in `m_controller`, so nobody
  // else would release it.
  if (opened) {
    try {
      co_await opened->release();
    } catch (...) {
      // The opening already failed and was reported; a camera that cannot let go has nothing to add.
    }
  }
  co_return false;
}

QCoro::Task<bool> RoundVideoNoteSession::start() {
  // A start is refused, not queued, while another step holds the lock, so a double tap cannot
  // begin two takes.
  if (!m_controller || m_recording || m_turns.isLocked() || !m_controller->isInitialized()) co_return false;
  const auto alive = m_alive.watch();
  const AsyncMutex::Guard turn = co_await m_turns.lock();
  if (!alive || !m_controller) co_return false;
  const std::shared_ptr<CameraController> camera = m_controller;
  const std::optional<QString> take = noteTakeFolder().createTake(
      QStringLiteral("video_note_%1_").arg(QDateTime::currentMSecsSinceEpoch()), QStringLiteral(".mp4"));
  if (!take) co_return false;
  // Recorded before the camera starts, so the destructor or dispose can delete the file even while
  // the start is pending.
  m_path = take;
  const QString path = *take;
  try {
    co_await camera->startVideoRecording(path);
    // dispose does not take the lock, so it can clear `m_controller` during the await; comparing
    // with the local `camera` detects that.
    if (!alive || m_controller != camera) {
      // Closed while the camera was starting: the late take is stopped and goes.
      try {
        (void)co_await camera->stopVideoRecording();
      } catch (...) {
        // The late take is deleted either way.
      }
      QFile::remove(path);
      co_return false;
    }
    m_recording = true;
    m_startedAt = Clock::instance().monotonicMs();
    m_progress.setValue(0.0);
    m_ticker = Clock::instance().startTimer(progressInterval, true, &m_context, [this] { updateProgress(); });
    co_return true;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("videoNote.start"));
  }
  QFile::remove(path);
  // The file is removed through the local copy, and the member is cleared only if the session
  // still exists.
  if (alive) m_path.reset();
  co_return false;
}

// With a maximum of 60000 ms, 15000 ms elapsed gives 0.25, and anything past 60000 stays at 1.0.
// Reaching 1.0 does not itself end the take.
void RoundVideoNoteSession::updateProgress() {
  if (!m_startedAt || m_maxDuration.count() <= 0) return;
  const double share = double(Clock::instance().monotonicMs() - *m_startedAt) / double(m_maxDuration.count());
  m_progress.setValue(std::clamp(share, 0.0, 1.0));
}

QCoro::Task<std::optional<QString>> RoundVideoNoteSession::stop() {
  if (m_stopping) co_return std::nullopt;
  const auto alive = m_alive.watch();
  // Set before waiting for the lock, so a second stop returns nothing instead of queueing behind
  // this one.
  m_stopping = true;
  const AsyncMutex::Guard turn = co_await m_turns.lock();
  if (!alive) co_return std::nullopt;
  // Cleared so that the early return below leaves no stop pending; it is set again for the
  // camera's own stop.
  m_stopping = false;
  if (!m_controller || !m_recording || !m_path) co_return std::nullopt;
  m_stopping = true;
  m_ticker.cancel();
  m_startedAt.reset();
  const std::shared_ptr<CameraController> camera = m_controller;
  // A copy, because the member may be gone or emptied by dispose once the await returns.
  const QString path = *m_path;
  bool finished = false;
  try {
    (void)co_await camera->stopVideoRecording();
    finished = true;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("videoNote.stop"));
  }
  if (!alive) {
    QFile::remove(path);
    co_return std::nullopt;
  }
  m_recording = false;
  m_stopping = false;
  m_path.reset();
  // Only the take this session created is handed out, whatever path the camera names.
  if (finished && QFileInfo(path).size() > 0) co_return path;
  // Reached when the camera failed to stop or the file is empty; a missing file also has size 0.
  QFile::remove(path);
  co_return std::nullopt;
}

// Goes through stop and so waits for a camera that is still starting. If another stop is under way
// this gets nothing, and the take belongs to that stop's caller.
QCoro::Task<> RoundVideoNoteSession::discard() {
  const std::optional<QString> take = co_await stop();
  if (take) QFile::remove(*take);
}

QCoro::Task<> RoundVideoNoteSession::dispose() {
  const auto alive = m_alive.watch();
  m_ticker.cancel();
  m_ready.setValue(false);
  // The state is emptied before the first await, so a second dispose returns here and a start
  // waiting for its turn finds no camera.
  const std::shared_ptr<CameraController> camera = std::exchange(m_controller, nullptr);
  if (!camera) co_return;
  const std::optional<QString> path = std::exchange(m_path, std::nullopt);
  const bool recording = std::exchange(m_recording, false);
  m_startedAt.reset();
  if (recording) {
    try {
      (void)co_await camera->stopVideoRecording();
    } catch (...) {
      // The take goes either way.
    }
  }
  // Deleted only after the recording has stopped, and also when the take was still starting and
  // `m_recording` was false.
  if (path) QFile::remove(*path);
  try {
    co_await camera->release();
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("videoNote.release"));
  }
  (void)alive;
}

// A 400 × 800 screen is tall, since 800 > 520, and gives 400 - 28 = 372. An 800 × 600 one gives
// 600 × 0.6 = 360.
double roundVideoDiameter(double width, double height) {
  const double shorter = std::min(width, height);
  return height > 1.3 * width ? shorter - 28 : shorter * 0.6;
}
