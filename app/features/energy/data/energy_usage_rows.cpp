/*
 * Builds the query for power readings, fetches the raw rows and reads one row into typed fields.
 * The parsers number() and time() answer with an empty optional where a value cannot be read, and
 * read() passes those gaps on, so the caller decides which incomplete rows to drop. Failures of
 * the request or of the answer's shape leave fetch() as exceptions instead.
 */
#include "features/energy/data/energy_usage_rows.h"

#include "core/shared/utils/json_read.h"
#include "core/shared/utils/utc_time.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace EnergyUsageRows {

ApiQuery windowQuery(const QString& userId, const QDateTime& from, const QDateTime& to) {
  return {{QStringLiteral("userId"), userId},
          {QStringLiteral("from"), UtcTime::format(from)},
          {QStringLiteral("to"), UtcTime::format(to)}};
}

QCoro::Task<QJsonArray> fetch(ApiQuery query) {
  ApiRequestOptions options;
  options.query = std::move(query);
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/EnergyUsage/get"), std::move(options));
  if (!response.data) co_return QJsonArray{};
  const QJsonValue rows = response.data->value(QLatin1String("value"));
  // An empty list under "value" means no readings; a missing or different "value" is an error, not
  // an empty result.
  if (!rows.isArray()) throw ApiException(response.status, QStringLiteral("Unexpected response shape"));
  co_return rows.toArray();
}

std::optional<double> number(const QJsonValue& value) {
  if (value.isDouble()) return value.toDouble();
  if (value.isNull() || value.isUndefined()) return std::nullopt;
  const std::optional<QString> text = JsonRead::optString(value);
  if (!text) return std::nullopt;
  bool ok = false;
  const double parsed = text->trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(parsed)) return std::nullopt;
  return parsed;
}

std::optional<QDateTime> time(const QJsonValue& value) {
  const std::optional<QString> raw = JsonRead::optString(value);
  if (!raw) return std::nullopt;
  QString text = raw->trimmed();
  if (text.isEmpty()) return std::nullopt;
  QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!parsed.isValid()) {
    // A space instead of "T", fractions finer than milliseconds (Qt keeps
    // milliseconds only) and the basic form without separators.
    static const QRegularExpression spaced(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}) (\\d)"));
    static const QRegularExpression fine(QStringLiteral("(\\.\\d{3})\\d+"));
    static const QRegularExpression basic(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})T(\\d{2})(\\d{2})(\\d{2})(.*)$"));
    text.replace(spaced, QStringLiteral("\\1T\\2"));
    // Digits past the third are cut, not rounded: ".1239" becomes ".123".
    text.replace(fine, QStringLiteral("\\1"));
    const auto m = basic.match(text);
    // The last group carries fraction and offset along: "T083015.5Z" becomes "T08:30:15.5Z".
    if (m.hasMatch())
      text = QStringLiteral("%1-%2-%3T%4:%5:%6%7")
                 .arg(m.captured(1), m.captured(2), m.captured(3), m.captured(4), m.captured(5), m.captured(6),
                      m.captured(7));
    parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
  }
  if (!parsed.isValid()) return std::nullopt;
  return parsed.toUTC();
}

EnergyUsageRow read(const QJsonObject& row) {
  EnergyUsageRow out;
  out.time = time(JsonRead::field(row, u"dateTime"));
  for (const char* key : {"power", "Power", "usage", "Usage"}) {
    const QJsonValue v = row.value(QLatin1String(key));
    if (v.isNull() || v.isUndefined()) continue;
    // The first key that is not null settles it: "power" null and "usage" 5 gives 5, but "power"
    // "n/a" and "usage" 5 gives no power.
    out.power = number(v);
    break;
  }
  out.deviceId = JsonRead::optString(JsonRead::field(row, u"deviceId")).value_or(QString());
  out.socketId = JsonRead::optString(JsonRead::field(row, u"socketId")).value_or(QString());
  return out;
}

}  // namespace EnergyUsageRows
