/*
 * Maps message kinds to their stored names and back; the reader tries the writer's own names in
 * turn, so a name is spelled in one place only.
 */
#include "features/messages/data/message_kind.h"

MessageKind messageKindFromName(QStringView name) {
  const QStringView trimmed = name.trimmed();
  if (trimmed.isEmpty()) return MessageKind::text;
  // Every named kind is read by the name it is written with.
  for (int i = 0; i < int(MessageKind::other); ++i) {
    const auto kind = MessageKind(i);
    if (trimmed.compare(messageKindName(kind), Qt::CaseInsensitive) == 0) return kind;
  }
  return MessageKind::other;
}

QString messageKindName(MessageKind kind) {
  switch (kind) {
    case MessageKind::text:
      return QStringLiteral("text");
    case MessageKind::voice:
      return QStringLiteral("voice");
    case MessageKind::attachment:
      return QStringLiteral("attachment");
    case MessageKind::other:
      break;
  }
  // Reached for `other`: the result is empty, and messageKindFromName reads an empty name as
  // `text`, so `other` does not survive a round trip.
  return {};
}

bool isSentAsMedia(MessageKind kind) {
  switch (kind) {
    case MessageKind::voice:
    case MessageKind::attachment:
      return true;
    case MessageKind::text:
    case MessageKind::other:
      return false;
  }
  return false;
}
