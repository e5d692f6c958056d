/*
 * Converts the ledger's values to and from text: instants as UTC with milliseconds, and JSON
 * fields as strings or counts. Reading is lenient, so a value of the wrong kind gives a fallback
 * where one exists, while an unreadable instant gives no value and leaves the decision to the
 * caller.
 */
#include "features/ai_usage/data/ai_usage_text.h"

#include "features/ai_usage/domain/usage_buckets.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>

namespace {

constexpr qint64 kMsPerDay = 86400000;

// Doesn't check the length: the caller must make sure that at + n lies within the text.
bool isoDigits(const std::string& s, size_t at, size_t n, int& out) {
  out = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

namespace UsageText {

std::string formatInstantMs(qint64 ms) {
  using namespace std::chrono;
  qint64 days = ms / kMsPerDay;
  qint64 rest = ms % kMsPerDay;
  // Division rounds toward zero, so times before 1970 need a step back. For -1 ms, days 0 and rest
  // -1 become day -1 and rest 86399999, which prints as 1969-12-31T23:59:59.999Z.
  if (rest < 0) {
    rest += kMsPerDay;
    --days;
  }
  const year_month_day ymd{sys_days{std::chrono::days{days}}};
  char buf[40];
  const int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(ymd.year()),
                              static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                              static_cast<int>(rest / 3600000), static_cast<int>(rest / 60000 % 60),
                              static_cast<int>(rest / 1000 % 60), static_cast<int>(rest % 1000));
  return std::string(buf, static_cast<size_t>(n));
}

// The exact 24-character form that formatInstantMs writes for four-digit years is read by hand;
// anything else, including an impossible date such as February 30, goes to Qt's ISO parser.
std::optional<qint64> parseInstantMs(const std::string& s) {
  using namespace std::chrono;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0, f = 0;
  if (s.size() == 24 && s[4] == '-' && s[7] == '-' && s[10] == 'T' && s[13] == ':' && s[16] == ':' && s[19] == '.' &&
      s[23] == 'Z' && isoDigits(s, 0, 4, y) && isoDigits(s, 5, 2, mo) && isoDigits(s, 8, 2, d) && isoDigits(s, 11, 2, h) &&
      isoDigits(s, 14, 2, mi) && isoDigits(s, 17, 2, se) && isoDigits(s, 20, 3, f) && h < 24 && mi < 60 && se < 60) {
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    if (ymd.ok())
      return static_cast<qint64>(sys_days{ymd}.time_since_epoch().count()) * kMsPerDay + h * 3600000LL + mi * 60000LL +
             se * 1000LL + f;
  }
  const QDateTime t = QDateTime::fromString(QString::fromStdString(s), Qt::ISODateWithMs);
  if (!t.isValid()) return std::nullopt;
  return t.toMSecsSinceEpoch();
}

}  // namespace UsageText

namespace UsageJson {

QString textOf(const OrderedJson& v) {
  if (v.is_string()) return QString::fromStdString(v.get_ref<const std::string&>());
  return OrderedJsonIo::toQString(v);
}

qint64 countOf(const OrderedJson& v) {
  if (!v.is_number()) return 0;
  // Tested before the signed case, because the JSON library counts unsigned numbers as integers
  // too; values above INT64_MAX stop there.
  if (v.is_number_unsigned()) return static_cast<qint64>(std::min<std::uint64_t>(v.get<std::uint64_t>(), INT64_MAX));
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return UsageMath::saturatingInt(v.get<double>());
}

OrderedJson orNull(const std::optional<qint64>& v) { return v ? OrderedJson(*v) : OrderedJson(nullptr); }

void appendString(QByteArray& out, const QString& text) {
  static const char hex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text.toUtf8()) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20) {
          out += "\\u00";
          out += hex[u >> 4];
          out += hex[u & 15];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

}  // namespace UsageJson
