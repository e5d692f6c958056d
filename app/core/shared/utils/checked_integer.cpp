#include "core/shared/utils/checked_integer.h"

#include <QMetaType>
#include <QVariant>

#include <cmath>

namespace CheckedInteger {

namespace {
constexpr double kTwoTo63 = 9223372036854775808.0;  // exactly representable; qint64 ends one below

// A JSON integer kept as one (2^63 - 1 has no double of its own).
std::optional<qint64> storedInteger(const QJsonValue& v) {
  const QVariant var = v.toVariant();
  if (var.metaType().id() == QMetaType::LongLong) return var.toLongLong();
  return std::nullopt;
}
}  // namespace

std::optional<qint64> truncated(double d) {
  const double whole = std::trunc(d);
  // Written so that NaN fails both comparisons.
  if (!(whole >= -kTwoTo63 && whole < kTwoTo63)) return std::nullopt;
  return static_cast<qint64>(whole);
}

std::optional<qint64> exact(double d) {
  if (std::trunc(d) != d) return std::nullopt;  // also NaN
  return truncated(d);
}

std::optional<qint64> truncated(const QJsonValue& v) {
  if (!v.isDouble()) return std::nullopt;
  if (const auto i = storedInteger(v)) return i;
  return truncated(v.toDouble());
}

std::optional<qint64> exact(const QJsonValue& v) {
  if (!v.isDouble()) return std::nullopt;
  if (const auto i = storedInteger(v)) return i;
  return exact(v.toDouble());
}

}  // namespace CheckedInteger
