/*
 * Reads ISO-8601 text into UTC time points and writes them back; the overloads for optional and
 * JSON values end in the one for plain text.
 */
#include "core/shared/utils/utc_time.h"

#include <QTimeZone>

namespace UtcTime {

std::optional<QDateTime> parse(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  QDateTime at = QDateTime::fromString(t, Qt::ISODateWithMs);
  if (!at.isValid()) at = QDateTime::fromString(t, Qt::ISODate);
  if (!at.isValid()) return std::nullopt;
  // Qt reads a text without an offset as local time.
  if (at.timeSpec() == Qt::LocalTime) at.setTimeZone(QTimeZone::utc());
  // A text with an offset is converted here: 10:00+02:00 becomes 08:00 UTC.
  return at.toUTC();
}

std::optional<QDateTime> parse(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  return parse(*text);
}

std::optional<QDateTime> parse(const QJsonValue& value) {
  if (!value.isString()) return std::nullopt;
  return parse(value.toString());
}

QString format(const QDateTime& time) { return time.toUTC().toString(Qt::ISODateWithMs); }

}  // namespace UtcTime
