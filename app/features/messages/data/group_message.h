#pragma once

// A group conversation, its members and its messages, as REST answers and
// the direct-message hub's group events carry them. One reading for all:
// camel then Pascal keys; a text takes the text form of any value; a time
// is ISO-8601 text or epoch milliseconds. The hub's own forms are read too:
// "senderUserId", "replyTo", "timestamp", an attachment as JSON text and a
// flag as "true". An attachment never keeps a local path: a group message
// comes from someone else's computer.

#include "features/messages/data/chat_attachment.h"
#include "features/messages/data/message_kind.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

enum class GroupRole { owner, admin, member };

GroupRole groupRoleFromText(const QString& text);
QString groupRoleText(GroupRole role);

struct GroupChatMember {
  QString userId;
  GroupRole role = GroupRole::member;
  QString name;
  QString pictureUrl;
  std::optional<QDateTime> joinedDate;

  // The trimmed name, else the user id cut to 8 characters and "…".
  QString label() const;
  static GroupChatMember fromMap(const QJsonObject& map);
};

struct GroupChat {
  QString id;
  QString name;
  QString ownerUserId;
  QString pictureUrl;
  GroupRole myRole = GroupRole::member;
  std::optional<QDateTime> createdDate;
  std::optional<QDateTime> updatedDate;
  QList<GroupChatMember> members;

  bool canManage() const { return myRole == GroupRole::owner || myRole == GroupRole::admin; }
  QStringList memberUserIds() const;
  // A member the server sent without a name takes the one known for them:
  // from `names` (user id → name), else from `known`, the group as it was.
  void keepKnownNames(const GroupChat& known, const QHash<QString, QString>& names = {});
  static GroupChat fromMap(const QJsonObject& map);
  // What fromMap reads back as the same group (pages hand groups on in it).
  QJsonObject toMap() const;
};

struct GroupReply {
  QString id;
  QString senderUserId;
  QString text;
  MessageKind kind = MessageKind::text;
  static GroupReply fromMap(const QJsonObject& map);
  bool operator==(const GroupReply&) const = default;
};

struct GroupMessage {
  QString id;
  QString groupId;
  QString from;  // the sender's user id
  QString fromName;
  QString text;
  MessageKind kind = MessageKind::text;
  std::optional<ChatAttachment> attachment;
  std::optional<QString> albumId;
  std::optional<GroupReply> reply;
  QDateTime createdDate;
  bool isEdited = false;
  bool isDeleted = false;
  QVariantList reactions;  // as the reaction rules read them
  bool isPinned = false;
  std::optional<QDateTime> pinnedAt;
  QString pinnedByUserId;

  struct Changes {
    std::optional<QString> text;
    std::optional<bool> isEdited;
    std::optional<QVariantList> reactions;
    std::optional<bool> isPinned;
    std::optional<std::optional<QDateTime>> pinnedAt;
    std::optional<QString> pinnedByUserId;
  };
  // Everything else, the deleted flag included, stays.
  GroupMessage copyWith(const Changes& changes) const;

  // A missing or unreadable time is now.
  static GroupMessage fromMap(const QJsonObject& map);
};
