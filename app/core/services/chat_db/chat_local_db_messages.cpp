// Direct-message rows of the local message database.

#include "core/services/chat_db/chat_local_db.h"
#include "core/runtime/clock.h"
#include "core/services/chat_db/chat_message_row.h"
#include "core/services/chat_db/chat_local_db_values.h"
#include "core/shared/utils/util.h"

#include <QDebug>
#include <QList>
#include <QMetaType>
#include <QStringList>

#include <array>
#include <utility>
#include <vector>

using namespace ChatDbValues;

namespace {

// Column order of the save statement; the record keys that feed a column
// decide whether a save of an already stored row replaces it.
struct MessageColumn {
  // This name goes into the SQL text as it stands, so it has to be a plain column name of the
  // messages table.
  const char* name;
  // One non-null key is enough to have the column replaced, so messageId is updated when the
  // record has either "messageId" or "id".
  QStringList keys;  // empty: always written
};

// Position is the contract here: entry i is bound as parameter i + 1 and owns bit i of the mask.
// messageSave lists its values in this same order, so a new column has to go in at the same place
// in both, and the array size has to grow with it. The mask is a 64-bit integer, which limits how
// many columns can take part.
const std::array<MessageColumn, 29>& saveColumns() {
  static const std::array<MessageColumn, 29> columns{{
      {"id", {}},
      {"userId", {}},
      {"otherUserId", {}},
      {"fromUserId", {}},
      {"toUserId", {}},
      {"body", {"body"}},
      {"audio", {"audio"}},
      {"type", {"type"}},
      {"timestamp", {"timestamp"}},
      {"isDelivered", {"isDelivered"}},
      {"isRead", {"isRead"}},
      {"isEdited", {"isEdited"}},
      {"editedAt", {"editedAt"}},
      {"isDeleted", {"isDeleted"}},
      {"deletedAt", {"deletedAt"}},
      {"replyToMessageId", {"reply"}},
      {"replyToFromUserId", {"reply"}},
      {"replyToBody", {"reply"}},
      {"replyToType", {"reply"}},
      {"localId", {"localId"}},
      {"messageId", {"messageId", "id"}},
      {"attachment", {"attachment"}},
      {"reactions", {"reactions"}},
      {"isPinned", {"isPinned"}},
      {"pinnedAt", {"pinnedAt"}},
      {"pinnedByUserId", {"pinnedByUserId"}},
      {"expiresAt", {"expiresAt"}},
      {"viewOnce", {"viewOnce"}},
      {"viewedAt", {"viewedAt"}},
  }};
  return columns;
}

// A stored row that the record lacks keys for keeps those columns: pins,
// reactions, edits and expiry set by the update operations survive a save of
// the same message from history. The mask parameter says which keys came.
const QString& saveMessageSql() {
  // The text depends on the column table alone, so it is built on the first call and shared by
  // each later save.
  static const QString sql = [] {
    const auto& columns = saveColumns();
    QStringList names, values, updates;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const QString name = QLatin1String(columns[i].name);
      names << name;
      // Numbered parameters let the mask be named once per column in the update list while it is
      // bound just once, after the 29 values.
      values << QStringLiteral("?%1").arg(i + 1);
      // These two columns are the conflict key. On a conflict they already equal the incoming
      // values, so there is nothing to update.
      if (name == QLatin1String("id") || name == QLatin1String("userId")) continue;
      // The two sender and recipient columns and otherUserId are overwritten on each save, the
      // rest by mask bit. For body, which has index 5, the text becomes "body = CASE WHEN ?30 & 32
      // THEN excluded.body ELSE body END".
      if (columns[i].keys.isEmpty())
        updates << QStringLiteral("%1 = excluded.%1").arg(name);
      else
        updates << QStringLiteral("%1 = CASE WHEN ?%2 & %3 THEN excluded.%1 ELSE %1 END")
                       .arg(name)
                       .arg(columns.size() + 1)
                       .arg(qint64(1) << i);
    }
    // SQLite accepts this conflict target only with a unique index over (userId, id). The text
    // ends inside the DO UPDATE clause on purpose of its callers: a WHERE appended to it limits
    // the update alone, and a row that is new is still inserted.
    return QStringLiteral("INSERT INTO messages (%1) VALUES (%2) ON CONFLICT (userId, id) DO UPDATE SET %3")
        .arg(names.join(", "), values.join(", "), updates.join(", "));
  }();
  return sql;
}

