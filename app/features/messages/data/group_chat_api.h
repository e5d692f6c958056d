#pragma once

// The backend's group conversations under "/GroupChat": the user's groups,
// one group, creating, renaming and deleting, members and their roles, and
// the messages with their edits, deletions, pins and reactions. Stateless;
// failures are the REST client's exceptions, passed on as they are. Ids in
// paths are one percent-encoded segment each.

#include "features/messages/data/group_message.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

struct GroupSendOptions {
  std::optional<QString> text;
  std::optional<QJsonObject> attachment;
  std::optional<QString> replyToMessageId;
};

class GroupChatApi {
public:
  static QCoro::Task<QList<GroupChat>> listMine();
  static QCoro::Task<std::optional<GroupChat>> get(QString groupId);
  static QCoro::Task<std::optional<GroupChat>> create(QStringList memberUserIds, QString name);
  static QCoro::Task<std::optional<GroupChat>> rename(QString groupId, QString name);
  static QCoro::Task<bool> deleteGroup(QString groupId);
  static QCoro::Task<std::optional<GroupChat>> addMember(QString groupId, QString userId);
  static QCoro::Task<bool> removeMember(QString groupId, QString userId);
  // `role` is "admin" or "member".
  static QCoro::Task<std::optional<GroupChat>> setRole(QString groupId, QString userId, QString role);
  // The last 50, in the server's order.
  static QCoro::Task<QList<GroupMessage>> history(QString groupId);
  static QCoro::Task<std::optional<GroupMessage>> sendMessage(QString groupId, GroupSendOptions options);
  static QCoro::Task<std::optional<GroupMessage>> editMessage(QString groupId, QString messageId, QString text);
  static QCoro::Task<bool> deleteMessage(QString groupId, QString messageId, bool forEveryone);
  // False without a request for an empty message id.
  static QCoro::Task<bool> setPinned(QString groupId, QString messageId, bool pinned);
  // False without a request for an empty message id or emoji.
  static QCoro::Task<bool> addReaction(QString groupId, QString messageId, QString emoji);
  static QCoro::Task<bool> removeReaction(QString groupId, QString messageId, QString emoji);
};
