#pragma once

// What a voice chat leaves behind for the room it was opened from.

#include "features/voice_ai/realtime/realtime_conversation_screen.h"

#include <QList>
#include <QString>

#include <optional>

struct VoiceChatOutcome {
  std::optional<QString> roomId;     // the room the cloud turns went to
  QList<RealtimeTranscript> lines;   // what the user said and the replies, in order
  bool filed = false;                // every answered turn is kept in that room
};
