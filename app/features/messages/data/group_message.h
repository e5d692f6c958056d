#pragma once

// A group chat message as the direct-message hub delivers it in
// "GroupMessageReceived".

#include "features/messages/data/chat_attachment.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

struct GroupMessage {
  QString id;
  QString groupId;
  QString senderUserId;
  QString fromName;
  QString text;
  std::optional<ChatAttachment> attachment;
  QJsonValue replyTo;  // the server's reply reference, as it came
  QJsonArray reactions;
  bool isDeleted = false;
  bool isEdited = false;
  bool isPinned = false;
  std::optional<QDateTime> pinnedAt;
  std::optional<QString> pinnedByUserId;
  QDateTime timestamp;

  // Keys camel or Pascal, the id also as "_id"; the attachment as a map or
  // its JSON text. A missing or unreadable time is now.
  static GroupMessage fromMap(const QJsonObject& map);
};