// Checks the type and does not convert: a number is refused just like a missing key, while an
// empty string passes. The throw happens while the statement is being built, before the record
// reaches the database.
QString requiredText(const QVariantMap& record, const char* key) {
  const QVariant value = record.value(QLatin1String(key));
  if (value.typeId() != QMetaType::QString)
    throw ChatRecordError(std::string("message record needs a text '") + key + "'");
  return value.toString();
}

// The client id wins over the server id, so an echo that carries both lands on the row the sender
// stored. With localId "c1" and messageId "s9" the row id is "c1" and "s9" goes to the messageId
// column, which is why lookups elsewhere have to test all three id columns. The id is returned
// trimmed.
QString rowIdFor(const QVariantMap& record, qint64 timestamp) {
  for (const char* key : {"localId", "messageId", "id"}) {
    const QString candidate = text(record.value(QLatin1String(key))).trimmed();
    if (!candidate.isEmpty()) {
      qCDebug(lcChatDb).noquote() << "[ChatLocalDb] row id from" << key << candidate;
      return candidate;
    }
  }
  const QString from = text(record.value("from"));
  const QString to = text(record.value("to"));
  // Without a usable id the row id is derived from the content instead of being random, so that
  // saving the same record again can meet its own row. A record with no body contributes its
  // "text" to the hash.
  QVariant body = record.value("body");
  if (isNull(body)) body = record.value("text");
  // A message from "a" to "b" at 1000 gives "msg_a_b_1000_" followed by the hash.
  const QString id = QStringLiteral("msg_%1_%2_%3_%4").arg(from, to).arg(timestamp).arg(Util::stableHash(from + to + text(body)));
  qCDebug(lcChatDb).noquote() << "[ChatLocalDb] generated row id" << id;
  return id;
}

// A string is taken as already encoded and kept, a map is turned into JSON, and other types become
// NULL. updateMessageAttachment uses the same rules, so both write paths store the same form.
QVariant encodeAttachment(const QVariant& value) {
  if (value.typeId() == QMetaType::QString) {
    const QString raw = value.toString();
    // The trim serves the blank test only; the stored text keeps its whitespace.
    return raw.trimmed().isEmpty() ? QVariant() : QVariant(raw);
  }
  if (value.typeId() == QMetaType::QVariantMap) return toJson(value.toMap());
  return {};
}

// Works like encodeAttachment but for a list, with one difference: an empty list becomes NULL, so
// a message that lost its last reaction looks the same as one that had none. The type has to be
// exactly QVariantList; a QStringList or a map gives NULL.
QVariant encodeReactions(const QVariant& value) {
  if (value.typeId() == QMetaType::QString) {
    const QString raw = value.toString();
    return raw.trimmed().isEmpty() ? QVariant() : QVariant(raw);
  }
  if (value.typeId() == QMetaType::QVariantList && !value.toList().isEmpty()) return toJson(value.toList());
  return {};
}

// The four reply columns are filled together or left NULL together, and a reply without an id
// counts as no reply. The order is id, sender, body, type, as in the column table. A reply that
// has an id but no type is stored as "text".
std::array<QVariant, 4> replyColumns(const QVariant& value) {
  if (value.typeId() != QMetaType::QVariantMap) return {};
  const QVariantMap reply = value.toMap();
  const QString id = text(reply.value("id"));
  if (id.isEmpty()) return {};
  const QVariant type = reply.value("type");
  return {id, text(reply.value("from")), text(reply.value("body")), isNull(type) ? QStringLiteral("text") : text(type)};
}

