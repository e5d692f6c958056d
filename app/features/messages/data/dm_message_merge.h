#pragma once

// When two direct-message rows are the same message, how cached and fetched
// rows combine without showing a message twice, and their order (newest
// first wherever a list of rows is held). Pure functions: apart from the
// in-place sort they never change what they are given.

#include "features/messages/data/thread_row.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The identity of a row: its server id, else its row id, else its client id;
// an id-less row is known by sender, recipient, time and content. Never empty.
QString dmMessageKey(const QVariantMap& row);
// A date-time as is, epoch milliseconds as a number or decimal text, or
// ISO-8601 text (local time without a zone designator); anything unreadable
// is the epoch, so such rows sort as the oldest.
QDateTime dmMessageTimestamp(const QVariant& value);
// Both lists with rows of one key merged key by key (the later row winning,
// explicit nulls included), newest first.
QVariantList dmMergeNewestFirst(const QVariantList& base, const QVariantList& updates);
QVariantList& dmSortNewestFirst(QVariantList& rows);
// Moves the row at `index` of rows otherwise sorted newest first to its
// place by time, before the rows of the same time; the others keep their order.
void dmPlaceNewestFirst(QVariantList& rows, qsizetype index);
// The time rows are sorted by, in epoch milliseconds.
qint64 dmSortTimeMs(const QVariantMap& row);
// Whether the row carries an id the server gave it.
bool dmHasServerId(const QVariantMap& row);
// Ids made on this device ("local-", "obx-", "attach-", "voice-"), and the
// row's own client id, are never server ids.
bool dmIsClientId(const QString& id, const QString& localId = {});
// Without the optimistic rows that a server row carrying their client id
// supersedes, and without later rows of a key already met.
QVariantList dmDedupCachedMessages(const QVariantList& rows);

// The same rules over the open thread's rows; a row that nothing merges
// into stays the row it was.
inline QString dmMessageKey(const ThreadRow& row) { return row.key(); }
inline qint64 dmSortTimeMs(const ThreadRow& row) { return row.sortMs(); }
bool dmHasServerId(const ThreadRow& row);
QList<ThreadRow> dmMergeNewestFirst(const QList<ThreadRow>& base, const QList<ThreadRow>& updates);
QList<ThreadRow>& dmSortNewestFirst(QList<ThreadRow>& rows);
void dmPlaceNewestFirst(QList<ThreadRow>& rows, qsizetype index);
QList<ThreadRow> dmDedupCachedMessages(const QList<ThreadRow>& rows);
