#pragma once

// How the device-kind readers see one value of a record or a live reading.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace ReadingValue {

// The value of the first key that holds something other than null.
inline std::optional<QJsonValue> first(const QJsonObject& reading, const QStringList& keys) {
  for (const QString& key : keys) {
    const QJsonValue v = reading.value(key);
    if (!v.isUndefined() && !v.isNull()) return v;
  }
  return std::nullopt;
}

// The boolean true, or a text that reads "true" in any case; 1 is not true.
inline bool isTrue(const std::optional<QJsonValue>& v) {
  if (!v) return false;
  if (v->isBool()) return v->toBool();
  return v->isString() && v->toString().compare(u"true", Qt::CaseInsensitive) == 0;
}

}  // namespace ReadingValue
