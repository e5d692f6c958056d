/*
 * Reads and writes a row's kind and attachment through two shared keys. Both row forms pass
 * through the same map check before ChatAttachment::fromMap sees the record, so a value that is no
 * map ends as no attachment.
 */
#include "features/messages/data/message_row.h"

#include "features/messages/data/dm_row_values.h"

#include <QMetaType>
#include <QVariant>

#include <utility>

namespace MessageRow {

namespace {

const QString& typeKey() {
  static const QString key = QStringLiteral("type");
  return key;
}

const QString& attachmentKey() {
  static const QString key = QStringLiteral("attachment");
  return key;
}

// The type is tested first because toMap() gives an empty map for a missing or unconvertible value
// too, which would then pass for an empty record.
std::optional<QVariantMap> recordOf(const QVariant& value) {
  if (value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantHash) return value.toMap();
  return std::nullopt;
}

}  // namespace

MessageKind kind(const QVariantMap& row) { return messageKindFromName(DmRow::text(row.value(typeKey()))); }

QString kindName(const QVariantMap& row) {
  const QString name = DmRow::text(row.value(typeKey())).trimmed().toLower();
  // Unlike kind(), this keeps an unknown name: " Poll " gives "poll" here and `other` there.
  return name.isEmpty() ? messageKindName(MessageKind::text) : name;
}

void setKind(QVariantMap& row, MessageKind kind) { row.insert(typeKey(), messageKindName(kind)); }

std::optional<QVariantMap> attachmentRecord(const QVariantMap& row) { return recordOf(row.value(attachmentKey())); }

std::optional<QVariantMap> attachmentRecord(const ThreadRow& row) { return recordOf(row.value(attachmentKey())); }

std::optional<ChatAttachment> attachment(const QVariantMap& row) {
  const auto record = attachmentRecord(row);
  return record ? ChatAttachment::fromMap(*record) : std::nullopt;
}

std::optional<ChatAttachment> attachment(const ThreadRow& row) {
  const auto record = attachmentRecord(row);
  return record ? ChatAttachment::fromMap(*record) : std::nullopt;
}

void setAttachment(QVariantMap& row, QVariantMap record) { row.insert(attachmentKey(), std::move(record)); }

}  // namespace MessageRow
