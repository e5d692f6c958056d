/*
 * Drives one recorder through permission, recording, stopping and review, with flags that keep
 * these steps from overlapping. stop hands a usable take to the review callback, and the outcome
 * either closes the screen with the file, starts again or returns to idle. The file belongs to
 * this controller until close passes it on, so each path that ends otherwise deletes it. After an
 * await the code checks first that the controller still exists and then whether it was closed
 * meanwhile.
 */
#include "features/messages/presentation/controller/voice_note_recorder_controller.h"

#include "core/observability/app_errors.h"
#include "features/messages/data/voice_note_recorder.h"

#include <QFile>

// A null `recorder` is replaced by a default one.
VoiceNoteRecorderController::VoiceNoteRecorderController(std::unique_ptr<VoiceNoteRecorder> recorder, Review review,
                                                         Close close, int maxSeconds, QObject* parent)
    : ChangeNotifier(parent),
      m_recorder(recorder ? std::move(recorder) : std::make_unique<VoiceNoteRecorder>()),
      m_review(std::move(review)),
      m_close(std::move(close)),
      m_maxSeconds(maxSeconds) {}

VoiceNoteRecorderController::~VoiceNoteRecorderController() {
  m_ticker.cancel();
  // The recorder deletes a take still running as it goes.
  m_recorder.reset();
}

// 125 gives "02:05", a negative value "00:00", and minutes run past 59, so 3725 gives "62:05".
QString VoiceNoteRecorderController::formatSeconds(int seconds) {
  const int s = std::max(0, seconds);
  return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Taps during a start or stop are dropped, and so are taps once an error is set; cancel still
// closes the screen then.
void VoiceNoteRecorderController::tap() {
  if (m_closed || m_error || m_stopping || m_starting) return;
  if (m_recording)
    fireAndForget(stop(), QStringLiteral("voiceNoteScreen.stop"));
  else
    fireAndForget(start(), QStringLiteral("voiceNoteScreen.start"));
}

// Only a running take is stopped; it then goes through the same review as one ended by a tap.
void VoiceNoteRecorderController::lifecycleChanged(AppLifecycleState state) {
  if ((state == AppLifecycleState::paused || state == AppLifecycleState::detached) && m_recording)
    fireAndForget(stop(), QStringLiteral("voiceNoteScreen.pause"));
}

void VoiceNoteRecorderController::fail(VoiceNoteRecorderError error) {
  m_error = error;
  m_recording = false;
  notifyListeners();
}

// The close callback runs at most once. A take that arrives after closing has no receiver and is
// deleted here.
void VoiceNoteRecorderController::close(std::optional<QString> result) {
  if (m_closed) {
    if (result) QFile::remove(*result);
    return;
  }
  m_closed = true;
  m_ticker.cancel();
  if (m_close) m_close(result);
}

QCoro::Task<> VoiceNoteRecorderController::start() {
  if (m_recording || m_starting || m_closed) co_return;
  const auto alive = m_alive.watch();
  // Set before the permission question, so a second tap while it is open does not start another
  // take.
  m_starting = true;
  const bool allowed = co_await m_recorder->hasPermission();
  if (!alive) co_return;
  if (!allowed) {
    m_starting = false;
    fail(VoiceNoteRecorderError::micPermissionDenied);
    co_return;
  }
  const bool started = co_await m_recorder->start(QStringLiteral("voice_note_"));
  if (!alive) co_return;
  m_starting = false;
  // Cancelled while the recorder was starting: the take that has now begun is thrown away.
  if (m_closed) {
    co_await m_recorder->discard();
    co_return;
  }
  if (!started) {
    fail(VoiceNoteRecorderError::couldNotStart);
    co_return;
  }
  m_recording = true;
  m_elapsed = 0;
  m_error.reset();
  notifyListeners();
  // Each tick counts one second, so with a maximum of 120 the 120th tick stops the take. That stop
  // cancels this ticker.
  m_ticker = Clock::instance().startTimer(tickInterval, true, this, [this] {
    if (m_closed || !m_recording) return;
    ++m_elapsed;
    notifyListeners();
    if (m_elapsed >= m_maxSeconds) fireAndForget(stop(), QStringLiteral("voiceNoteScreen.max"));
  });
}

QCoro::Task<> VoiceNoteRecorderController::stop() {
  if (!m_recording || m_stopping) co_return;
  const auto alive = m_alive.watch();
  m_stopping = true;
  m_ticker.cancel();
  const std::optional<QString> take = co_await m_recorder->stop();
  // The members are gone here, but the finished file is known only to this coroutine, so it
  // deletes it.
  if (!alive) {
    if (take) QFile::remove(*take);
    co_return;
  }
  // Both flags are cleared before the review, because a re-record calls start from inside this
  // chain and start refuses while `m_recording` is set.
  m_stopping = false;
  m_recording = false;
  notifyListeners();
  if (m_closed) {
    if (take) QFile::remove(*take);
    co_return;
  }
  if (!take || m_elapsed < 1) {
    // Ended before the first tick: nothing worth reviewing.
    if (take) QFile::remove(*take);
    close(std::nullopt);
    co_return;
  }
  co_await reviewRecorded(*take);
}

QCoro::Task<> VoiceNoteRecorderController::reviewRecorded(QString path) {
  const auto alive = m_alive.watch();
  // The default also applies when no review callback was given or the review throws, so the take
  // is then deleted.
  VoiceNoteReviewOutcome outcome = VoiceNoteReviewOutcome::discard;
  try {
    if (m_review) outcome = co_await m_review(path);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("voiceNoteScreen.review"));
  }
  // The screen went while the review was open, so even a take chosen for sending is deleted.
  if (!alive || m_closed) {
    QFile::remove(path);
    co_return;
  }
  switch (outcome) {
    case VoiceNoteReviewOutcome::send:
      close(path);
      break;
    case VoiceNoteReviewOutcome::reRecord:
      QFile::remove(path);
      m_elapsed = 0;
      notifyListeners();
      co_await start();
      break;
    // The screen stays open, back at zero and ready for another tap.
    case VoiceNoteReviewOutcome::discard:
      QFile::remove(path);
      m_elapsed = 0;
      notifyListeners();
      break;
  }
}

void VoiceNoteRecorderController::cancel() {
  if (m_closed) return;
  // Includes a start still in progress, and is read before close runs the screen's callback.
  const bool recording = m_recording || m_starting;
  close(std::nullopt);
  // The take stops in the background and goes with it.
  if (recording) fireAndForget(m_recorder->discard(), QStringLiteral("voiceNoteScreen.cancel"));
}
