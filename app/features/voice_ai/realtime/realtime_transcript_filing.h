#pragma once

// Files what was said in a realtime conversation with the backend, so that it
// can appear in an AI chat room: each question with its answer as one turn.

#include "features/voice_ai/realtime/realtime_conversation_screen.h"

#include <QJsonArray>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

struct FiledTranscript {
  std::optional<QString> chatRoomId;
  bool filed = false;
};

namespace RealtimeTranscriptFiling {

// A user line starts a turn; an assistant line joins the turn before it
// unless that one already has an answer.
QJsonArray turns(const QList<RealtimeTranscript>& finalLines);

// Nothing is sent without turns. A failure is reported and gives the room the
// screen was opened for, not filed.
QCoro::Task<FiledTranscript> file(QList<RealtimeTranscript> finalLines, std::optional<QString> chatRoomId);

}  // namespace RealtimeTranscriptFiling