// Builds the upsert with its 30 values and touches no database, so a bad record throws before
// anything is written. The conversation partner comes from the caller and is not checked against
// the record's sender and recipient.
SqlStatement messageSave(const QString& userId, const QString& otherUserId, const QVariantMap& r) {
  const QString from = requiredText(r, "from");
  const QString to = requiredText(r, "to");
  const qint64 timestamp = ChatLocalDb::parseTimestamp(r.value("timestamp"));
  const QVariant type = r.value("type");
  QVariant messageId = r.value("messageId");
  // This fallback has to agree with the two keys listed for messageId in the column table;
  // otherwise the mask bit and the value could tell different stories.
  if (isNull(messageId)) messageId = r.value("id");
  const QString pinnedBy = text(r.value("pinnedByUserId")).trimmed();
  const auto reply = replyColumns(r.value("reply"));
  const auto orNull = [](const QVariant& v) { return isNull(v) ? QVariant() : QVariant(text(v)); };

  // These values follow the column table one for one. Defaults for absent keys, such as type
  // "text", matter when the row is new; on a conflict the mask holds them back and the stored
  // values stay.
  QVariantList args{
      rowIdFor(r, timestamp),
      userId,
      otherUserId,
      from,
      to,
      text(r.value("body")),
      r.value("audio"),
      isNull(type) ? QStringLiteral("text") : type,
      timestamp,
      flag(r.value("isDelivered")),
      flag(r.value("isRead")),
      flag(r.value("isEdited")),
      optionalTimestamp(r.value("editedAt")),
      flag(r.value("isDeleted")),
      optionalTimestamp(r.value("deletedAt")),
      reply[0],
      reply[1],
      reply[2],
      reply[3],
      orNull(r.value("localId")),
      orNull(messageId),
      encodeAttachment(r.value("attachment")),
      encodeReactions(r.value("reactions")),
      flag(r.value("isPinned")),
      optionalTimestamp(r.value("pinnedAt")),
      pinnedBy.isEmpty() ? QVariant() : QVariant(pinnedBy),
      optionalTimestamp(r.value("expiresAt")),
      flag(r.value("viewOnce")),
      optionalTimestamp(r.value("viewedAt")),
  };
  // A record with only from, to, body and timestamp sets bits 5 and 8, so the mask is 32 + 256 =
  // 288 and reactions, pins and expiry of a stored row are kept. A null value counts as absent, so
  // a save cannot clear a column by passing null; the update operations do that.
  qint64 present = 0;
  const auto& columns = saveColumns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    for (const auto& key : columns[i].keys)
      if (!isNull(r.value(key))) present |= qint64(1) << i;
  }
  // The mask has to come last, as parameter 30. Clauses that callers append to the statement bind
  // no values, so this list stays complete.
  args.append(present);
  return {saveMessageSql(), std::move(args)};
}

// The argument is everything after WHERE, ordering and limit included, and is spliced in as SQL,
// so values belong in placeholders. The column list comes from ChatMessageRow, which also reads
// the result, and that keeps the two in step.
QString selectMessages(const QString& rest) {
  return QStringLiteral("SELECT %1 FROM messages WHERE %2").arg(ChatMessageRow::selectColumns(), rest);
}

// The rows are read in place on the worker, straight into their own types.
QCoro::Task<QList<ChatMessageRow>> readRows(QString sql, QVariantList args) {
  auto db = co_await ChatLocalDb::database();
  // The job runs on the worker, so it owns the SQL and its values instead of referring to this
  // coroutine's frame.
  auto job = [sql = std::move(sql), args = std::move(args)](SqlSession& session) {
    QList<ChatMessageRow> rows;
    // A SQLite statement exposes just its current row, so each row has to become a value of its
    // own before the callback returns.
    session.forEachRow(sql, args, [&](const SqliteStatement& s) { rows.append(ChatMessageRow::read(s)); });
    return rows;
  };
  QList<ChatMessageRow> rows = co_await db->run(std::move(job));
  co_return rows;
}

// As readRows, for callers that take key-value records: those are made on
// the worker too, so the UI thread receives them ready.
using RecordShape = QVariantMap (*)(const ChatMessageRow&);
// The shapes are plain functions without captured state, so a bare pointer is all the job has to
// carry to the worker.
QVariantMap pageRecord(const ChatMessageRow& row) { return row.toRecord(true); }
QVariantMap searchRecord(const ChatMessageRow& row) { return row.toSearchRecord(); }

