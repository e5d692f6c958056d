#pragma once

// The archive and the chat folders of the session's account, on this
// computer only: "halvix:chatArchive:v1:" + user id (a list of chat ids) and
// "halvix:chatFolders:v1:" + user id (a JSON array of the custom folders).
// Three built-in folders (All, Unread, Groups) always come first. Belongs to
// the account's session: read when the session makes it, written to that
// account's lists only, gone with the session. A signed-out session keeps
// nothing.

#include "core/app_root/account_session.h"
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
  explicit ChatOrganiser(AccountSession::Key key);
  // The live session's.
  static ChatOrganiser& instance();
  ValueNotifier<int>& revision() { return m_revision; }

  bool isArchived(const QString& chatId) const { return m_archived.contains(chatId); }
  QStringList archivedChatIds() const { return m_archived; }
  void archive(const QString& chatId);
  void unarchive(const QString& chatId);
  // Takes all of them out of the archive at once.
  void setArchived(const QStringList& chatIds);
  int archivedUnread(const QHash<QString, int>& unreadByChat) const;

  static QList<ChatFolder> builtInFolders();
  QList<ChatFolder> tabs() const { return builtInFolders() + m_folders; }
  QList<ChatFolder> customFolders() const { return m_folders; }
  ChatFolder createFolder(const QString& name, const QString& emoji, const QList<ChatFolderRule>& rules,
                          const QStringList& includeChatIds);
  void updateFolder(const ChatFolder& folder);
  void deleteFolder(const QString& folderId);
  void reorderFolders(int from, int to);

private:
  void persist();

  const QString m_userId;
  QStringList m_archived;  // in the order they were archived
  QList<ChatFolder> m_folders;
  ValueNotifier<int> m_revision{0};
};
HALVIX_ACCOUNT_SERVICE(ChatOrganiser)
