#pragma once

// How the lines of a spoken conversation come into an AI chat room: the
// room the conversation belongs to, whether the room already shows it, and
// the room with the lines added once each. The chat room page uses these
// when a voice conversation it opened ends.

#include "core/services/ai_chat/chat_room.h"
#include "features/voice_ai/realtime/realtime_conversation_screen.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace VoiceRoomLines {

// The conversation's own room when it names one, else the room on screen;
// empty when neither.
QString targetRoom(const QString& conversationRoomId, const QString& currentRoomId);
// True when there is nothing to show, or when a message of the room already
// has the last line's words.
bool roomShowsLastSpokenLine(const ChatRoom& room, const QList<RealtimeTranscript>& lines);
// The room with each spoken line added once (a line that repeats a message
// or an earlier line is left out); none when nothing is new. Without a room,
// a new one of the "realtime" server with the given id.
std::optional<ChatRoom> withSpokenTurns(const std::optional<ChatRoom>& room, const QString& currentRoomId,
                                        const QList<RealtimeTranscript>& lines, const QDateTime& now);

}  // namespace VoiceRoomLines
