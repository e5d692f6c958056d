#pragma once

// A room as the local database gives it back: the room's fields and its
// turns, read without throwing whatever shape a row has. A time is epoch
// milliseconds or ISO-8601 text; text with a zone keeps its instant and
// text without one is local time, as the cache writes it.

#include "core/services/ai_chat/chat_room.h"

#include <QDateTime>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class CachedChatRoom {
public:
  static ChatRoom read(const QVariantMap& record);
  // A room's turns as a list of records; a turn without a time takes the room's.
  static QList<ChatMessage> readTurns(const QVariant& turns, const QDateTime& roomCreated);
  static std::optional<QDateTime> readTime(const QVariant& value);
};
