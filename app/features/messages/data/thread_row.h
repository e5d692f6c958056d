#pragma once

// One row of the open direct conversation. A row read from the local store
// stays the stored row: its fields answer what the thread, the message area
// and the row painter read, and its key-value record is made only when
// something asks for the whole of it. A row made here or from the hub is its
// record. Rows are values that share their data: a change makes a new row,
// so a row still shared with one seen before is the very same row.
//
// The lazily made parts are not guarded: a row is read on one thread at a
// time (the store hands its rows over once).

#include "core/services/chat_db/chat_message_row.h"
#include "features/messages/data/message_kind.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class ThreadRow {
public:
  ThreadRow();
  // The record of a row made here or from the hub; where a record is given,
  // it is the row.
  ThreadRow(QVariantMap record);
  explicit ThreadRow(ChatMessageRow stored);

  // The whole record, made once for a stored row: the keys and values the
  // store's page record has.
  const QVariantMap& toMap() const;
  // The record's value under `key` (null when it has none). A stored row
  // answers from its fields; only its attachment, reactions and reply, when
  // it has them, are read from its record.
  QVariant value(const QString& key) const;
  bool contains(const QString& key) const;
  bool isEmpty() const;
  // A copy with `key` set.
  void insert(const QString& key, QVariant value);

  // The stored row it still is; null once it is a record.
  const ChatMessageRow* stored() const;

  // What is read of every row, each made once.
  // The row's identity, as dmMessageKey gives it.
  const QString& key() const;
  // The time rows are sorted by, epoch milliseconds (dmSortTimeMs).
  qint64 sortMs() const;
  // The time as the record's "timestamp" reads (dmMessageTimestamp).
  QDateTime time() const;
  // "messageId", "id" and "localId" as the merge rules read them: text, trimmed.
  QString messageId() const;
  QString id() const;
  QString localId() const;
  // What the row is, as its "type" names it.
  MessageKind kind() const;
  // Plain text fields: empty when missing or null.
  QString text(const QString& key) const;
  bool flag(const QString& key) const;

  // The same data: neither was changed since one was copied from the other.
  bool isSharedWith(const ThreadRow& other) const { return d == other.d; }
  // Row by row the same values.
  bool operator==(const ThreadRow& other) const;

private:
  struct Data;
  std::shared_ptr<Data> d;
};

namespace ThreadRows {
QList<ThreadRow> fromStored(QList<ChatMessageRow> stored);
QList<ThreadRow> fromRecords(const QVariantList& records);
QVariantList records(const QList<ThreadRow>& rows);
// The records of the rows that are no longer the stored rows they were read as.
QVariantList changedRecords(const QList<ThreadRow>& rows);
}  // namespace ThreadRows
