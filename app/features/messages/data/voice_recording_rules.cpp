/*
 * Judges a take by its two timestamps; one exactly minMs long passes.
 */
#include "features/messages/data/voice_recording_rules.h"

bool isVoiceRecordingTooShort(std::optional<qint64> startMs, qint64 endMs, qint64 minMs) {
  if (!startMs) return true;
  return endMs - *startMs < minMs;
}
