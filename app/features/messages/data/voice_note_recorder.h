#pragma once

// Records voice notes (AAC-LC in MP4) into the private notes folder and hands
// the finished take to its caller, who then owns and sends it. Every take it
// throws away (discarded, failed, disposed) is deleted. Start, stop and
// discard take turns: a stop or discard that arrives while a start is still
// pending waits for it and then ends the take, so no take records on with
// nobody owning it. Owned by the screen that records (the composer or the
// voice note recorder screen).

#include "core/runtime/async.h"
#include "core/services/voice/voice_recorder_service.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AudioLevelStream;

class VoiceNoteRecorder {
public:
  // The platform recorder by default.
  explicit VoiceNoteRecorder(std::unique_ptr<AudioRecorder> recorder = {});
  ~VoiceNoteRecorder();
  VoiceNoteRecorder(const VoiceNoteRecorder&) = delete;
  VoiceNoteRecorder& operator=(const VoiceNoteRecorder&) = delete;

  // The private folder of voice and video note takes.
  static QString takeFolder();

  QCoro::Task<bool> hasPermission();
  // Starts a take named `prefix`…".m4a"; false when it could not start
  // (nothing is left behind then).
  QCoro::Task<bool> start(QString prefix);
  // Finishes the take; its path, or none when nothing was recorded.
  QCoro::Task<std::optional<QString>> stop();
  // Stops and deletes the take.
  QCoro::Task<> discard();
  // Releases the recorder and deletes a take still recording.
  void dispose();

  bool isRecording() const { return m_recording; }
  // Levels of the running take, when the recorder measures them.
  AudioLevelStream* levelStream() const;

private:
  // Shared with a pending call, so a dispose during it cannot pull the
  // recorder from under it.
  std::shared_ptr<AudioRecorder> m_recorder;
  bool m_recording = false;
  std::optional<QString> m_path;
  AsyncMutex m_turns;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
