#include "core/services/voice/voice_recorder_service.h"

#include "core/config/app_paths.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/services/voice/take_folder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

TakeFolder clipTakes() { return TakeFolder(VoiceRecorderService::clipFolder(), {QStringLiteral("voice_")}); }

// Creates the clip file exclusively, readable by this user only, in a
// folder that is private to the user.
std::optional<QString> createClipFile() {
  return clipTakes().createTake(QStringLiteral("voice_%1_").arg(QDateTime::currentMSecsSinceEpoch()), QStringLiteral(".wav"));
}

}  // namespace

VoiceRecorderService::VoiceRecorderService(std::unique_ptr<AudioRecorder> recorder)
    : m_recorder(recorder ? std::move(recorder) : createGstreamerRecorder()) {
  clipTakes().sweepLeftovers();
}

VoiceRecorderService::~VoiceRecorderService() { dispose(); }

QString VoiceRecorderService::clipFolder() { return QDir(AppPaths::cacheDir()).filePath(QStringLiteral("voice")); }

void VoiceRecorderService::removeClip() {
  if (m_path) QFile::remove(*m_path);
  m_path.reset();
}

QCoro::Task<bool> VoiceRecorderService::startRecording() {
  if (!m_recorder || m_recording || m_turns.isLocked()) co_return false;
  const std::shared_ptr<bool> alive = m_alive;
  const AsyncMutex::Guard turn = co_await m_turns.lock();
  try {
    const bool allowed = co_await m_recorder->hasPermission();
    if (!*alive) co_return false;
    if (!allowed) co_return false;
    m_path = createClipFile();
    if (!m_path) co_return false;
    const QString path = *m_path;
    const VoiceRecordingSettings settings;
    co_await m_recorder->start(path, settings);
    if (!*alive) co_return false;
    m_recording = true;
    co_return true;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("voice.start"));
  }
  if (*alive) {
    m_recording = false;
    removeClip();
  }
  co_return false;
}

QCoro::Task<std::optional<QString>> VoiceRecorderService::stopRecordingAndEncode() {
  // A stop during a pending start waits for it, so the clip it starts is
  // stopped rather than left recording with nobody owning it.
  const std::shared_ptr<bool> alive = m_alive;
  const AsyncMutex::Guard turn = co_await m_turns.lock();
  if (!*alive || !m_recording || !m_path || !m_recorder) co_return std::nullopt;
  const QString remembered = *m_path;
  std::optional<QString> encoded;
  try {
    const std::optional<QString> reported = co_await m_recorder->stop();
    if (!*alive) {
      QFile::remove(remembered);
      co_return std::nullopt;
    }
    m_recording = false;
    // Only the clip this service created is read; a recorder that reports
    // another path gets the remembered one.
    const QString path = remembered;
    (void)reported;
    bool present = QFileInfo(path).isFile() && QFileInfo(path).size() > 0;
    for (int look = 0; !present && look < lateFileLooks; ++look) {
      co_await delay(lateFileWait);
      if (!*alive) {
        QFile::remove(remembered);
        co_return std::nullopt;
      }
      present = QFileInfo(path).isFile() && QFileInfo(path).size() > 0;
    }
    if (present) {
      QFile file(path);
      if (file.open(QIODevice::ReadOnly)) encoded = QString::fromLatin1(file.readAll().toBase64());
    }
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("voice.stop"));
    encoded.reset();
  }
  if (*alive) {
    m_recording = false;
    removeClip();
  } else {
    QFile::remove(remembered);
  }
  co_return encoded;
}

QCoro::Task<> VoiceRecorderService::cancelRecording() {
  const std::shared_ptr<bool> alive = m_alive;
  const AsyncMutex::Guard turn = co_await m_turns.lock();
  if (!*alive || !m_recording || !m_recorder) co_return;
  const std::optional<QString> path = m_path;
  try {
    (void)co_await m_recorder->stop();
  } catch (...) {
    // A cancelled clip is deleted either way; a failed stop leaves nothing to keep.
  }
  if (path) QFile::remove(*path);
  if (!*alive) co_return;
  m_recording = false;
  removeClip();
}

void VoiceRecorderService::dispose() {
  if (!m_recorder) return;
  *m_alive = false;
  // Releasing the recorder stops it; the unfinished clip goes with it.
  m_recorder.reset();
  m_recording = false;
  removeClip();
}
