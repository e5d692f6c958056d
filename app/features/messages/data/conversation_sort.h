#pragma once

// The order of the inbox (latest activity first, pinned peers on top) and
// how an interaction refreshes a conversation row without moving its
// preview back in time.

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// A date-time as is, epoch milliseconds as an integer, or ISO-8601 text;
// none for anything else.
std::optional<QDateTime> normalizeConversationTimestamp(const QVariant& value);
// The row's "lastAt".
std::optional<QDateTime> conversationSortKey(const QVariantMap& row);
// Negative when `a` comes first: later activity first, rows without a time last.
int compareConversationsByLastAt(const QVariantMap& a, const QVariantMap& b);
// The row after an interaction with the peer; an empty `existing` is none.
QVariantMap mergeConversationInteraction(const QVariantMap& existing, const QVariantMap& incoming);
// Moves the rows of pinned peers to the front, both parts keeping their order.
void sortConversationsPinnedFirst(QVariantList& rows, const QSet<QString>& pinnedUserIds);
