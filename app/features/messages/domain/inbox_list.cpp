/*
 * Keeps the inbox's conversation list and the rows shown from it, as variant maps keyed by userId.
 * A server page passes through parsePage and mapConversation into applyPage, which merges it over
 * the Inbox; a single interaction goes through ensureConversationEntry; filterConversations builds
 * the shown rows. One order rules the lists: pinned first where pins apply, then newest first,
 * then entries without a time. rowOf, placeShown and placeByLastAt rely on it to find and move one
 * entry by binary search, with a RowHint that has to follow its list through each change.
 */
#include "features/messages/domain/inbox_list.h"

#include "features/messages/data/conversation_sort.h"
#include "features/messages/data/dm_row_values.h"

#include <QMetaType>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace InboxList {

namespace {

const QString userIdKey = QStringLiteral("userId");

QString idOf(const QVariantMap& entry) { return DmRow::text(entry.value(userIdKey)); }

// Only a real boolean counts: the number 1 or the string "true" reads as false.
bool isTrue(const QVariant& value) { return value.typeId() == QMetaType::Bool && value.toBool(); }

QString firstText(const QVariantMap& item, std::initializer_list<const char*> keys) {
  return DmRow::text(DmRow::firstPresent(item, keys));
}

int clampToInt(double value) {
  // The range is checked before the cast, because casting a double outside the range of int is
  // undefined: 3e9 gives 2147483647, and NaN or an infinity gives 0.
  if (!std::isfinite(value)) return 0;
  if (value >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (value <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(std::trunc(value));
}

// Sort keys computed once per entry, not once per comparison.
void sortEntries(QVariantList& entries) {
  std::vector<std::pair<std::optional<qint64>, int>> keys;
  keys.reserve(size_t(entries.size()));
  for (int i = 0; i < entries.size(); ++i) {
    const auto key = conversationSortKey(entries.at(i).toMap());
    keys.emplace_back(key ? std::optional<qint64>(key->toMSecsSinceEpoch()) : std::nullopt, i);
  }
  // Newest first, untimed entries last, ties as they were: times 10, none, 30 come out as indices
  // 2, 0, 1.
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    if (a.first && b.first) return *a.first > *b.first;
    return a.first.has_value() && !b.first.has_value();
  });
  QVariantList sorted;
  sorted.reserve(entries.size());
  for (const auto& k : keys) sorted.append(std::move(entries[k.second]));
  entries = std::move(sorted);
}

RowKey orderKey(const QVariantMap& entry, const QSet<QString>* pinned) {
  RowKey key;
  if (pinned && !pinned->isEmpty()) key.pinned = pinned->contains(idOf(entry));
  if (const auto at = conversationSortKey(entry)) {
    key.timed = true;
    key.at = at->toMSecsSinceEpoch();
  }
  return key;
}

// Whether `a` goes strictly before `b`.
bool before(const RowKey& a, const RowKey& b) {
  if (a.pinned != b.pinned) return a.pinned;
  if (a.timed && b.timed) return a.at > b.at;
  // Of two untimed keys neither goes first, so they count as equal and form one run at the end of
  // their pinned or unpinned part.
  return a.timed && !b.timed;
}

// Points into the list's own variant to spare a copy of the map; the pointer holds only until the
// list changes. Null means that the variant holds another type, and callers then convert it with
// toMap().
const QVariantMap* mapAt(const QVariantList& entries, qsizetype row) {
  const QVariant& v = entries.at(row);
  return v.typeId() == QMetaType::QVariantMap ? static_cast<const QVariantMap*>(v.constData()) : nullptr;
}

RowKey keyAt(const QVariantList& entries, qsizetype row, const QSet<QString>* pinned) {
  const QVariantMap* at = mapAt(entries, row);
  return orderKey(at ? *at : entries.at(row).toMap(), pinned);
}

// The first row from `first` on whose entry goes after `key` (`upper`), or
// does not go before it.
qsizetype bound(const QVariantList& sorted, qsizetype first, const RowKey& key, const QSet<QString>* pinned,
                bool upper) {
  // Halves the range from first to the end, so rows above first are never looked at. With times
  // 30, 20, 20, 10 and a key of 20, the lower bound is row 1 and the upper is row 3. The rows must
  // already be in the order of before(), with the same pins, or the result means nothing.
  qsizetype lo = first, hi = sorted.size();
  while (lo < hi) {
    const qsizetype mid = lo + (hi - lo) / 2;
    const RowKey there = keyAt(sorted, mid, pinned);
    if (upper ? !before(key, there) : before(there, key))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

qsizetype upperBound(const QVariantList& sorted, qsizetype first, const RowKey& key, const QSet<QString>* pinned) {
  return bound(sorted, first, key, pinned, true);
}

// The entry of `id` among those sorting as `key`; -1 when it is not there.
qsizetype findByKey(const QVariantList& sorted, qsizetype first, const RowKey& key, const QString& id,
                    const QSet<QString>* pinned) {
  const qsizetype hi = bound(sorted, first, key, pinned, true);
  // Several peers can share a key, so just the run of equal keys is read through for the id.
  for (qsizetype i = bound(sorted, first, key, pinned, false); i < hi; ++i)
    if (idAt(sorted, i) == id) return i;
  return -1;
}

}  // namespace

QString idAt(const QVariantList& entries, qsizetype row) {
  if (row < 0 || row >= entries.size()) return {};
  const QVariantMap* entry = mapAt(entries, row);
  if (!entry) return DmRow::text(entries.at(row).toMap().value(userIdKey));
  const auto found = entry->constFind(userIdKey);
  if (found == entry->constEnd()) return {};
  return found->typeId() == QMetaType::QString ? *static_cast<const QString*>(found->constData())
                                               : DmRow::text(*found);
}

// Finds a peer's row without reading the whole list where it can. The remembered key leads to the
// row by binary search and the id there confirms it; a stale key just misses. On a miss the hint
// is read again from the list, and only after that is the list walked row by row. The pins must be
// the ones the list was ordered with.
qsizetype rowOf(const QVariantList& entries, RowHint& hint, const QString& id, qsizetype first,
                const QSet<QString>* pinnedIds) {
  if (id.isEmpty()) return -1;
  const bool sameList = hint.data == entries.constData() && hint.size == entries.size();
  auto found = hint.keys.constFind(id);
  if (found != hint.keys.constEnd()) {
    const qsizetype row = findByKey(entries, first, *found, id, pinnedIds);
    if (row >= 0) return row;
  } else if (sameList) {
    // The hint covers this very list and does not know the id, so the peer is absent and no rescan
    // is needed.
    return -1;
  }
  hint.keys.clear();
  hint.keys.reserve(entries.size());
  for (qsizetype i = first; i < entries.size(); ++i) hint.keys.insert(idAt(entries, i), keyAt(entries, i, pinnedIds));
  hint.data = entries.constData();
  hint.size = entries.size();
  found = hint.keys.constFind(id);
  if (found == hint.keys.constEnd()) return -1;
  const qsizetype row = findByKey(entries, first, *found, id, pinnedIds);
  if (row >= 0) return row;
  // A list out of order is searched through.
  for (qsizetype i = first; i < entries.size(); ++i)
    if (idAt(entries, i) == id) return i;
  return -1;
}

// Takes out row from, unless it is negative, and inserts a valid entry at its place; an invalid
// entry makes this a plain removal that returns -1. The returned row is counted after the removal.
qsizetype placeShown(QVariantList& shown, RowHint& hint, qsizetype first, const QSet<QString>& pinnedIds,
                     qsizetype from, QVariant entry) {
  const QSet<QString>* pinned = &pinnedIds;
  const QString id = from >= 0 ? idAt(shown, from) : DmRow::text(entry.toMap().value(userIdKey));
  // A hint of every entry stays one; a partial one is read again when missed.
  const bool whole = hint.data == shown.constData() && hint.size == shown.size();
  // Removed before the search, or the old row would take part in it and shift the result: moving
  // row 0 of three to the end has to land on row 2, not 3.
  if (from >= 0) shown.remove(from);
  qsizetype to = -1;
  if (entry.isValid()) {
    const RowKey key = orderKey(entry.toMap(), pinned);
    to = upperBound(shown, first, key, pinned);
    shown.insert(to, std::move(entry));
    hint.keys.insert(id, key);
  } else {
    hint.keys.remove(id);
  }
  // The stamp is taken after the changes, because a remove or insert can move the data to a new
  // block. A size of -1 matches no list, so the next id the hint lacks makes rowOf read the list
  // again.
  hint.data = whole ? shown.constData() : nullptr;
  hint.size = whole ? shown.size() : -1;
  return to;
}

qsizetype placeByLastAt(QVariantList& sorted, RowHint& hint, qsizetype from, QVariant entry) {
  const QString id = DmRow::text(entry.toMap().value(userIdKey));
  const bool whole = hint.data == sorted.constData() && hint.size == sorted.size();
  if (from >= 0) sorted.remove(from);
  // This order knows no pins, hence the null here and below, and the search covers the list from
  // row 0.
  const RowKey key = orderKey(entry.toMap(), nullptr);
  const qsizetype to = upperBound(sorted, 0, key, nullptr);
  sorted.insert(to, std::move(entry));
  hint.keys.insert(id, key);
  hint.data = whole ? sorted.constData() : nullptr;
  hint.size = whole ? sorted.size() : -1;
  return to;
}

int parseInt(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      return clampToInt(double(value.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
      return clampToInt(value.toDouble());
    case QMetaType::QString: {
      bool ok = false;
      // A string must be a whole number once trimmed: " 7 " gives 7, while "7.5" and "abc" give 0.
      // A floating-point value is cut instead, so 3.9 gives 3.
      const qlonglong n = value.toString().trimmed().toLongLong(&ok);
      return ok ? clampToInt(double(n)) : 0;
    }
    default:
      return 0;
  }
}

QVariantList extractConversationPayloadList(const QVariantMap& data) {
  for (const char* key : {"conversations", "Conversations", "items", "Items", "value", "Value"}) {
    const QVariant v = data.value(QLatin1String(key));
    if (v.typeId() == QMetaType::QVariantList) return v.toList();
  }
  return {};
}

QVariantMap mapConversation(const QVariantMap& item) {
  QVariantMap entry;
  entry.insert(userIdKey, firstText(item, {"OtherUserId", "otherUserId", "_id", "userId"}).trimmed());
  entry.insert(QStringLiteral("displayName"), firstText(item, {"DisplayName", "displayName", "name"}).trimmed());
  entry.insert(QStringLiteral("email"), firstText(item, {"Email", "email"}));
  entry.insert(QStringLiteral("pictureUrl"), firstText(item, {"PictureUrl", "pictureUrl", "avatarUrl"}));
  entry.insert(QStringLiteral("lastMessage"), firstText(item, {"LastMessage", "lastMessage", "lastMessageText"}));
  const auto at =
      normalizeConversationTimestamp(DmRow::firstPresent(item, {"LastMessageAt", "lastMessageAt", "lastCreatedDate"}));
  entry.insert(QStringLiteral("lastAt"), at ? QVariant(at->toLocalTime()) : QVariant());
  entry.insert(QStringLiteral("unread"), parseInt(DmRow::firstPresent(item, {"UnreadCount", "unreadCount", "unread"})));
  entry.insert(QStringLiteral("lastOutgoing"),
               isTrue(DmRow::firstPresent(item, {"LastMessageOutgoing", "lastMessageOutgoing", "lastOutgoing"})));
  entry.insert(QStringLiteral("lastVoice"),
               isTrue(DmRow::firstPresent(item, {"LastMessageVoice", "lastMessageVoice", "lastVoice"})));
  return entry;
}

// Puts what counts as a change of an entry into one string, so that applyPage and
// conversationListsEquivalent can compare entries whole. The e-mail is not part of it, so a new
// e-mail alone is no change. A missing time counts as 0.
QString conversationSignature(const QVariantMap& entry) {
  const auto at = conversationSortKey(entry);
  return QStringList{idOf(entry),
                     QString::number(at ? at->toMSecsSinceEpoch() : 0),
                     DmRow::text(entry.value(QStringLiteral("lastMessage"))),
                     QString::number(parseInt(entry.value(QStringLiteral("unread")))),
                     isTrue(entry.value(QStringLiteral("lastVoice"))) ? QStringLiteral("true") : QStringLiteral("false"),
                     isTrue(entry.value(QStringLiteral("lastOutgoing"))) ? QStringLiteral("true")
                                                                         : QStringLiteral("false"),
                     DmRow::text(entry.value(QStringLiteral("displayName"))),
                     DmRow::text(entry.value(QStringLiteral("pictureUrl")))}
      .join(QLatin1Char('|'));
}

bool conversationListsEquivalent(const QVariantList& a, const QVariantList& b) {
  if (a.size() != b.size()) return false;
  // Compared row by row, so the same entries in another order are not equivalent and a reordering
  // counts as a change.
  for (int i = 0; i < a.size(); ++i)
    if (conversationSignature(a.at(i).toMap()) != conversationSignature(b.at(i).toMap())) return false;
  return true;
}

Page parsePage(const std::optional<QJsonObject>& data) {
  Page page;
  const QVariantMap map = data ? data->toVariantMap() : QVariantMap{};
  page.total = parseInt(DmRow::firstPresent(map, {"total", "totalCount", "Total"}));
  for (const QVariant& item : extractConversationPayloadList(map)) {
    if (item.typeId() != QMetaType::QVariantMap) continue;
    QVariantMap entry = mapConversation(item.toMap());
    if (idOf(entry).isEmpty()) continue;
    page.entries.append(std::move(entry));
  }
  return page;
}

PageMerge applyPage(Inbox& inbox, const Page& page, bool reset, const QString& ownUserId) {
  // One entry per peer: the page merges over what is listed (and over an
  // earlier item of the same page), newer values winning.
  QVariantList merged = reset ? QVariantList{} : inbox.conversations;
  QHash<QString, qsizetype> at;
  for (qsizetype i = 0; i < merged.size(); ++i) at.insert(idOf(merged.at(i).toMap()), i);
  for (const QVariant& v : page.entries) {
    const QVariantMap entry = v.toMap();
    const QString id = idOf(entry);
    const auto found = at.constFind(id);
    if (found == at.constEnd()) {
      at.insert(id, merged.size());
      merged.append(entry);
    } else {
      merged[*found] = mergeConversationInteraction(merged.at(*found).toMap(), entry);
    }
  }
  // A reset starts from an empty list, so the user's own entry is carried over when the page lacks
  // it: savedMessagesEntry takes the last message and time of the saved messages row from it.
  if (reset && !ownUserId.isEmpty() && !at.contains(ownUserId)) {
    for (const QVariant& v : inbox.conversations)
      if (idOf(v.toMap()) == ownUserId) {
        merged.append(v);
        break;
      }
  }
  sortEntries(merged);

  QHash<QString, int> counts = inbox.unreadCounts;
  for (const QVariant& v : page.entries) {
    const QVariantMap entry = v.toMap();
    const QString id = idOf(entry);
    // The higher count wins, so a page never lowers a live one: 3 here and 1 on the page stays 3.
    // Going back to 0 is done in ensureConversationEntry.
    counts.insert(id, std::max(counts.value(id, 0), parseInt(entry.value(QStringLiteral("unread")))));
  }

  PageMerge result;
  result.listChanged = !conversationListsEquivalent(inbox.conversations, merged);
  result.unreadChanged = counts != inbox.unreadCounts;

  // The offset counts the page's entries, repeated peers too. With a total of 50, 50 entries that
  // gave 48 rows leave the list short, but the offset has reached 50 and ends the paging. Without
  // a total, a page of at least pageSize entries is taken to have a successor.
  inbox.offset += int(page.entries.size());
  inbox.total = page.total;
  // With a total, the offset also has to stay below it: pages that repeat a
  // peer leave the list shorter than the total for good.
  inbox.hasMore = page.total > 0 ? (merged.size() < page.total && inbox.offset < page.total)
                                 : page.entries.size() >= pageSize;

  if (result.listChanged) {
    // Entries whose tile did not change stay the objects they were.
    QHash<QString, QVariantMap> old;
    for (const QVariant& v : inbox.conversations) old.insert(idOf(v.toMap()), v.toMap());
    for (QVariant& v : merged) {
      const QVariantMap entry = v.toMap();
      const auto prev = old.constFind(idOf(entry));
      if (prev != old.constEnd() && conversationSignature(*prev) == conversationSignature(entry)) v = *prev;
    }
    inbox.conversations = std::move(merged);
  }
  if (result.unreadChanged) inbox.unreadCounts = std::move(counts);
  return result;
}

std::optional<QVariantMap> buildConversationEntry(const QVariantMap& source, const std::optional<QDateTime>& lastAt,
                                                  const std::optional<QString>& lastMessage, bool lastOutgoing) {
  const QString userId = idOf(source);
  if (userId.isEmpty()) return std::nullopt;
  const QString email = DmRow::text(source.value(QStringLiteral("email")));
  QString name = DmRow::text(source.value(QStringLiteral("displayName")));
  if (name.isEmpty())
    name = (DmRow::text(source.value(QStringLiteral("firstName"))) + QLatin1Char(' ') +
            DmRow::text(source.value(QStringLiteral("lastName"))))
               .trimmed();
  // The e-mail and then the id stand in for a name, so displayName is never empty here;
  // ensureConversationEntry relies on that for a new peer.
  if (name.isEmpty()) name = email.isEmpty() ? userId : email;
  QString picture = DmRow::text(source.value(QStringLiteral("pictureUrl")));
  if (picture.isEmpty()) picture = DmRow::text(source.value(QStringLiteral("avatarUrl")));
  QVariantMap entry;
  entry.insert(userIdKey, userId);
  entry.insert(QStringLiteral("displayName"), name);
  entry.insert(QStringLiteral("email"), email);
  entry.insert(QStringLiteral("pictureUrl"), picture);
  entry.insert(QStringLiteral("lastMessage"),
               lastMessage ? *lastMessage : DmRow::text(source.value(QStringLiteral("lastMessage"))));
  entry.insert(QStringLiteral("lastAt"), lastAt ? QVariant(*lastAt) : source.value(QStringLiteral("lastAt")));
  entry.insert(QStringLiteral("lastOutgoing"), lastOutgoing || isTrue(source.value(QStringLiteral("lastOutgoing"))));
  entry.insert(QStringLiteral("lastVoice"), isTrue(source.value(QStringLiteral("lastVoice"))));
  return entry;
}

std::optional<QVariantMap> ensureConversationEntry(Inbox& inbox, const QVariantMap& source, Interaction why,
                                                   const std::optional<QDateTime>& lastAt,
                                                   const std::optional<QString>& lastMessage, bool lastOutgoing) {
  const auto built = buildConversationEntry(source, lastAt, lastMessage, lastOutgoing);
  if (!built) return std::nullopt;
  const QString id = idOf(*built);
  const qsizetype at = rowOf(inbox.conversations, inbox.rows, id);
  const QVariantMap existing = at >= 0 ? inbox.conversations.at(at).toMap() : QVariantMap();
  QVariantMap incoming = *built;
  // A source without a name of its own (a call log, a LAN peer) does not
  // rename a listed peer to its e-mail or id.
  const bool sourceNamed = !DmRow::text(source.value(QStringLiteral("displayName"))).isEmpty() ||
                           !(DmRow::text(source.value(QStringLiteral("firstName"))) +
                             DmRow::text(source.value(QStringLiteral("lastName"))))
                                .trimmed()
                                .isEmpty();
  if (!sourceNamed) incoming.insert(QStringLiteral("displayName"), QString());
  QVariantMap merged = mergeConversationInteraction(existing, incoming);
  // Covers a new peer whose source has no name: it was blanked for the merge, and the e-mail or id
  // from built fills the gap.
  if (DmRow::text(merged.value(QStringLiteral("displayName"))).isEmpty())
    merged.insert(QStringLiteral("displayName"), built->value(QStringLiteral("displayName")));
  // The server's last count stays with the entry; the live count is the map's.
  if (existing.contains(QStringLiteral("unread"))) merged.insert(QStringLiteral("unread"), existing.value(QStringLiteral("unread")));
  // The entry moves to its place; the rest keeps its order.
  placeByLastAt(inbox.conversations, inbox.rows, at, merged);
  // Opening the chat or sending into it clears its live count; other interactions leave the count
  // alone.
  if (why == Interaction::opened || why == Interaction::ownSend) inbox.unreadCounts.insert(id, 0);
  return merged;
}

void sortByLastAt(QVariantList& entries) { sortEntries(entries); }

QVariantMap savedMessagesEntry(const QVariantList& conversations, const QString& userId, const QString& savedTitle) {
  QVariantMap entry;
  // Starts from the user's own entry when it is listed, so its last message and time stay; title,
  // picture and flags are then set over it.
  for (const QVariant& v : conversations)
    if (idOf(v.toMap()) == userId) {
      entry = v.toMap();
      break;
    }
  entry.insert(userIdKey, userId);
  entry.insert(QStringLiteral("displayName"), savedTitle);
  entry.insert(QStringLiteral("pictureUrl"), QString());
  entry.insert(QStringLiteral("isGroup"), false);
  entry.insert(QStringLiteral("isSavedMessages"), true);
  return entry;
}

namespace {

bool matchesQuery(const QString& query, const QVariantMap& entry) {
  if (query.isEmpty()) return true;
  for (const char* key : {"displayName", "email", "userId"})
    if (DmRow::text(entry.value(QLatin1String(key))).toLower().contains(query)) return true;
  return false;
}

bool folderHas(const FilterInput& in, const QVariantMap& entry) {
  const QString id = DmRow::text(DmRow::firstPresent(entry, {"userId", "id"}));
  // Without a count map or a callback, the entry counts as having nothing unread and as neither
  // muted nor archived.
  const auto subject = ChatFolderSubject::fromConversation(entry, in.unreadCounts ? in.unreadCounts->value(id, 0) : 0,
                                                           in.isMuted ? in.isMuted(id) : false,
                                                           in.isArchived ? in.isArchived(id) : false);
  return chatFolderContains(in.folder, subject);
}

}  // namespace

// Puts one entry to the same tests that filterConversations puts to its rows, so a single change
// can be judged without a rebuild; the two must stay in step.
bool shows(const FilterInput& in, const QVariantMap& entry) {
  if (!in.userId.isEmpty() && idOf(entry) == in.userId) return false;
  return matchesQuery(in.query.trimmed().toLower(), entry) && folderHas(in, entry);
}

qsizetype shownPlace(const QVariantList& shown, qsizetype first, const QSet<QString>& pinnedIds,
                     const QVariantMap& entry) {
  return upperBound(shown, first, orderKey(entry, &pinnedIds), &pinnedIds);
}

QVariantList filterConversations(const FilterInput& in) {
  const QString query = in.query.trimmed().toLower();
  const auto matches = [&query](const QVariantMap& entry) { return matchesQuery(query, entry); };
  const auto folderHas = [&in](const QVariantMap& entry) { return InboxList::folderHas(in, entry); };

  QVariantList rows;
  if (in.conversations) rows.reserve(in.conversations->size() + (in.groups ? in.groups->size() : 0) + 1);
  const auto take = [&](const QVariantList* list) {
    if (!list) return;
    for (const QVariant& v : *list) {
      const QString id = idOf(v.toMap());
      // Left out here because the user's own chat comes back as the saved messages row at the end.
      if (!in.userId.isEmpty() && id == in.userId) continue;
      rows.append(v);
    }
  };
  take(in.conversations);
  take(in.groups);
  // The order made here and by the pinning has to agree with before(), or placeShown and
  // shownPlace would search the wrong half of the rows.
  sortEntries(rows);
  sortConversationsPinnedFirst(rows, in.pinnedIds);

  QVariantList kept;
  kept.reserve(rows.size() + 1);
  for (QVariant& v : rows) {
    const QVariantMap entry = v.toMap();
    if (matches(entry) && folderHas(entry)) kept.append(std::move(v));
  }
  if (in.userId.isEmpty()) return kept;

  const QVariantMap saved =
      savedMessagesEntry(in.conversations ? *in.conversations : QVariantList{}, in.userId, in.savedTitle);
  const auto savedSubject = ChatFolderSubject::fromConversation(saved, 0, false, false);
  // Goes on top, above pinned rows and so outside the order: a search in the finished list has to
  // begin below it, which is what the first argument of placeShown and shownPlace allows. The
  // query is matched against the saved title, as it stands in displayName.
  if (matches(saved) && chatFolderContains(in.folder, savedSubject)) kept.prepend(saved);
  return kept;
}

}  // namespace InboxList
