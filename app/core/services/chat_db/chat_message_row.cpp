/*
 * Turns the row a SQLite statement stands on into a ChatMessageRow, and that into QVariantMap
 * records for the conversation page and for search. Position ties the first half together:
 * selectColumns() fixes the query's order, Column numbers it, and read() copies by those numbers.
 * toRecord() then fills a copy of a fixed key shape strictly in key order, recordValue() yields
 * one of the same values without building the map, and toSearchRecord() builds its shorter map key
 * by key. All three share the small helpers that turn absent values into null variants.
 */
#include "core/services/chat_db/chat_message_row.h"

#include "core/runtime/sqlite_database.h"
#include "core/services/chat_db/chat_local_db.h"
#include "core/services/chat_db/chat_local_db_values.h"

#include <QHash>
#include <QStringView>

#include <iterator>
#include <map>
#include <utility>

using namespace ChatDbValues;

namespace {

// Column positions of selectColumns().
enum Column {
  // Counting starts at 0, so id is 0 and viewedAt is 27, matching the 28 names in the select list.
  // A name inserted in only one of the two places shifts the later fields onto the wrong columns.
  idColumn,
  otherUserIdColumn,
  fromUserIdColumn,
  toUserIdColumn,
  bodyColumn,
  audioColumn,
  typeColumn,
  timestampColumn,
  isDeliveredColumn,
  isReadColumn,
  isEditedColumn,
  editedAtColumn,
  isDeletedColumn,
  deletedAtColumn,
  replyToMessageIdColumn,
  replyToFromUserIdColumn,
  replyToBodyColumn,
  replyToTypeColumn,
  localIdColumn,
  messageIdColumn,
  attachmentColumn,
  reactionsColumn,
  isPinnedColumn,
  pinnedAtColumn,
  pinnedByUserIdColumn,
  expiresAtColumn,
  viewOnceColumn,
  viewedAtColumn,
};

// Keeps NULL apart from a stored 0: NULL gives nullopt, while 0 is a time like any other.
std::optional<qint64> optionalColumn(const SqliteStatement& s, int column) {
  if (s.isNull(column)) return std::nullopt;
  return s.columnInt64(column);
}

// Only a stored 1 counts as true; 0, 2 or -1 read as false.
bool isOne(const SqliteStatement& s, int column) { return s.columnInt64(column) == 1; }

// NULL stays a null value, as the column read as a variant would.
QVariant nullable(const QString& value) { return value.isNull() ? QVariant() : QVariant(value); }

// Passes the stored number through as it is, where optionalTime() makes text of it. expiresAt and
// viewedAt take this route; editedAt, deletedAt and pinnedAt take the other.
QVariant optionalNumber(const std::optional<qint64>& value) { return value ? QVariant(*value) : QVariant(); }

QVariant optionalTime(const std::optional<qint64>& value) {
  return value ? QVariant(ChatLocalDb::formatTimestamp(*value)) : QVariant();
}

// A record built key by key in the map's own (QString) order, so each key
// goes in at the end without a search; a key out of order still lands in
// its place, only slower.
class OrderedRecord {
public:
  // A key added twice keeps its first value, since emplace_hint does not overwrite.
  void add(const QString& key, QVariant value) { m_map.emplace_hint(m_map.end(), key, std::move(value)); }
  // Hands the whole tree over without copying its nodes, so the record is spent afterwards.
  QVariantMap take() { return QVariantMap(std::move(m_map)); }

private:
  std::map<QString, QVariant> m_map;
};

// The page record's keys, in the map's order, with no values yet. The keys
// are literals: a copy of the shape counts no references to them.
const QVariantMap& pageShape(bool withExpiry) {
  const auto made = [](bool expiry) {
    const QString keys[] = {
        QStringLiteral("attachment"), QStringLiteral("audio"),     QStringLiteral("body"),
        QStringLiteral("deletedAt"),  QStringLiteral("editedAt"),  QStringLiteral("expiresAt"),
        QStringLiteral("from"),       QStringLiteral("id"),        QStringLiteral("isDeleted"),
        QStringLiteral("isDelivered"), QStringLiteral("isEdited"), QStringLiteral("isPinned"),
        QStringLiteral("isRead"),     QStringLiteral("localId"),   QStringLiteral("messageId"),
        QStringLiteral("pinnedAt"),   QStringLiteral("pinnedByUserId"), QStringLiteral("reactions"),
        QStringLiteral("reply"),      QStringLiteral("timestamp"), QStringLiteral("to"),
        QStringLiteral("type"),       QStringLiteral("viewOnce"),  QStringLiteral("viewedAt")};
    QVariantMap shape;
    // insert() sorts the keys itself, so the order of the list above does not matter to the shape.
    // With expiry the shape has 24 keys, without it 21.
    for (const QString& key : keys)
      if (expiry || (key != u"expiresAt" && key != u"viewOnce" && key != u"viewedAt")) shape.insert(key, QVariant());
    return shape;
  };
  // Both shapes are built once, on first use, and stay const; ShapedRecord writes only to its own
  // copy.
  static const QVariantMap full = made(true);
  static const QVariantMap withoutExpiry = made(false);
  return withExpiry ? full : withoutExpiry;
}

// A record of a fixed set of keys, made as a copy of its shape and filled in
// the shape's order: a page of records copies one tree per row in place of
// searching and rebalancing one key at a time.
class ShapedRecord {
public:
  // Calling begin() on the non-const copy detaches it from the shared shape, so writes through
  // m_at cannot reach the static map. m_map must stay declared before m_at, because members are
  // initialised in declaration order.
  explicit ShapedRecord(const QVariantMap& shape) : m_map(shape), m_at(m_map.begin()) {}
  void add(QLatin1StringView key, QVariant value) {
    // The value goes to the next slot, whatever the key says. A skipped, repeated or reordered key
    // stops here in a debug build; with asserts off, the value would land under the wrong key.
    Q_ASSERT(m_at != m_map.end() && m_at.key() == key);
    Q_UNUSED(key);
    *m_at++ = std::move(value);
  }
  QVariantMap take() {
    // Each key of the shape must have been filled by now; one left over would still hold the
    // shape's null value.
    Q_ASSERT(m_at == m_map.end());
    // A member is not moved implicitly on return, so without std::move the map would be copied.
    return std::move(m_map);
  }

private:
  QVariantMap m_map;
  QVariantMap::iterator m_at;
};

QVariant replyRecord(const ChatMessageRow& row) {
  // The quoted message's id alone decides whether there is a reply. Without it the result is a
  // null variant, even if the other reply columns hold text.
  if (row.replyToMessageId.isEmpty()) return {};
  OrderedRecord reply;
  reply.add(QStringLiteral("body"), row.replyToBody);
  reply.add(QStringLiteral("from"), row.replyToFromUserId);
  reply.add(QStringLiteral("id"), row.replyToMessageId);
  // Only a NULL type becomes "text"; an empty stored type stays empty.
  reply.add(QStringLiteral("type"), row.replyToType.isNull() ? QStringLiteral("text") : row.replyToType);
  return reply.take();
}

}  // namespace

