#pragma once

// What the Messages screen hands to the message pages it opens (message
// settings, archived chats, the search across all conversations) and what
// the search gives back. The pages hold none of it beyond their own life.

#include <QHash>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

struct MessageSettingsHandoff {
  QString userId;
  std::function<void()> openSearch;
  std::function<void()> openArchive;
  // Taken when the page is built.
  int mutedCount = 0;
  int archivedCount = 0;
  QVariantList conversations;
};

struct ArchivedChatsHandoff {
  QVariantList conversations;
  QHash<QString, int> unreadCounts;
  std::function<void(QVariantMap entry)> openChat;
  // Deletes the entries one after another, in the list's order, and gives
  // the ids of those that went.
  std::function<QCoro::Task<QStringList>(QVariantList entries)> deleteEntries;
};

struct ChatSearchHandoff {
  QString userId;
  std::function<QString(QString userId)> resolveName;
  // Empty: the search covers every conversation.
  QString chatId;
  QString title;
  QVariantList roster;
  QString initialQuery;
};

struct ChatSearchResult {
  QString userId;
  QString messageId;
};

namespace MessagesHomeScreens {
inline constexpr const char* settings = "MessageSettingsScreen";
inline constexpr const char* archive = "ArchivedChatsScreen";
inline constexpr const char* search = "ChatSearchScreen";
inline constexpr const char* createGroup = "CreateGroupScreen";
inline constexpr const char* groupsList = "GroupsListScreen";
inline constexpr const char* groupChat = "GroupChatScreen";
}  // namespace MessagesHomeScreens

Q_DECLARE_METATYPE(std::shared_ptr<MessageSettingsHandoff>)
Q_DECLARE_METATYPE(std::shared_ptr<ArchivedChatsHandoff>)
Q_DECLARE_METATYPE(std::shared_ptr<ChatSearchHandoff>)
Q_DECLARE_METATYPE(ChatSearchResult)