QCoro::Task<QVariantList> readRecords(QString sql, QVariantList args, RecordShape shape) {
  auto db = co_await ChatLocalDb::database();
  auto job = [sql = std::move(sql), args = std::move(args), shape](SqlSession& session) {
    QVariantList records;
    session.forEachRow(sql, args, [&](const SqliteStatement& s) { records.append(shape(ChatMessageRow::read(s))); });
    return records;
  };
  QVariantList records = co_await db->run(std::move(job));
  co_return records;
}

// The owner's rows whose row id, server id or client id is the given id
// (bound three times after the owner). Each arm is one index lookup; an OR
// of the three columns would scan the table.
const QString ownRowsWithId = QStringLiteral(
    "rowid IN (SELECT rowid FROM messages WHERE userId = ?1 AND id = ?2 "
    "UNION SELECT rowid FROM messages WHERE userId = ?1 AND messageId = ?2 "
    "UNION SELECT rowid FROM messages WHERE userId = ?1 AND localId = ?2)");

// Callers test this before using ownRowsWithId, because an empty id there would match rows whose
// messageId or localId is stored empty.
bool isBlank(const QString& id) { return id.trimmed().isEmpty(); }

// A conversation's visible messages that pass `condition` (fixed SQL), newest first.
QCoro::Task<QVariantList> visibleMatching(QString userId, QString otherUserId, QString condition, int limit) {
  if (userId.isEmpty() || otherUserId.isEmpty()) co_return QVariantList();
  // The placeholders are positional: owner, partner, limit. The condition sits before the limit,
  // so it must not bring a placeholder of its own. A NULL isDeleted counts as visible, and SQLite
  // reads a negative limit as no limit.
  QVariantList records = co_await readRecords(
      selectMessages(QStringLiteral("userId = ? AND otherUserId = ? AND IFNULL(isDeleted, 0) = 0 AND %1 "
                                    "ORDER BY timestamp DESC LIMIT ?")
                         .arg(condition)),
      sqlArgs(userId, otherUserId, limit), searchRecord);
  co_return records;
}

// `assignments` numbers its parameters from ?3.
QCoro::Task<> updateMatching(QString userId, QString id, QString assignments, QVariantList values) {
  // A missing owner or blank id ends quietly, and so does an id that matches no row, so callers
  // cannot tell from this whether anything changed.
  if (userId.isEmpty() || isBlank(id)) co_return;
  // The id goes in first and the owner in front of it, which gives owner, id, values. An edit that
  // passes {body, editedAt} ends as {userId, id, body, editedAt}, matching ?1 to ?4.
  values.prepend(id);
  values.prepend(userId);
  auto db = co_await ChatLocalDb::database();
  // The match can cover more than one row, for instance one stored under the server id and one
  // stored under the client id that has the same messageId. All of them get the assignment.
  co_await db->execute(QStringLiteral("UPDATE messages SET %1 WHERE %2").arg(assignments, ownRowsWithId),
                       std::move(values));
}

}  // namespace

SqlStatement ChatDbValues::messageSaveStatement(const QString& userId, const QVariantMap& record) {
  const QVariant from = record.value("from");
  // The partner is whichever side is not the owner: for owner "a", both a message from "a" to "b"
  // and one from "b" to "a" belong to "b". A missing sender gets past this line but is refused by
  // messageSave.
  const QString otherUserId = text(from) == userId ? text(record.value("to")) : text(from);
  return messageSave(userId, otherUserId, record);
}

QCoro::Task<> ChatLocalDb::saveMessage(QString userId, QVariantMap record) {
  // Built before the database is awaited, so a malformed record fails with nothing written.
  SqlStatement save = messageSaveStatement(userId, record);
  auto db = co_await database();
  co_await db->execute(std::move(save.sql), std::move(save.args));
}

