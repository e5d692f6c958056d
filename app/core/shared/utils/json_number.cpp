#include "core/shared/utils/json_number.h"

#include "core/shared/utils/checked_integer.h"

#include <limits>

namespace JsonNumber {

QString text(double d, int precision) {
  if (const std::optional<qint64> whole = CheckedInteger::exact(d)) return QString::number(*whole);
  return QString::number(d, 'g', precision);
}

QString text(const QJsonValue& v, int precision) {
  if (!v.isDouble()) return {};
  if (const std::optional<qint64> whole = CheckedInteger::exact(v)) return QString::number(*whole);
  return QString::number(v.toDouble(), 'g', precision);
}

namespace {
std::optional<int> asInt(std::optional<qint64> n) {
  if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(*n);
}
}  // namespace

std::optional<int> wholeInt(const QJsonValue& v) { return asInt(CheckedInteger::exact(v)); }

std::optional<int> truncatedInt(const QJsonValue& v) { return asInt(CheckedInteger::truncated(v)); }

}  // namespace JsonNumber
