#pragma once

// Shared by the recording tests: one log that the owner's actions and the
// haptic cues both write to, so their order can be checked together.

#include "features/messages/data/voice_note_recorder.h"
#include "features/messages/presentation/controller/hold_to_record_controller.h"
#include "platform/haptics.h"

#include <QDir>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace VoiceNotesTest {

using Log = std::shared_ptr<std::vector<std::string>>;

inline std::string actionName(HoldToRecordAction action) {
  static const char* const names[] = {"modeToggled", "startRecorder", "stopAndSend", "stopAndReview", "stopAndDiscard", "tooShort"};
  return names[int(action)];
}

class RecordingHaptics final : public Haptics {
public:
  explicit RecordingHaptics(Log log) : m_log(std::move(log)) {}
  void play(HapticCue cue) override {
    static const char* const names[] = {"selection", "light", "medium", "heavy"};
    m_log->push_back(std::string("haptic:") + names[int(cue)]);
  }

private:
  Log m_log;
};

// Installs recording haptics and gives an owner callback writing to the same log.
inline Log installRecordingHaptics() {
  auto log = std::make_shared<std::vector<std::string>>();
  Haptics::setInstance(std::make_unique<RecordingHaptics>(log));
  return log;
}

// The takes in the private notes folder.
inline QStringList takesLeft() {
  return QDir(VoiceNoteRecorder::takeFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

}  // namespace VoiceNotesTest