// Stores the message unless its row id already belongs to another conversation or sender, and
// returns whether a row was inserted or updated.
QCoro::Task<bool> ChatLocalDb::saveMessageInConversation(QString userId, QVariantMap record) {
  const QVariant from = record.value("from");
  const QString otherUserId = text(from) == userId ? text(record.value("to")) : text(from);
  SqlStatement save = messageSave(userId, otherUserId, record);
  // Bare names mean the stored row and "excluded" the incoming one. If row "m1" is held with
  // partner "b" and a record for "m1" arrives from "c", the comparison fails, the stored row stays
  // and the result is false.
  save.sql += QStringLiteral(" WHERE otherUserId = excluded.otherUserId AND fromUserId = excluded.fromUserId");
  auto db = co_await database();
  const int changed = co_await db->execute(std::move(save.sql), std::move(save.args));
  co_return changed > 0;
}

// Needs two guards. The lookups find a message held under a different row id: a row "c1" with
// messageId "s9" would not conflict with a record that brings only "s9". The insert then covers a
// row with the same row id that is added between lookup and write.
QCoro::Task<bool> ChatLocalDb::insertMessageIfAbsent(QString userId, QVariantMap record) {
  const QVariant from = record.value("from");
  const QString otherUserId = text(from) == userId ? text(record.value("to")) : text(from);
  SqlStatement save = messageSave(userId, otherUserId, record);
  QVariant id = record.value("messageId");
  if (isNull(id)) id = record.value("id");
  // Blank ids are left out because they could match rows with empty id columns. A record with no
  // id at all skips the lookups and relies on its generated row id to conflict.
  QStringList ids;
  for (const QVariant& v : {id, record.value("localId")})
    if (!isNull(v) && !isBlank(text(v))) ids << text(v);
  auto db = co_await database();
  // The const view keeps Qt's shared list from detaching during the loop. Each lookup is a
  // database call of its own, so other work can run in between.
  for (const QString& taken : std::as_const(ids)) {
    const SqlRows rows = co_await db->query(QStringLiteral("SELECT 1 FROM messages WHERE ") + ownRowsWithId,
                                            sqlArgs(userId, taken));
    if (!rows.isEmpty()) co_return false;
  }
  // The upsert never updates: a row that appeared meanwhile stays as it is.
  save.sql += QStringLiteral(" WHERE 0");
  // With the update switched off, a conflict changes no row, so a count above zero means that the
  // message is new.
  const int changed = co_await db->execute(std::move(save.sql), std::move(save.args));
  co_return changed > 0;
}

// Files each record under the partner given here instead of deriving it from sender and recipient.
QCoro::Task<> ChatLocalDb::saveMessages(QString userId, QString otherUserId, QVariantList records) {
  std::vector<SqlStatement> saves;
  saves.reserve(records.size());
  // All statements are built before the batch starts, so one bad record stops the whole save. An
  // entry that cannot be read as a map becomes an empty one and fails for want of "from".
  for (const auto& record : records) saves.push_back(messageSave(userId, otherUserId, record.toMap()));
  auto db = co_await database();
  co_await db->batch(std::move(saves));
  qCDebug(lcChatDb).noquote() << "[ChatLocalDb] saved" << records.size() << "messages of" << userId << "with"
                              << otherUserId;
}

// Stores a stretch of history along with a mark of the time up to which it is held;
// historyHeldUntil reads that mark back. An empty list still moves the mark, and the given value
// replaces the old one even when it is lower.
QCoro::Task<> ChatLocalDb::saveHistory(QString userId, QString otherUserId, QVariantList records, qint64 heldUntilMs) {
  if (userId.isEmpty() || otherUserId.isEmpty()) co_return;
  std::vector<SqlStatement> saves;
  saves.reserve(records.size() + 1);
  // A bad record throws here, before the mark is queued, so history is not marked as held when its
  // rows were not stored.
  for (const auto& record : records) saves.push_back(messageSave(userId, otherUserId, record.toMap()));
  // In the same transaction as the rows, so the mark never outlives them.
  saves.push_back({QStringLiteral("INSERT OR REPLACE INTO metadata (key, value, updatedAt) VALUES (?, ?, ?)"),
                   sqlArgs(historyKey(userId, otherUserId), QString::number(heldUntilMs), Clock::instance().nowMsSinceEpoch())});
  auto db = co_await database();
  co_await db->batch(std::move(saves));
}

