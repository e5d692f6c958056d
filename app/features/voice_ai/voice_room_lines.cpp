/*
 * Merges the lines of a voice conversation into a chat room by comparing trimmed words, working on
 * a copy and keeping no state between calls.
 */
#include "features/voice_ai/voice_room_lines.h"

#include <QSet>

namespace VoiceRoomLines {

QString targetRoom(const QString& conversationRoomId, const QString& currentRoomId) {
  const QString own = conversationRoomId.trimmed();
  return own.isEmpty() ? currentRoomId : own;
}

// Only the last line is looked for, and the role is not compared.
bool roomShowsLastSpokenLine(const ChatRoom& room, const QList<RealtimeTranscript>& lines) {
  if (lines.isEmpty()) return true;
  const QString last = lines.last().text.trimmed();
  if (last.isEmpty()) return true;
  for (const ChatMessage& message : room.messages)
    if (message.text.trimmed() == last) return true;
  return false;
}

std::optional<ChatRoom> withSpokenTurns(const std::optional<ChatRoom>& room, const QString& currentRoomId,
                                        const QList<RealtimeTranscript>& lines, const QDateTime& now) {
  // The role is part of the key, so "yes" from the user and "yes" from the assistant are both
  // kept.
  const auto keyOf = [](const QString& role, const QString& text) { return role + QLatin1Char('|') + text; };
  QSet<QString> seen;
  if (room)
    for (const ChatMessage& message : room->messages) seen.insert(keyOf(message.role, message.text.trimmed()));
  QList<ChatMessage> added;
  for (const RealtimeTranscript& line : lines) {
    const QString text = line.text.trimmed();
    if (text.isEmpty()) continue;
    const QString role = line.fromUser ? QStringLiteral("user") : QStringLiteral("assistant");
    const QString key = keyOf(role, text);
    if (seen.contains(key)) continue;
    // Also catches repeats within the conversation: a user who says "yes" twice gets one message.
    seen.insert(key);
    ChatMessage message;
    message.role = role;
    message.text = text;
    // All added messages share this time, so their order rests on their position in the list.
    message.createdDate = now;
    added << message;
  }
  if (added.isEmpty()) return std::nullopt;
  ChatRoom out;
  if (room) {
    out = *room;
  } else {
    out.id = currentRoomId;
    out.server = QStringLiteral("realtime");
    out.createdDate = now;
  }
  out.messages += added;
  return out;
}

}  // namespace VoiceRoomLines
