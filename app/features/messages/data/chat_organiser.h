#pragma once

// The archive and the chat folders of the signed-in user, on this computer
// only: "halvix:chatArchive:v1:" + user id (a list of chat ids) and
// "halvix:chatFolders:v1:" + user id (a JSON array of the custom folders).
// Three built-in folders (All, Unread, Groups) always come first.

#include "core/runtime/value_notifier.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

enum class ChatFolderRule { all, unread, groups, direct, muted };
QString chatFolderRuleId(ChatFolderRule rule);
std::optional<ChatFolderRule> chatFolderRuleFromId(const QString& id);

struct ChatFolder {
  QString id;  // "all", "unread", "groups"; "f" + creation time in microseconds for custom ones
  QString name;
  QString emoji;
  QList<ChatFolderRule> rules;  // a chat matching any belongs
  QStringList includeChatIds;
  QStringList excludeChatIds;
  bool isBuiltIn = false;

  bool isEmptyDefinition() const { return rules.isEmpty() && includeChatIds.isEmpty(); }
  ChatFolder copyWith(QString newName, QString newEmoji, QList<ChatFolderRule> newRules, QStringList include) const;
  QJsonObject toJson() const;
  static ChatFolder fromJson(const QJsonObject& json);
};

struct ChatFolderSubject {
  QString id;
  bool isGroup = false;
  int unreadCount = 0;
  bool isMuted = false;
  bool isArchived = false;

  static ChatFolderSubject fromConversation(const QVariantMap& row, int unreadCount, bool isMuted = false,
                                            bool isArchived = false);
};

bool chatFolderContains(const ChatFolder& folder, const ChatFolderSubject& subject);
template <typename Item>
QList<Item> applyChatFolder(const ChatFolder& folder, const QList<Item>& items,
                            const std::function<ChatFolderSubject(const Item&)>& subjectOf) {
  QList<Item> kept;
  for (const Item& item : items)
    if (chatFolderContains(folder, subjectOf(item))) kept.append(item);
  return kept;
}

class ChatOrganiser {
public:
  static void load(const QString& userId);
  static ValueNotifier<int>& revision();

  static bool isArchived(const QString& chatId);
  static QStringList archivedChatIds();
  static void archive(const QString& chatId);
  static void unarchive(const QString& chatId);
  // Takes all of them out of the archive at once.
  static void setArchived(const QStringList& chatIds);
  static int archivedUnread(const QHash<QString, int>& unreadByChat);

  static QList<ChatFolder> builtInFolders();
  static QList<ChatFolder> tabs();
  static QList<ChatFolder> customFolders();
  static ChatFolder createFolder(const QString& name, const QString& emoji, const QList<ChatFolderRule>& rules,
                                 const QStringList& includeChatIds);
  static void updateFolder(const ChatFolder& folder);
  static void deleteFolder(const QString& folderId);
  static void reorderFolders(int from, int to);
};
