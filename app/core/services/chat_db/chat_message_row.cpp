#include "core/services/chat_db/chat_message_row.h"

#include "core/runtime/sqlite_database.h"
#include "core/services/chat_db/chat_local_db.h"
#include "core/services/chat_db/chat_local_db_values.h"

using namespace ChatDbValues;

namespace {

// Column positions of selectColumns().
enum Column {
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

std::optional<qint64> optionalColumn(const SqliteStatement& s, int column) {
  if (s.isNull(column)) return std::nullopt;
  return s.columnInt64(column);
}

bool isOne(const SqliteStatement& s, int column) { return s.columnInt64(column) == 1; }

// NULL stays a null value, as the column read as a variant would.
QVariant nullable(const QString& value) { return value.isNull() ? QVariant() : QVariant(value); }

QVariant optionalNumber(const std::optional<qint64>& value) { return value ? QVariant(*value) : QVariant(); }

QVariant optionalTime(const std::optional<qint64>& value) {
  return value ? QVariant(ChatLocalDb::formatTimestamp(*value)) : QVariant();
}

// The keys every returned message has.
QVariantMap baseRecord(const ChatMessageRow& row) {
  return {
      {QStringLiteral("id"), nullable(row.id)},
      {QStringLiteral("from"), nullable(row.from)},
      {QStringLiteral("to"), nullable(row.to)},
      {QStringLiteral("body"), nullable(row.body)},
      {QStringLiteral("audio"), nullable(row.audio)},
      {QStringLiteral("type"), nullable(row.type)},
      {QStringLiteral("localId"), nullable(row.localId)},
      {QStringLiteral("messageId"), nullable(row.messageId)},
      {QStringLiteral("timestamp"), ChatLocalDb::formatTimestamp(row.timestamp)},
      {QStringLiteral("isRead"), row.isRead},
      {QStringLiteral("isDeleted"), row.isDeleted},
      {QStringLiteral("attachment"), row.attachmentRecord()},
  };
}

void addExpiry(QVariantMap& record, const ChatMessageRow& row) {
  record.insert(QStringLiteral("expiresAt"), optionalNumber(row.expiresAt));
  record.insert(QStringLiteral("viewOnce"), row.viewOnce);
  record.insert(QStringLiteral("viewedAt"), optionalNumber(row.viewedAt));
}

}  // namespace

const QString& ChatMessageRow::selectColumns() {
  static const QString columns = QStringLiteral(
      "id, otherUserId, fromUserId, toUserId, body, audio, type, timestamp, isDelivered, isRead, isEdited, editedAt, "
      "isDeleted, deletedAt, replyToMessageId, replyToFromUserId, replyToBody, replyToType, localId, messageId, "
      "attachment, reactions, isPinned, pinnedAt, pinnedByUserId, expiresAt, viewOnce, viewedAt");
  return columns;
}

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
  if (attachment.isEmpty()) return {};
  return decodeRecord(attachment);
}

QVariantList ChatMessageRow::reactionRecords() const {
  if (reactions.isEmpty()) return {};
  return decodeRecordList(reactions);
}

QVariantMap ChatMessageRow::toRecord(bool withExpiry) const {
  QVariant reply;
  if (!replyToMessageId.isEmpty()) {
    reply = QVariantMap{{QStringLiteral("id"), replyToMessageId},
                        {QStringLiteral("from"), replyToFromUserId},
                        {QStringLiteral("body"), replyToBody},
                        {QStringLiteral("type"), replyToType.isNull() ? QStringLiteral("text") : replyToType}};
  }
  QVariantMap record = baseRecord(*this);
  record.insert(QStringLiteral("isDelivered"), isDelivered);
  record.insert(QStringLiteral("isEdited"), isEdited);
  record.insert(QStringLiteral("editedAt"), optionalTime(editedAt));
  record.insert(QStringLiteral("deletedAt"), optionalTime(deletedAt));
  record.insert(QStringLiteral("reply"), reply);
  record.insert(QStringLiteral("reactions"), reactionRecords());
  record.insert(QStringLiteral("isPinned"), isPinned);
  record.insert(QStringLiteral("pinnedAt"), optionalTime(pinnedAt));
  record.insert(QStringLiteral("pinnedByUserId"), nullable(pinnedByUserId));
  if (withExpiry) addExpiry(record, *this);
  return record;
}

QVariantMap ChatMessageRow::toSearchRecord() const {
  QVariantMap record = baseRecord(*this);
  record.insert(QStringLiteral("otherUserId"), nullable(otherUserId));
  addExpiry(record, *this);
  return record;
}