const QString& ChatMessageRow::selectColumns() {
  static const QString columns = QStringLiteral(
      "id, otherUserId, fromUserId, toUserId, body, audio, type, timestamp, isDelivered, isRead, isEdited, editedAt, "
      "isDeleted, deletedAt, replyToMessageId, replyToFromUserId, replyToBody, replyToType, localId, messageId, "
      "attachment, reactions, isPinned, pinnedAt, pinnedByUserId, expiresAt, viewOnce, viewedAt");
  return columns;
}

// Reads the row the statement already stands on and does not step it, so the caller must have
// stepped to a row first.
ChatMessageRow ChatMessageRow::read(const SqliteStatement& s) {
  ChatMessageRow row;
  row.id = s.columnText(idColumn);
  row.otherUserId = s.columnText(otherUserIdColumn);
  row.from = s.columnText(fromUserIdColumn);
  row.to = s.columnText(toUserIdColumn);
  row.body = s.columnText(bodyColumn);
  row.audio = s.columnText(audioColumn);
  row.type = s.columnText(typeColumn);
  row.timestamp = s.columnInt64(timestampColumn);
  row.isDelivered = isOne(s, isDeliveredColumn);
  row.isRead = isOne(s, isReadColumn);
  row.isEdited = isOne(s, isEditedColumn);
  row.editedAt = optionalColumn(s, editedAtColumn);
  row.isDeleted = isOne(s, isDeletedColumn);
  row.deletedAt = optionalColumn(s, deletedAtColumn);
  row.replyToMessageId = s.columnText(replyToMessageIdColumn);
  row.replyToFromUserId = s.columnText(replyToFromUserIdColumn);
  row.replyToBody = s.columnText(replyToBodyColumn);
  row.replyToType = s.columnText(replyToTypeColumn);
  row.localId = s.columnText(localIdColumn);
  row.messageId = s.columnText(messageIdColumn);
  row.attachment = s.columnText(attachmentColumn);
  row.reactions = s.columnText(reactionsColumn);
  row.isPinned = isOne(s, isPinnedColumn);
  row.pinnedAt = optionalColumn(s, pinnedAtColumn);
  row.pinnedByUserId = s.columnText(pinnedByUserIdColumn);
  row.expiresAt = optionalColumn(s, expiresAtColumn);
  row.viewOnce = isOne(s, viewOnceColumn);
  row.viewedAt = optionalColumn(s, viewedAtColumn);
  return row;
}

