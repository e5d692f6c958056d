/*
 * Reads backend JSON leniently: a missing or unusable value becomes none, a fallback, false or 0
 * instead of an error. The readers that take a key list go through first(), so the order of the
 * keys decides which spelling wins.
 */
#include "core/services/ai_platform/ai_json_read.h"

#include "core/shared/utils/json_read.h"


namespace AiJsonRead {

QJsonValue first(const QJsonObject& obj, std::initializer_list<QStringView> keys) {
  for (QStringView key : keys) {
    const QJsonValue v = obj.value(key);
    // A null counts as absent, so the next key still gets its chance.
    if (!v.isUndefined() && !v.isNull()) return v;
  }
  return QJsonValue(QJsonValue::Undefined);
}

std::optional<QString> optText(const QJsonObject& obj, std::initializer_list<QStringView> keys) {
  return JsonRead::optString(first(obj, keys));
}

QString text(const QJsonObject& obj, std::initializer_list<QStringView> keys, const QString& fallback) {
  return optText(obj, keys).value_or(fallback);
}

bool isTrue(const QJsonValue& value) { return value.isBool() && value.toBool(); }

bool isTrue(const QJsonObject& obj, std::initializer_list<QStringView> keys) { return isTrue(first(obj, keys)); }

qint64 wholeNumber(const QJsonValue& value) {
  const std::optional<QString> digits = JsonRead::optString(value);
  // From here an optional sign and plain digits are required: "-12" gives -12, while "12.5",
  // "1e3", " 7" and a lone "-" give 0.
  if (!digits || digits->isEmpty() || value.isBool()) return 0;
  const QStringView s(*digits);
  const qsizetype start = (s.front() == u'-' || s.front() == u'+') ? 1 : 0;
  if (start == s.size()) return 0;
  for (qsizetype i = start; i < s.size(); ++i)
    if (s[i] < u'0' || s[i] > u'9') return 0;
  bool ok = false;
  const qint64 n = s.toLongLong(&ok);
  // A number too large for 64 bits gives 0, not the nearest limit.
  return ok ? n : 0;
}

qint64 wholeNumber(const QJsonObject& obj, QStringView key, QStringView otherKey) {
  QJsonValue v = obj.value(key);
  if (v.isUndefined() || v.isNull()) v = obj.value(otherKey);
  return wholeNumber(v);
}

std::optional<QDateTime> time(const QJsonValue& value) {
  const QString text = JsonRead::optString(value).value_or(QString()).trimmed();
  if (text.isEmpty()) return std::nullopt;
  // Qt reads a time without a designator as local time, as wanted here.
  QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!parsed.isValid()) {
    const QDate day = QDate::fromString(text, Qt::ISODate);
    if (!day.isValid()) return std::nullopt;
    // A date without a time means the start of that day in local time, before the change to UTC.
    parsed = day.startOfDay();
  }
  return parsed.toUTC();
}

}  // namespace AiJsonRead