// Returns no value when there is no mark, which differs from a mark of 0.
QCoro::Task<std::optional<qint64>> ChatLocalDb::historyHeldUntil(QString userId, QString otherUserId) {
  std::optional<qint64> held;
  if (userId.isEmpty() || otherUserId.isEmpty()) co_return held;
  auto db = co_await database();
  const SqlRows rows = co_await db->query(QStringLiteral("SELECT value FROM metadata WHERE key = ?"),
                                          sqlArgs(historyKey(userId, otherUserId)));
  bool ok = false;
  // The mark was written as text, hence the parse. The flag stays false both without a row and
  // with text that is not an integer, so the 0 used for a missing row does not leak out as a
  // result.
  const qint64 value = rows.isEmpty() ? 0 : rows.first().value("value").toString().toLongLong(&ok);
  if (ok) held = value;
  co_return held;
}

namespace {
// Shared by both page readers so they show the same rows. It has no isDeleted filter, so rows
// marked deleted are part of the page.
QString latestPageSql() {
  return selectMessages(QStringLiteral("userId = ? AND otherUserId = ? ORDER BY timestamp DESC LIMIT ?"));
}
}  // namespace

// Gives at most messagePageSize rows, newest first; a caller that shows them oldest first has to
// reverse them.
QCoro::Task<QList<ChatMessageRow>> ChatLocalDb::getMessageRows(QString userId, QString otherUserId) {
  QList<ChatMessageRow> rows = co_await readRows(latestPageSql(), sqlArgs(userId, otherUserId, messagePageSize));
  co_return rows;
}

QCoro::Task<QVariantList> ChatLocalDb::getMessages(QString userId, QString otherUserId) {
  QVariantList records = co_await readRecords(latestPageSql(), sqlArgs(userId, otherUserId, messagePageSize), pageRecord);
  qCDebug(lcChatDb).noquote() << "[ChatLocalDb] loaded" << records.size() << "messages of" << userId << "with"
                              << otherUserId;
  co_return records;
}

// Leaves out rows marked deleted, so the count can be lower than the number of rows getMessages
// returns.
QCoro::Task<int> ChatLocalDb::getMessagesCount(QString userId, QString otherUserId) {
  auto db = co_await database();
  const SqlRows rows = co_await db->query(QStringLiteral("SELECT COUNT(*) as count FROM messages WHERE userId = ? AND "
                                                         "otherUserId = ? AND IFNULL(isDeleted, 0) = 0"),
                                          sqlArgs(userId, otherUserId));
  const int count = rows.isEmpty() ? 0 : rows.first().value("count").toInt();
  co_return count;
}

// Returns no value when the conversation is empty or all its rows are marked deleted. When
// timestamps tie, which row comes back is up to SQLite.
QCoro::Task<std::optional<QVariantMap>> ChatLocalDb::getLastVisibleMessage(QString userId, QString otherUserId) {
  const QList<ChatMessageRow> rows = co_await readRows(
      selectMessages(QStringLiteral("userId = ? AND otherUserId = ? AND IFNULL(isDeleted, 0) = 0 "
                                    "ORDER BY timestamp DESC LIMIT 1")),
      sqlArgs(userId, otherUserId));
  std::optional<QVariantMap> record;
  if (!rows.isEmpty()) record = rows.first().toRecord(false);
  co_return record;
}

