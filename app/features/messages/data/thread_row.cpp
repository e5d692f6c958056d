#include "features/messages/data/thread_row.h"

#include "core/shared/utils/util.h"
#include "features/messages/data/dm_message_merge.h"
#include "features/messages/data/dm_row_values.h"
#include "features/messages/data/message_row.h"

#include <optional>
#include <utility>

struct ThreadRow::Data {
  std::optional<ChatMessageRow> stored;
  // Always there for a row made as a record; made on first use for a stored one.
  mutable std::optional<QVariantMap> record;
  mutable std::optional<QString> key;
  mutable std::optional<MessageKind> kind;
};

ThreadRow::ThreadRow() : ThreadRow(QVariantMap()) {}

ThreadRow::ThreadRow(QVariantMap record) : d(std::make_shared<Data>()) { d->record = std::move(record); }

ThreadRow::ThreadRow(ChatMessageRow stored) : d(std::make_shared<Data>()) { d->stored = std::move(stored); }

const QVariantMap& ThreadRow::toMap() const {
  if (!d->record) d->record = d->stored->toRecord(true);
  return *d->record;
}

QVariant ThreadRow::value(const QString& key) const {
  if (d->record) return d->record->value(key);
  // What is decoded from stored text is decoded once, with the record; a
  // row without it answers without making the record.
  const ChatMessageRow& s = *d->stored;
  if ((!s.attachment.isEmpty() && key == u"attachment") || (!s.reactions.isEmpty() && key == u"reactions") ||
      (!s.replyToMessageId.isEmpty() && key == u"reply"))
    return toMap().value(key);
  return s.recordValue(key);
}

bool ThreadRow::contains(const QString& key) const { return toMap().contains(key); }

bool ThreadRow::isEmpty() const { return !d->stored && d->record->isEmpty(); }

void ThreadRow::insert(const QString& key, QVariant value) {
  QVariantMap record = toMap();
  record.insert(key, std::move(value));
  *this = ThreadRow(std::move(record));
}

const ChatMessageRow* ThreadRow::stored() const { return d->stored ? &*d->stored : nullptr; }

const QString& ThreadRow::key() const {
  if (d->key) return *d->key;
  if (d->stored) {
    for (const QString* id : {&d->stored->messageId, &d->stored->id, &d->stored->localId}) {
      QString trimmed = Util::trimUnicode(*id);
      if (!trimmed.isEmpty()) return d->key.emplace(std::move(trimmed));
    }
  }
  return d->key.emplace(dmMessageKey(toMap()));
}

qint64 ThreadRow::sortMs() const {
  if (d->stored) return d->stored->timestamp;
  return dmMessageTimestamp(d->record->value(QStringLiteral("timestamp"))).toMSecsSinceEpoch();
}

QDateTime ThreadRow::time() const {
  // A stored time is written as local time without a zone, and read back so.
  if (d->stored) return QDateTime::fromMSecsSinceEpoch(d->stored->timestamp);
  return dmMessageTimestamp(d->record->value(QStringLiteral("timestamp")));
}

QString ThreadRow::messageId() const {
  return Util::trimUnicode(d->stored ? d->stored->messageId : DmRow::text(d->record->value(QStringLiteral("messageId"))));
}

QString ThreadRow::id() const { return Util::trimUnicode(d->stored ? d->stored->id : DmRow::text(d->record->value(QStringLiteral("id")))); }

QString ThreadRow::localId() const {
  return Util::trimUnicode(d->stored ? d->stored->localId : DmRow::text(d->record->value(QStringLiteral("localId"))));
}

MessageKind ThreadRow::kind() const {
  if (!d->kind) d->kind = d->stored ? messageKindFromName(d->stored->type) : MessageRow::kind(*d->record);
  return *d->kind;
}

QString ThreadRow::text(const QString& key) const { return DmRow::text(value(key)); }

bool ThreadRow::flag(const QString& key) const { return value(key).toBool(); }

bool ThreadRow::operator==(const ThreadRow& other) const {
  if (d == other.d) return true;
  if (d->stored && other.d->stored) return *d->stored == *other.d->stored;
  return toMap() == other.toMap();
}

namespace ThreadRows {

QList<ThreadRow> fromStored(QList<ChatMessageRow> stored) {
  QList<ThreadRow> rows;
  rows.reserve(stored.size());
  for (ChatMessageRow& row : stored) rows.append(ThreadRow(std::move(row)));
  return rows;
}

QList<ThreadRow> fromRecords(const QVariantList& records) {
  QList<ThreadRow> rows;
  rows.reserve(records.size());
  for (const QVariant& record : records) rows.append(ThreadRow(record.toMap()));
  return rows;
}

QVariantList records(const QList<ThreadRow>& rows) {
  QVariantList out;
  out.reserve(rows.size());
  for (const ThreadRow& row : rows) out.append(row.toMap());
  return out;
}

QVariantList changedRecords(const QList<ThreadRow>& rows) {
  QVariantList out;
  for (const ThreadRow& row : rows)
    if (!row.stored()) out.append(row.toMap());
  return out;
}

}  // namespace ThreadRows
