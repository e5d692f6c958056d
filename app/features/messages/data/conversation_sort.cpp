/*
 * Orders conversation rows by their last activity and folds a new interaction into a stored row.
 * Comparing and merging both read a row's time through conversationSortKey, so they agree on which
 * row is newer. Pinning is a separate step that only splits a list and keeps its order, so sorting
 * by time has to come first.
 */
#include "features/messages/data/conversation_sort.h"

#include "features/messages/data/dm_row_values.h"

#include <QMetaType>

#include <utility>

std::optional<QDateTime> normalizeConversationTimestamp(const QVariant& value) {
  if (value.typeId() == QMetaType::QDateTime) return value.toDateTime();
  if (DmRow::isInteger(value)) {
    if (const auto ms = DmRow::wholeMs(value)) return QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
    return std::nullopt;
  }
  if (value.typeId() == QMetaType::QString) return DmRow::parseIso(value.toString());
  return std::nullopt;
}

std::optional<QDateTime> conversationSortKey(const QVariantMap& row) {
  return normalizeConversationTimestamp(row.value(QStringLiteral("lastAt")));
}

int compareConversationsByLastAt(const QVariantMap& a, const QVariantMap& b) {
  const auto ka = conversationSortKey(a);
  const auto kb = conversationSortKey(b);
  if (ka && kb) {
    if (*ka == *kb) return 0;
    return *ka > *kb ? -1 : 1;
  }
  if (ka) return -1;
  if (kb) return 1;
  // Two rows without a time count as equal, which keeps the comparison consistent for a sort.
  return 0;
}

QVariantMap mergeConversationInteraction(const QVariantMap& existing, const QVariantMap& incoming) {
  if (existing.isEmpty()) return incoming;
  const auto existingKey = conversationSortKey(existing);
  const auto incomingKey = conversationSortKey(incoming);
  // Equal times let the incoming row win. A stored time also beats an incoming row that has none.
  const bool existingIsNewer = existingKey && (!incomingKey || *existingKey > *incomingKey);
  QVariantMap result = existing;
  for (auto it = incoming.constBegin(); it != incoming.constEnd(); ++it) result.insert(it.key(), it.value());
  for (const char* key : {"displayName", "pictureUrl", "email"}) {
    const QString name = QLatin1String(key);
    // The loop above has already copied blank values over stored ones; an empty incoming name,
    // picture or address is put back here from the existing row.
    const QString given = DmRow::text(incoming.value(name));
    result.insert(name, given.isEmpty() ? DmRow::text(existing.value(name)) : given);
  }
  if (existingIsNewer) {
    // A late echo of an older message keeps the newer preview and position.
    result.insert(QStringLiteral("lastAt"), existing.value(QStringLiteral("lastAt")));
    for (const char* key : {"lastMessage", "lastOutgoing", "lastVoice"}) {
      const QString name = QLatin1String(key);
      const QVariant kept = existing.value(name);
      // A preview field the stored row lacks still takes the incoming value, even though that
      // message is older.
      result.insert(name, DmRow::isPresent(kept) ? kept : incoming.value(name));
    }
  }
  return result;
}

// With rows A, B, C, D and pins on C and A the result is A, C, B, D: the pinned set decides
// membership, not order.
void sortConversationsPinnedFirst(QVariantList& rows, const QSet<QString>& pinnedUserIds) {
  if (pinnedUserIds.isEmpty() || rows.isEmpty()) return;
  QVariantList pinned, rest;
  for (QVariant& row : rows) {
    const QString peer = DmRow::text(row.toMap().value(QStringLiteral("userId")));
    (!peer.isEmpty() && pinnedUserIds.contains(peer) ? pinned : rest).append(std::move(row));
  }
  // The loop has moved the values out of rows, so the list must be refilled even when no row was
  // pinned.
  if (pinned.isEmpty()) {
    rows = std::move(rest);
    return;
  }
  rows = std::move(pinned) + std::move(rest);
}
