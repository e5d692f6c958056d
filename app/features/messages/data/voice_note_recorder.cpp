/*
 * Runs one take at a time on an asynchronous recorder, with its file in the private takes folder.
 * The mutex puts start, stop and discard in order, and m_recording together with m_path describes
 * the take in progress. The object may be disposed while a call waits, so the coroutines hold
 * their own references to m_alive and to the recorder while it works.
 */
#include "features/messages/data/voice_note_recorder.h"

#include "core/observability/app_errors.h"
#include "features/messages/data/note_takes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

VoiceNoteRecorder::VoiceNoteRecorder(std::unique_ptr<AudioRecorder> recorder)
    : m_recorder(recorder ? std::move(recorder) : createGstreamerRecorder(noteCaptureSources().audio)) {
  noteTakeFolder().sweepLeftovers();
}

VoiceNoteRecorder::~VoiceNoteRecorder() { dispose(); }

QString VoiceNoteRecorder::takeFolder() { return noteTakeFolder().path(); }

AudioLevelStream* VoiceNoteRecorder::levelStream() const { return m_recorder ? m_recorder->levelStream() : nullptr; }

QCoro::Task<bool> VoiceNoteRecorder::hasPermission() {
  if (!m_recorder) co_return false;
  const std::shared_ptr<bool> alive = m_alive;
  const std::shared_ptr<AudioRecorder> recorder = m_recorder;
  try {
    const bool allowed = co_await recorder->hasPermission();
    co_return *alive && allowed;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("voiceNote.permission"));
  }
  co_return false;
}

QCoro::Task<bool> VoiceNoteRecorder::start(QString prefix) {
  // A second start is refused rather than queued: it returns false while a take runs or another
  // call holds the turn.
  if (!m_recorder || m_recording || m_turns.isLocked()) co_return false;
  const std::shared_ptr<bool> alive = m_alive;
  const AsyncMutex::Guard turn = co_await m_turns.lock();
  m_path = noteTakeFolder().createTake(prefix + QString::number(QDateTime::currentMSecsSinceEpoch()) + QLatin1Char('_'),
                                  QStringLiteral(".m4a"));
  if (!m_path) co_return false;
  const QString path = *m_path;
  const std::shared_ptr<AudioRecorder> recorder = m_recorder;
  try {
    co_await recorder->start(path, VoiceRecordingSettings::aacLc());
    // Disposed while the recorder was starting: nobody owns this file any more, so it is deleted
    // here and no member is touched.
    if (!*alive) {
      QFile::remove(path);
      co_return false;
    }
    m_recording = true;
    co_return true;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("voiceNote.start"));
  }
  QFile::remove(path);
  if (*alive) m_path.reset();
  co_return false;
}

QCoro::Task<std::optional<QString>> VoiceNoteRecorder::stop() {
  const std::shared_ptr<bool> alive = m_alive;
  const AsyncMutex::Guard turn = co_await m_turns.lock();
  // Checked after the wait, the flag first: the object may be gone by then, and a start that
  // failed leaves nothing to stop.
  if (!*alive || !m_recording || !m_path || !m_recorder) co_return std::nullopt;
  const QString path = *m_path;
  const std::shared_ptr<AudioRecorder> recorder = m_recorder;
  bool stopped = false;
  try {
    (void)co_await recorder->stop();
    stopped = true;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("voiceNote.stop"));
  }
  if (!*alive) {
    QFile::remove(path);
    co_return std::nullopt;
  }
  m_recording = false;
  m_path.reset();
  // An empty file counts as no recording even when the recorder stopped without an error; a
  // missing file has size 0 too.
  if (stopped && QFileInfo(path).size() > 0) co_return path;
  QFile::remove(path);
  co_return std::nullopt;
}

QCoro::Task<> VoiceNoteRecorder::discard() {
  const std::shared_ptr<bool> alive = m_alive;
  const AsyncMutex::Guard turn = co_await m_turns.lock();
  if (!*alive || !m_recording || !m_path || !m_recorder) co_return;
  const QString path = *m_path;
  const std::shared_ptr<AudioRecorder> recorder = m_recorder;
  try {
    (void)co_await recorder->stop();
  } catch (...) {
    // A discarded take goes either way.
  }
  QFile::remove(path);
  if (!*alive) co_return;
  m_recording = false;
  m_path.reset();
}

void VoiceNoteRecorder::dispose() {
  // dispose() can run twice, from a caller and from the destructor; the null recorder ends the
  // second run.
  if (!m_recorder) return;
  *m_alive = false;
  m_recorder.reset();
  m_recording = false;
  if (m_path) QFile::remove(*std::exchange(m_path, std::nullopt));
}