QCoro::Task<QVariantList> ChatLocalDb::searchMessages(QString userId, QString query, QString otherUserId,
                                                      std::optional<qint64> fromMs, std::optional<qint64> toMs) {
  QVariantList records;
  if (userId.isEmpty()) co_return records;
  const QString trimmed = query.trimmed();
  // A blank query is allowed when a time bound is given and then returns what lies in that range.
  // With neither there is nothing to search for.
  if (trimmed.isEmpty() && !fromMs && !toMs) co_return records;
  // Across every conversation the newest rows are walked by time and the walk
  // stops at the limit; "+userId" keeps the planner from taking an owner
  // index instead, which would read and sort all of the owner's rows first.
  // Within one conversation its own index is already in time order.
  QString where = otherUserId.isEmpty() ? QStringLiteral("+userId = ? AND IFNULL(isDeleted, 0) = 0")
                                        : QStringLiteral("userId = ? AND otherUserId = ? AND IFNULL(isDeleted, 0) = 0");
  // The placeholders have no numbers, so each value has to be appended in the order its clause
  // enters the text: owner, partner, pattern twice, lower bound, upper bound, limit.
  QVariantList args{userId};
  if (!otherUserId.isEmpty()) args << otherUserId;
  if (!trimmed.isEmpty()) {
    where += QStringLiteral(" AND (body LIKE ? ESCAPE '\\' OR IFNULL(attachment, '') LIKE ? ESCAPE '\\')");
    // The pattern has to escape with a backslash, as the ESCAPE clauses say. It is bound twice,
    // for body and attachment. An attachment is searched as its stored text, so key names in its
    // JSON can match too.
    const QString pattern = likeContaining(trimmed);
    args << pattern << pattern;
  }
  if (fromMs) {
    where += QStringLiteral(" AND timestamp >= ?");
    args << *fromMs;
  }
  // The range includes its start and excludes its end: 1000 to 2000 finds 1000 and 1999 but not
  // 2000, so adjoining ranges share no message.
  if (toMs) {
    where += QStringLiteral(" AND timestamp < ?");
    args << *toMs;
  }
  args << searchLimit;
  records = co_await readRecords(selectMessages(QStringLiteral("%1 ORDER BY timestamp DESC LIMIT ?").arg(where)),
                                 std::move(args), searchRecord);
  co_return records;
}

// A coarse text match: SQLite's LIKE ignores ASCII case by default, and words that merely contain
// "http" match as well.
QCoro::Task<QVariantList> ChatLocalDb::getLinkMessages(QString userId, QString otherUserId, int limit) {
  QVariantList records = co_await visibleMatching(userId, otherUserId,
                                                  QStringLiteral("(body LIKE '%http%' OR body LIKE '%www.%')"), limit);
  co_return records;
}

// A voice message counts by its type even when both its attachment and audio columns are empty.
QCoro::Task<QVariantList> ChatLocalDb::getAttachmentMessages(QString userId, QString otherUserId, int limit) {
  QVariantList records = co_await visibleMatching(
      userId, otherUserId,
      QStringLiteral("((attachment IS NOT NULL AND attachment != '') OR type = 'voice' OR "
                     "(audio IS NOT NULL AND audio != ''))"),
      limit);
  co_return records;
}

// The assignment has no parameter of its own, so no values are passed. Repeating the call leaves
// the row as it is.
QCoro::Task<> ChatLocalDb::updateMessageStatus(QString userId, QString id) {
  // A delivery event may carry the server id of a row stored under its client id.
  co_await updateMatching(std::move(userId), std::move(id), QStringLiteral("isDelivered = 1"), QVariantList());
}

QCoro::Task<> ChatLocalDb::updateMessageStatusInConversation(QString userId, QString otherUserId, QString id) {
  if (userId.isEmpty() || otherUserId.isEmpty() || isBlank(id)) co_return;
  auto db = co_await database();
  // The id match already uses ?1 and ?2, so the partner is ?3. The extra condition leaves a row
  // alone when the id belongs to a different conversation of the same owner.
  co_await db->execute(
      QStringLiteral("UPDATE messages SET isDelivered = 1 WHERE %1 AND otherUserId = ?3").arg(ownRowsWithId),
      sqlArgs(userId, id, otherUserId));
}

// A later save that carries a body replaces this text, while the edit marks stay unless that
// record brings them too.
QCoro::Task<> ChatLocalDb::updateMessageContent(QString userId, QString id, QString body, QDateTime editedAt) {
  co_await updateMatching(std::move(userId), std::move(id), QStringLiteral("body = ?3, isEdited = 1, editedAt = ?4"),
                          sqlArgs(body, editedAt.toMSecsSinceEpoch()));
}