QVariant ChatMessageRow::attachmentRecord() const {
  // NULL and empty text both skip the decoder. The JSON is decoded afresh on each call and the
  // result is not kept, so a caller that needs it twice should hold on to it.
  if (attachment.isEmpty()) return {};
  return decodeRecord(attachment);
}

QVariantList ChatMessageRow::reactionRecords() const {
  // No reactions give an empty list, not a null variant, so the page record's "reactions" is a
  // list even then.
  if (reactions.isEmpty()) return {};
  return decodeRecordList(reactions);
}

// Every record has the keys of a search result but the peer and the
// expiry; the page record adds the rest.
QVariantMap ChatMessageRow::toRecord(bool withExpiry) const {
  // The adds below must follow the shape's sorted keys one for one. withExpiry has to agree in
  // three places: the shape chosen here, expiresAt, and the viewOnce and viewedAt pair at the end.
  // If one differs, the later values shift to other keys.
  ShapedRecord r(pageShape(withExpiry));
  r.add(QLatin1StringView("attachment"), attachmentRecord());
  r.add(QLatin1StringView("audio"), nullable(audio));
  r.add(QLatin1StringView("body"), nullable(body));
  r.add(QLatin1StringView("deletedAt"), optionalTime(deletedAt));
  r.add(QLatin1StringView("editedAt"), optionalTime(editedAt));
  // Sorts between editedAt and from, so it cannot wait for the other expiry keys at the end.
  if (withExpiry) r.add(QLatin1StringView("expiresAt"), optionalNumber(expiresAt));
  r.add(QLatin1StringView("from"), nullable(from));
  r.add(QLatin1StringView("id"), nullable(id));
  r.add(QLatin1StringView("isDeleted"), isDeleted);
  r.add(QLatin1StringView("isDelivered"), isDelivered);
  r.add(QLatin1StringView("isEdited"), isEdited);
  r.add(QLatin1StringView("isPinned"), isPinned);
  r.add(QLatin1StringView("isRead"), isRead);
  r.add(QLatin1StringView("localId"), nullable(localId));
  r.add(QLatin1StringView("messageId"), nullable(messageId));
  r.add(QLatin1StringView("pinnedAt"), optionalTime(pinnedAt));
  r.add(QLatin1StringView("pinnedByUserId"), nullable(pinnedByUserId));
  r.add(QLatin1StringView("reactions"), reactionRecords());
  r.add(QLatin1StringView("reply"), replyRecord(*this));
  r.add(QLatin1StringView("timestamp"), ChatLocalDb::formatTimestamp(timestamp));
  r.add(QLatin1StringView("to"), nullable(to));
  r.add(QLatin1StringView("type"), nullable(type));
  // viewOnce comes before viewedAt because keys compare by code unit: a capital O is 0x4F, a small
  // e is 0x65.
  if (withExpiry) {
    r.add(QLatin1StringView("viewOnce"), viewOnce);
    r.add(QLatin1StringView("viewedAt"), optionalNumber(viewedAt));
  }
  return r.take();
}

