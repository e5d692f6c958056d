#pragma once

// The inbox as data: conversation entries read from the server's pages, the
// merge of a page into the shown list (one entry per peer, unread counts
// never lowered by the server), the refresh of an entry after an
// interaction, and the filtered order the list shows (Saved Messages, pins,
// search, folders, archive).
//
// An entry is a map: "userId" (the peer, or the group's id for a group),
// "displayName", "email", "pictureUrl", "lastMessage", "lastAt",
// "lastOutgoing", "lastVoice", "unread" (as the server or the cache last
// said; the live count is the unread map), and for groups "isGroup" and
// "groupId".

#include "features/messages/data/chat_organiser.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace InboxList {

inline constexpr int pageSize = 20;

// An integer as is, other numbers truncated, decimal text parsed; 0 otherwise.
int parseInt(const QVariant& value);
// The first list under "conversations", "items" or "value" (either case).
QVariantList extractConversationPayloadList(const QVariantMap& data);
// One server item; the name is the item's own (resolved later against the
// peer's known names). "userId" is empty for an item without an id.
QVariantMap mapConversation(const QVariantMap& item);
// The values a tile shows, joined; equal signatures are the same tile.
QString conversationSignature(const QVariantMap& entry);
bool conversationListsEquivalent(const QVariantList& a, const QVariantList& b);

// Where an entry sorts: pinned ones first, then the latest first, those
// without a time last.
struct RowKey {
  bool pinned = false;
  bool timed = false;
  qint64 at = 0;
};
// The sort key of each id in a sorted list, as last seen: an entry is found
// by a binary search for its key. A key that does not lead to its entry
// (the list was replaced) makes it read the list again.
struct RowHint {
  QHash<QString, RowKey> keys;
  const void* data = nullptr;  // the list it was read from, and its length
  qsizetype size = -1;
};
// The row of the entry of `id` (its "userId") in `entries`, sorted from row
// `first` on (by time, or pins first when `pinnedIds` is given); -1 when
// there is none.
qsizetype rowOf(const QVariantList& entries, RowHint& hint, const QString& id, qsizetype first = 0,
                const QSet<QString>* pinnedIds = nullptr);
// The entry's "userId" without copying the entry.
QString idAt(const QVariantList& entries, qsizetype row);
// Moves the entry at `from` (-1: a new one) to its place by time in
// `sorted` (latest first, as sortByLastAt leaves it), after the entries as
// late as it, with `entry` as its value; the hint follows. Gives its row.
qsizetype placeByLastAt(QVariantList& sorted, RowHint& hint, qsizetype from, QVariant entry);
// The same in a filtered list (pins first) from row `first` on; `entry`
// invalid takes the entry out. Gives its row, -1 when taken out.
qsizetype placeShown(QVariantList& shown, RowHint& hint, qsizetype first, const QSet<QString>& pinnedIds,
                     qsizetype from, QVariant entry);

// One answer of "/DirectMessage/conversations".
struct Page {
  QVariantList entries;  // items with an id, in the server's order
  int total = 0;         // 0 when the server gave none
};
Page parsePage(const std::optional<QJsonObject>& data);

// The direct list with its unread counts and paging.
struct Inbox {
  QVariantList conversations;
  QHash<QString, int> unreadCounts;
  int offset = 0;
  int total = 0;
  bool hasMore = true;
  // Where each peer's entry was last seen in `conversations`: a hint that is
  // checked at each use and rebuilt when it no longer holds.
  mutable RowHint rows;
};

struct PageMerge {
  bool listChanged = false;
  bool unreadChanged = false;
};

// Applies a page. A reset replaces the list (the own Saved Messages entry
// stays when the page lacks it); a next page merges into it by peer, so a
// conversation that moved up between two requests is listed once. Per peer
// of the page the unread count becomes the larger of the local and the
// server's. Unchanged entries keep their place in memory.
PageMerge applyPage(Inbox& inbox, const Page& page, bool reset, const QString& ownUserId);

// Why an entry is refreshed from outside the pages. Only opening the chat
// and the user's own sends read the conversation; a call or a LAN message
// leaves its unread count as it is.
enum class Interaction { opened, ownSend, callPreview, incoming };

// The entry built from a person or conversation map; none without a user id.
std::optional<QVariantMap> buildConversationEntry(const QVariantMap& source,
                                                  const std::optional<QDateTime>& lastAt = std::nullopt,
                                                  const std::optional<QString>& lastMessage = std::nullopt,
                                                  bool lastOutgoing = false);
// Merges the built entry into the list and sorts; gives the merged entry.
std::optional<QVariantMap> ensureConversationEntry(Inbox& inbox, const QVariantMap& source, Interaction why,
                                                   const std::optional<QDateTime>& lastAt = std::nullopt,
                                                   const std::optional<QString>& lastMessage = std::nullopt,
                                                   bool lastOutgoing = false);

void sortByLastAt(QVariantList& entries);

// What the list shows, in order.
struct FilterInput {
  const QVariantList* conversations = nullptr;
  const QVariantList* groups = nullptr;
  const QHash<QString, int>* unreadCounts = nullptr;
  QSet<QString> pinnedIds;
  QString query;  // as typed
  ChatFolder folder;
  QString userId;
  QString savedTitle;  // the Saved Messages entry's name
  std::function<bool(const QString&)> isMuted;
  std::function<bool(const QString&)> isArchived;
};
// The own conversation as the Saved Messages entry ("isSavedMessages").
QVariantMap savedMessagesEntry(const QVariantList& conversations, const QString& userId, const QString& savedTitle);
QVariantList filterConversations(const FilterInput& in);
// Whether the list shows `entry` (one of the conversations or groups, not
// the own one) under the search and the folder.
bool shows(const FilterInput& in, const QVariantMap& entry);
// The row at which the filtered list `shown` takes `entry` (pins first,
// then latest first, after those of its rank and time); rows before
// `first` (the Saved Messages entry) stay ahead.
qsizetype shownPlace(const QVariantList& shown, qsizetype first, const QSet<QString>& pinnedIds,
                     const QVariantMap& entry);

}  // namespace InboxList