// Replaces the whole set. Null, blank text or an empty list clears the column, which a save with
// null reactions does not do.
QCoro::Task<> ChatLocalDb::updateMessageReactions(QString userId, QString id, QVariant reactions) {
  co_await updateMatching(std::move(userId), std::move(id), QStringLiteral("reactions = ?3"),
                          sqlArgs(encodeReactions(reactions)));
}

QCoro::Task<> ChatLocalDb::updateMessagePinned(QString userId, QString id, bool pinned,
                                               std::optional<QDateTime> pinnedAt, QString pinnedByUserId) {
  // Unpinning clears time and user whatever was passed in, so an unpinned row keeps no trace of
  // its last pin. Pinning without a time stores NULL for it.
  const QVariant at = pinned && pinnedAt ? QVariant(pinnedAt->toMSecsSinceEpoch()) : QVariant();
  const QVariant by = pinned ? QVariant(pinnedByUserId) : QVariant();
  co_await updateMatching(std::move(userId), std::move(id),
                          QStringLiteral("isPinned = ?3, pinnedAt = ?4, pinnedByUserId = ?5"),
                          sqlArgs(pinned ? 1 : 0, at, by));
}

// Replaces the attachment as a whole without merging; null or blank text clears it.
QCoro::Task<> ChatLocalDb::updateMessageAttachment(QString userId, QString id, QVariant attachment) {
  co_await updateMatching(std::move(userId), std::move(id), QStringLiteral("attachment = ?3"),
                          sqlArgs(encodeAttachment(attachment)));
}

// Deletes the row itself instead of marking it deleted, and takes each of the owner's rows that
// matches the id in one of the three id columns.
QCoro::Task<> ChatLocalDb::removeMessageRow(QString userId, QString id) {
  if (userId.isEmpty() || isBlank(id)) co_return;
  auto db = co_await database();
  co_await db->execute(QStringLiteral("DELETE FROM messages WHERE %1").arg(ownRowsWithId), sqlArgs(userId, id));
}

// Expiry counts from the message's own time, not from now: a message at 1000 with a ttl of 5000
// expires at 6000, so old messages can be due at once. Rows that already have an expiry keep it,
// so a new ttl reaches them only after clearExpiryForConversation.
QCoro::Task<int> ChatLocalDb::applyExpiryToConversation(QString userId, QString otherUserId, qint64 ttlMs) {
  if (userId.isEmpty() || otherUserId.isEmpty() || ttlMs <= 0) co_return 0;
  auto db = co_await database();
  const int changed = co_await db->execute(QStringLiteral("UPDATE messages SET expiresAt = timestamp + ? WHERE userId = ? "
                                                          "AND otherUserId = ? AND expiresAt IS NULL"),
                                           sqlArgs(ttlMs, userId, otherUserId));
  co_return changed;
}

// Also clears expiries that came with a saved record. The result counts the conversation's rows,
// including those that had no expiry.
QCoro::Task<int> ChatLocalDb::clearExpiryForConversation(QString userId, QString otherUserId) {
  if (userId.isEmpty() || otherUserId.isEmpty()) co_return 0;
  auto db = co_await database();
  const int changed = co_await db->execute(
      QStringLiteral("UPDATE messages SET expiresAt = NULL WHERE userId = ? AND otherUserId = ?"), sqlArgs(userId, otherUserId));
  co_return changed;
}

// An empty partner means all conversations of the owner, unlike in the two methods above, where it
// means do nothing. A message whose expiry equals nowMs is already removed.
QCoro::Task<int> ChatLocalDb::purgeExpiredMessages(QString userId, QString otherUserId, qint64 nowMs) {
  if (userId.isEmpty()) co_return 0;
  QString sql = QStringLiteral("DELETE FROM messages WHERE userId = ? AND expiresAt IS NOT NULL AND expiresAt <= ?");
  QVariantList args{userId, nowMs};
  if (!otherUserId.isEmpty()) {
    sql += QStringLiteral(" AND otherUserId = ?");
    args << otherUserId;
  }
  auto db = co_await database();
  const int changed = co_await db->execute(std::move(sql), std::move(args));
  co_return changed;
}
