/*
 * Turns loosely typed JSON into flags and integers without throwing. The key readers return
 * undefined when nothing fits, which coerceBool takes as false and coerceInt as none.
 */
#include "core/shared/models/device_json.h"

#include <QString>

#include <cmath>
#include <limits>

bool coerceBool(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::Bool: return value.toBool();
    case QJsonValue::Double: return value.toDouble() != 0;
    case QJsonValue::String: {
      const QString s = value.toString().trimmed().toLower();
      return s == u"true" || s == u"1" || s == u"on" || s == u"yes";
    }
    default: return false;
  }
}

namespace DeviceJson {

QJsonValue firstPresent(const QJsonObject& obj, std::initializer_list<QStringView> keys) {
  for (const QStringView key : keys) {
    const auto it = obj.constFind(key);
    if (it != obj.constEnd() && !it->isNull()) return *it;
  }
  return QJsonValue(QJsonValue::Undefined);
}

QJsonValue firstKey(const QJsonObject& obj, std::initializer_list<QStringView> keys) {
  for (const QStringView key : keys) {
    const auto it = obj.constFind(key);
    if (it != obj.constEnd()) return *it;
  }
  return QJsonValue(QJsonValue::Undefined);
}

std::optional<int> coerceInt(const QJsonValue& value) {
  double d = 0;
  if (value.isDouble()) {
    // Truncation goes toward zero: 2.9 gives 2 and -2.9 gives -2. The text "2.9" is refused.
    d = std::trunc(value.toDouble());
  } else if (value.isString()) {
    bool ok = false;
    const qint64 parsed = value.toString().trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    d = static_cast<double>(parsed);
  } else {
    return std::nullopt;
  }
  // Checked before the cast, which is undefined outside int: "2147483648" gives none. Written as a
  // negation so that NaN is refused too.
  if (!(d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max())) return std::nullopt;
  return static_cast<int>(d);
}

bool aliveOr(const QJsonObject& record, bool otherwise) {
  // Null counts as missing here: {"isAlive": null, "IsAlive": 1} is alive, and two nulls give
  // `otherwise`.
  const QJsonValue alive = firstPresent(record, {u"isAlive", u"IsAlive"});
  return alive.isUndefined() ? otherwise : coerceBool(alive);
}

}  // namespace DeviceJson
