/*
 * Converts loosely typed row values into texts, numbers and times without throwing on a wrong
 * type. The readers that can fail return an empty optional, so callers choose their own fallback,
 * often the epoch.
 */
#include "features/messages/data/dm_row_values.h"

#include "core/services/chat_db/chat_local_db_values.h"

#include <QMetaType>

#include <cmath>

namespace DmRow {

namespace {
// The range of QDateTime, in milliseconds from the epoch.
constexpr double maxDateTimeMs = 8.64e15;
}  // namespace

bool isPresent(const QVariant& value) { return value.isValid() && !value.isNull(); }

// The order of `keys` is the priority. A null under the first key falls through to the next, but
// an empty text stops the search.
QVariant firstPresent(const QVariantMap& row, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const auto it = row.constFind(QLatin1String(key));
    if (it != row.constEnd() && isPresent(*it)) return *it;
  }
  return {};
}

QString text(const QVariant& value) {
  if (!isPresent(value)) return {};
  if (value.typeId() == QMetaType::QString) return value.toString();
  if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
    // The 1e15 bound keeps the conversion to qint64 exact. Other values get 17 digits, enough to
    // read the same double back.
    const double d = value.toDouble();
    // A whole number reads as one ("7", not "7.0").
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15) return QString::number(qint64(d));
    return QString::number(d, 'g', 17);
  }
  if (value.typeId() == QMetaType::QDateTime) return value.toDateTime().toString(Qt::ISODateWithMs);
  return value.toString();
}

bool isInteger(const QVariant& value) { return ChatDbValues::isInteger(value); }

bool isNumber(const QVariant& value) {
  return isInteger(value) || value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

std::optional<qint64> wholeMs(const QVariant& value) {
  // Unsigned values are checked before any signed conversion, where one above the qint64 maximum
  // would turn negative and could pass the range test.
  if (value.typeId() == QMetaType::ULongLong) {
    const qulonglong v = value.toULongLong();
    if (v > qulonglong(maxDateTimeMs)) return std::nullopt;
    return qint64(v);
  }
  if (isInteger(value)) {
    const qint64 v = value.toLongLong();
    if (v > qint64(maxDateTimeMs) || v < -qint64(maxDateTimeMs)) return std::nullopt;
    return v;
  }
  if (isNumber(value)) {
    // Fractions are cut toward zero: 1500.9 gives 1500 and -1.5 gives -1.
    const double d = std::trunc(value.toDouble());
    // Written as a negation so that NaN, which fails every comparison, is rejected too.
    if (!(std::fabs(d) <= maxDateTimeMs)) return std::nullopt;
    return qint64(d);
  }
  return std::nullopt;
}

std::optional<QDateTime> parseIso(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!time.isValid()) return std::nullopt;
  return time;
}

std::optional<qint64> parseDecimal(const QString& text) {
  bool ok = false;
  // `ok` is also false when the number does not fit into qint64.
  const qint64 v = text.toLongLong(&ok);
  if (!ok) return std::nullopt;
  return v;
}

QDateTime epoch() { return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC); }

}  // namespace DmRow
