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
  // Every JSON number from -2^63 down to 1024 below it (-9223372036854775809
  // among them) is parsed onto the integer -2^63: its digits would name a
  // number that may not be the one written, so it reads in its %g form, as
  // 2^63 and the other numbers past the range do.
  if (const std::optional<qint64> whole = CheckedInteger::exact(v); whole && *whole != std::numeric_limits<qint64>::min())
    return QString::number(*whole);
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