// Finds the key's field in a hash and makes just that value, with the helpers toRecord() uses. A
// change to how one of them presents a field must be made in the other too, or the two will
// disagree.
QVariant ChatMessageRow::recordValue(QStringView key) const {
  // An enumerator's number is its index in names below: body is 2 in both lists. Reordering one
  // list without the other would return another field's value.
  enum Field {
    attachmentField, audioField, bodyField, deletedAtField, editedAtField, expiresAtField, fromField, idField,
    isDeletedField, isDeliveredField, isEditedField, isPinnedField, isReadField, localIdField, messageIdField,
    pinnedAtField, pinnedByUserIdField, reactionsField, replyField, timestampField, toField, typeField,
    viewOnceField, viewedAtField,
  };
  static const QHash<QStringView, Field> fields = [] {
    // Views of literals: they stay where they are.
    static const QStringView names[] = {u"attachment", u"audio",     u"body",     u"deletedAt",  u"editedAt",
                                        u"expiresAt",  u"from",      u"id",       u"isDeleted",  u"isDelivered",
                                        u"isEdited",   u"isPinned",  u"isRead",   u"localId",    u"messageId",
                                        u"pinnedAt",   u"pinnedByUserId", u"reactions", u"reply", u"timestamp",
                                        u"to",         u"type",      u"viewOnce", u"viewedAt"};
    QHash<QStringView, Field> byName;
    for (int i = 0; i < int(std::size(names)); ++i) byName.insert(names[i], Field(i));
    return byName;
  }();
  const auto found = fields.constFind(key);
  // A key the page record lacks, such as otherUserId, gives a null variant. So does a known key
  // whose column is NULL, so the caller cannot tell the two apart.
  if (found == fields.constEnd()) return {};
  switch (*found) {
  case attachmentField: return attachmentRecord();
  case audioField: return nullable(audio);
  case bodyField: return nullable(body);
  case deletedAtField: return optionalTime(deletedAt);
  case editedAtField: return optionalTime(editedAt);
  case expiresAtField: return optionalNumber(expiresAt);
  case fromField: return nullable(from);
  case idField: return nullable(id);
  case isDeletedField: return isDeleted;
  case isDeliveredField: return isDelivered;
  case isEditedField: return isEdited;
  case isPinnedField: return isPinned;
  case isReadField: return isRead;
  case localIdField: return nullable(localId);
  case messageIdField: return nullable(messageId);
  case pinnedAtField: return optionalTime(pinnedAt);
  case pinnedByUserIdField: return nullable(pinnedByUserId);
  case reactionsField: return reactionRecords();
  case replyField: return replyRecord(*this);
  case timestampField: return ChatLocalDb::formatTimestamp(timestamp);
  case toField: return nullable(to);
  case typeField: return nullable(type);
  case viewOnceField: return viewOnce;
  case viewedAtField: return optionalNumber(viewedAt);
  }
  return {};
}

// Adds otherUserId, which the page record lacks, and leaves out delivery, edits, deletion time,
// pins, reactions and the reply. The expiry keys are present in each result. Keys are added in
// ascending order for speed; unlike in toRecord(), a misplaced one would still get its own value.
QVariantMap ChatMessageRow::toSearchRecord() const {
  OrderedRecord r;
  r.add(QStringLiteral("attachment"), attachmentRecord());
  r.add(QStringLiteral("audio"), nullable(audio));
  r.add(QStringLiteral("body"), nullable(body));
  r.add(QStringLiteral("expiresAt"), optionalNumber(expiresAt));
  r.add(QStringLiteral("from"), nullable(from));
  r.add(QStringLiteral("id"), nullable(id));
  r.add(QStringLiteral("isDeleted"), isDeleted);
  r.add(QStringLiteral("isRead"), isRead);
  r.add(QStringLiteral("localId"), nullable(localId));
  r.add(QStringLiteral("messageId"), nullable(messageId));
  r.add(QStringLiteral("otherUserId"), nullable(otherUserId));
  r.add(QStringLiteral("timestamp"), ChatLocalDb::formatTimestamp(timestamp));
  r.add(QStringLiteral("to"), nullable(to));
  r.add(QStringLiteral("type"), nullable(type));
  r.add(QStringLiteral("viewOnce"), viewOnce);
  r.add(QStringLiteral("viewedAt"), optionalNumber(viewedAt));
  return r.take();
}
