/*
 * Reads loosely typed JSON without throwing: keys are tried in order and a value of another type
 * is converted through its text form. textOf is the common base on which the text, flag, integer,
 * list and date readers rest, so a change there reaches them all.
 */
#include "features/notifications/data/inbox_read.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace InboxRead {

std::optional<QJsonValue> pick(const QJsonObject& object, Keys keys) {
  for (const char* key : keys) {
    const auto it = object.constFind(QLatin1String(key));
    if (it != object.constEnd()) return it.value();
  }
  return std::nullopt;
}

QString textOf(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::String:
      return value.toString();
    case QJsonValue::Bool:
      return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
      const double d = value.toDouble();
      // Below 9.0e15 a double holds whole numbers exactly, so the cast loses nothing: 3.0 becomes
      // "3". Fractions and larger values keep 17 significant digits.
      if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15) return QString::number(static_cast<qint64>(d));
      return QString::number(d, 'g', 17);
    }
    case QJsonValue::Array:
      return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
      return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
      return {};
  }
}

QString text(const QJsonObject& object, Keys keys) {
  for (const char* key : keys) {
    const QJsonValue v = object.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) continue;
    const QString t = textOf(v).trimmed();
    if (!t.isEmpty()) return t;
  }
  return {};
}

bool flag(const std::optional<QJsonValue>& value) {
  if (value && value->isBool()) return value->toBool();
  // The number 1 counts as true through its text form "1"; surrounding spaces are not trimmed, so
  // " true" is false.
  const QString t = value ? textOf(*value).toLower() : QString();
  return t == QLatin1String("true") || t == QLatin1String("1");
}

qint64 integer(const std::optional<QJsonValue>& value) {
  if (!value) return 0;
  if (value->isDouble()) {
    const double d = std::trunc(value->toDouble());
    if (!std::isfinite(d)) return 0;
    // Saturates before the cast, since converting a double outside the qint64 range is undefined
    // behaviour.
    if (d >= 9.2e18) return std::numeric_limits<qint64>::max();
    if (d <= -9.2e18) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
  }
  bool ok = false;
  const qint64 n = textOf(*value).trimmed().toLongLong(&ok, 10);
  return ok ? n : 0;
}

std::optional<QDateTime> date(const QJsonObject& object, Keys keys) {
  const QString t = text(object, keys);
  if (t.isEmpty()) return std::nullopt;
  const QDateTime parsed = QDateTime::fromString(t, Qt::ISODateWithMs);
  if (!parsed.isValid()) return std::nullopt;
  // A time with an offset is converted, so 10:00Z becomes 12:00 at UTC+2; one without an offset is
  // already taken as local.
  return parsed.toLocalTime();
}

std::optional<QStringList> texts(const std::optional<QJsonValue>& value) {
  if (!value || !value->isArray()) return std::nullopt;
  QStringList out;
  for (const QJsonValue& v : value->toArray()) {
    const QString t = textOf(v);
    if (!t.isEmpty()) out.append(t);
  }
  return out;
}

}  // namespace InboxRead
