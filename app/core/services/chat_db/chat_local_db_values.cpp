/*
 * Converts values between loosely typed records and database columns: flags, times, JSON texts,
 * search patterns and metadata keys. isNull is the common test for a missing value, and the
 * optional conversions pass null on as null, so an unset column is not mistaken for 0. The logging
 * category defined here lets messages from info level upward through by default.
 */
#include "core/services/chat_db/chat_local_db_values.h"

#include "core/services/chat_db/chat_local_db.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaType>
#include <QUrl>


Q_LOGGING_CATEGORY(lcChatDb, "halvix.chatdb", QtInfoMsg)

namespace ChatDbValues {

bool isNull(const QVariant& value) { return !value.isValid() || value.isNull(); }

QString text(const QVariant& value) { return isNull(value) ? QString() : value.toString(); }

bool isTrue(const QVariant& value) { return value.typeId() == QMetaType::Bool && value.toBool(); }

int flag(const QVariant& value) { return isTrue(value) ? 1 : 0; }

bool isInteger(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
      return true;
    default:
      return false;
  }
}

QVariant optionalTimestamp(const QVariant& value) {
  if (isNull(value)) return {};
  return ChatLocalDb::parseTimestamp(value);
}

QVariant either(const QVariantMap& record, const QString& camel, const QString& pascal) {
  const QVariant first = record.value(camel);
  if (!isNull(first)) return first;
  return record.value(pascal);
}

QString toJson(const QVariantMap& record) {
  return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(record)).toJson(QJsonDocument::Compact));
}

QString toJson(const QVariantList& list) {
  return QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(list)).toJson(QJsonDocument::Compact));
}

namespace {
// Blank or broken text gives a null document, which is neither an object nor an array, so both
// decoders need just their one type check.
QJsonDocument parsed(const QVariant& stored) {
  const QString raw = text(stored);
  if (raw.trimmed().isEmpty()) return {};
  return QJsonDocument::fromJson(raw.toUtf8());
}
}  // namespace

QVariant decodeRecord(const QVariant& stored) {
  const QJsonDocument doc = parsed(stored);
  if (!doc.isObject()) return {};
  return doc.object().toVariantMap();
}

QVariantList decodeRecordList(const QVariant& stored) {
  const QJsonDocument doc = parsed(stored);
  QVariantList records;
  if (!doc.isArray()) return records;
  // Elements that are not objects are skipped, so [{"a":1}, 5] gives one record.
  for (const auto& element : doc.array()) {
    if (element.isObject()) records.append(element.toObject().toVariantMap());
  }
  return records;
}

QVariant optionalInteger(const QVariant& stored) {
  if (isNull(stored)) return {};
  return stored.toLongLong();
}

QVariant optionalIso(const QVariant& stored) {
  if (isNull(stored)) return {};
  return ChatLocalDb::formatTimestamp(stored.toLongLong());
}

QString likeContaining(const QString& query) {
  QString escaped = query;
  // The backslash must be doubled first, or those added for "%" and "_" would be doubled as well.
  // The query 50%_ becomes %50\%\_%.
  escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
  escaped.replace(QLatin1Char('%'), QLatin1String("\\%"));
  escaped.replace(QLatin1Char('_'), QLatin1String("\\_"));
  return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// Encoding turns a "/" inside an id into %2F, so "a/b" gives "dm-history/a%2Fb/" and the
// separators stay unambiguous. The closing slash keeps the prefix of "ann" from matching the keys
// of "anna".
QString historyKeyPrefix(const QString& userId) {
  return QStringLiteral("dm-history/") + QString::fromLatin1(QUrl::toPercentEncoding(userId)) + QLatin1Char('/');
}

QString historyKey(const QString& userId, const QString& otherUserId) {
  return historyKeyPrefix(userId) + QString::fromLatin1(QUrl::toPercentEncoding(otherUserId));
}

}  // namespace ChatDbValues
