#include "core/shared/utils/util.h"

#include <QTimeZone>
#include <QUuid>

namespace Util {

std::optional<QDateTime> readIsoUtc(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  QDateTime at = QDateTime::fromString(t, Qt::ISODateWithMs);
  if (!at.isValid()) at = QDateTime::fromString(t, Qt::ISODate);
  if (!at.isValid()) return std::nullopt;
  // Qt reads a text without an offset as local time; ours are UTC.
  if (at.timeSpec() == Qt::LocalTime) at.setTimeZone(QTimeZone::utc());
  return at.toUTC();
}

std::optional<QDateTime> readIsoUtc(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  return readIsoUtc(*text);
}

std::optional<QString> nonEmpty(const std::optional<QString>& value) {
  if (!value || value->isEmpty()) return std::nullopt;
  return value;
}

std::optional<QString> nonEmpty(const QString& value) {
  if (value.isEmpty()) return std::nullopt;
  return value;
}

bool isPresent(const std::optional<QString>& value) { return value && !value->isEmpty(); }

QString orEmpty(const std::optional<QString>& value) { return value.value_or(QString()); }

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

}  // namespace Util
