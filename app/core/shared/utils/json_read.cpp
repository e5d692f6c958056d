/*
 * Reads loosely typed JSON without failing: a value of the wrong type ends as nullopt, a fallback
 * or an empty container. Most readers that take a key go through field, which accepts two
 * spellings, and then through the converter for a single value.
 */
#include "core/shared/utils/json_read.h"

#include "core/shared/utils/checked_integer.h"

#include <QJsonDocument>

#include <cmath>

namespace JsonRead {

QString pascal(QStringView key) {
  QString s = key.toString();
  if (!s.isEmpty()) s[0] = s[0].toUpper();
  return s;
}

QString camel(QStringView key) {
  QString s = key.toString();
  if (!s.isEmpty()) s[0] = s[0].toLower();
  return s;
}

// The key as given wins, then the one with its first letter raised: "deviceId", then "DeviceId". A
// null under the first spelling is returned as it is and hides the second.
QJsonValue field(const QJsonObject& obj, QStringView key) {
  auto it = obj.constFind(key);
  if (it != obj.constEnd()) return *it;
  it = obj.constFind(pascal(key));
  if (it != obj.constEnd()) return *it;
  return QJsonValue(QJsonValue::Undefined);
}

bool has(const QJsonObject& obj, QStringView key) {
  const auto v = field(obj, key);
  return !v.isUndefined() && !v.isNull();
}

std::optional<QString> optString(const QJsonValue& v) {
  switch (v.type()) {
    case QJsonValue::String:
      return v.toString();
    case QJsonValue::Bool:
      return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
      const double d = v.toDouble();
      // Below 2^53 each whole number has a double of its own, so the cast is exact and within
      // range.
      if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.007199254740992e15)
        return QString::number(static_cast<qint64>(d));
      // 17 significant digits identify a double exactly, at the price of longer text: 0.1 reads
      // "0.10000000000000001".
      return QString::number(d, 'g', 17);
    }
    default:
      return std::nullopt;
  }
}

std::optional<QString> firstPresent(const QJsonObject& obj, std::initializer_list<QStringView> keys) {
  for (QStringView key : keys) {
    // Keys are matched exactly here, without the second spelling. The first value that is not null
    // ends the search, and a list or map there gives an empty string.
    const QJsonValue v = obj.value(key);
    if (!v.isUndefined() && !v.isNull()) return optString(v).value_or(QString());
  }
  return std::nullopt;
}

QString firstNonEmpty(const QJsonObject& obj, std::initializer_list<QStringView> keys) {
  for (QStringView key : keys) {
    // Unlike firstPresent, an empty text or a list moves on to the next key.
    QString text = optString(field(obj, key)).value_or(QString());
    if (!text.isEmpty()) return text;
  }
  return {};
}

std::optional<QString> optString(const QJsonObject& obj, QStringView key) { return optString(field(obj, key)); }

QString string(const QJsonObject& obj, QStringView key, const QString& fallback) {
  return optString(obj, key).value_or(fallback);
}

std::optional<double> optNumber(const QJsonValue& v) {
  if (v.isDouble()) return v.toDouble();
  if (v.isString()) {
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (ok && std::isfinite(d)) return d;
  }
  return std::nullopt;
}

std::optional<qint64> optInteger(const QJsonValue& v) {
  if (v.isString()) {
    bool ok = false;
    // Parsed as an integer first, since a double would lose digits past 2^53, as in
    // "9007199254740993". Text like "12.7" fails here and reaches optNumber below, giving 12.
    const qint64 i = v.toString().trimmed().toLongLong(&ok);
    if (ok) return i;
  }
  if (v.isDouble()) return CheckedInteger::truncated(v);
  const auto d = optNumber(v);
  return d ? CheckedInteger::truncated(*d) : std::nullopt;
}

qint64 integer(const QJsonObject& obj, QStringView key, qint64 fallback) {
  return optInteger(field(obj, key)).value_or(fallback);
}

double number(const QJsonObject& obj, QStringView key, double fallback) {
  return optNumber(field(obj, key)).value_or(fallback);
}

std::optional<bool> optBoolean(const QJsonValue& v) {
  if (v.isBool()) return v.toBool();
  if (v.isDouble()) return v.toDouble() != 0;
  if (v.isString()) {
    const QString s = v.toString().trimmed().toLower();
    if (s == u"true" || s == u"1") return true;
    if (s == u"false" || s == u"0") return false;
  }
  // Other text, such as "yes", is no boolean, so boolean() returns its fallback for it.
  return std::nullopt;
}

bool boolean(const QJsonObject& obj, QStringView key, bool fallback) {
  return optBoolean(field(obj, key)).value_or(fallback);
}

QJsonObject object(const QJsonValue& v) { return v.isObject() ? v.toObject() : QJsonObject{}; }

QJsonObject object(const QJsonObject& obj, QStringView key) { return object(field(obj, key)); }

QJsonArray list(const QJsonValue& v) {
  if (v.isArray()) return v.toArray();
  if (v.isObject()) {
    const QJsonObject o = v.toObject();
    // The first wrapper key that holds an array wins; one holding anything else is passed over.
    for (const auto* wrapper : {"value", "data", "items"}) {
      const QJsonValue inner = field(o, QString::fromLatin1(wrapper));
      if (inner.isArray()) return inner.toArray();
    }
  }
  return {};
}

QJsonArray list(const QJsonObject& obj, QStringView key) { return list(field(obj, key)); }

QJsonObject parseObject(const QByteArray& bytes) {
  QJsonParseError err;
  const auto doc = QJsonDocument::fromJson(bytes, &err);
  // Malformed input leaves a null document, so it gives the same empty object as a top-level array
  // does.
  return doc.isObject() ? doc.object() : QJsonObject{};
}

}  // namespace JsonRead
