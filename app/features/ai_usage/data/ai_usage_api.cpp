/*
 * Talks to the AI usage endpoints and turns their JSON into typed results. Limits and aggregates
 * each have one path, and the HTTP method selects reading, writing or deleting. Parsing is
 * lenient: a field that is missing or of the wrong type becomes a default and does not fail the
 * answer. The coroutines take their arguments by value, so these stay alive in the coroutine while
 * a request is pending.
 */
#include "features/ai_usage/data/ai_usage_api.h"

#include "core/runtime/clock.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/api/api_id_segment.h"
#include "core/shared/utils/ordered_json.h"
#include "features/ai_usage/data/ai_usage_text.h"
#include "features/ai_usage/domain/usage_buckets.h"

#include <QJsonArray>
#include <QTimeZone>
#include <QJsonValue>

#include <utility>

namespace {

const QString kLimitsPath = QStringLiteral("/AiUsage/limits");
const QString kAggregatePath = QStringLiteral("/AiUsage/aggregate");

// A count of an aggregate answer: a JSON number only.
qint64 aggregateCount(const QJsonValue& v) { return v.isDouble() ? UsageMath::saturatingInt(v.toDouble()) : 0; }

// A limit counts only as a JSON number of at least 1. So 5000 is kept, while 0, -5, null and the
// string "5000" all mean that no limit is set.
std::optional<qint64> limitOf(const QJsonObject& json, const char* key) {
  const QJsonValue v = json.value(QLatin1String(key));
  if (!v.isDouble()) return std::nullopt;
  const qint64 n = UsageMath::saturatingInt(v.toDouble());
  if (n < 1) return std::nullopt;
  return n;
}

// Reads an id or name that may arrive as a number or a boolean. Seventeen digits keep a double's
// full precision, so 42 gives "42" and 9007199254740992 is written without an exponent. Null,
// arrays and objects give an empty string.
QString jsonText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return QString();
}

}  // namespace

// Also reads the entries that AiLimitStore wrote, so the key names here and in its persist must
// stay the same.
AiTokenLimit AiTokenLimit::fromJson(const QJsonObject& json, const std::optional<QString>& fallbackTarget) {
  AiTokenLimit out;
  const QJsonValue target = json.value(QLatin1String("targetUserId"));
  // The fallback is for a missing or null target. One that is present but empty stays empty, which
  // is why getLimits checks for that itself.
  if (!target.isUndefined() && !target.isNull())
    out.targetUserId = jsonText(target);
  else
    out.targetUserId = fallbackTarget.value_or(QStringLiteral("self"));
  const QJsonValue name = json.value(QLatin1String("targetName"));
  if (!name.isUndefined() && !name.isNull()) out.targetName = jsonText(name);
  out.monthlyTokenLimit = limitOf(json, "monthlyTokenLimit");
  out.weeklyTokenLimit = limitOf(json, "weeklyTokenLimit");
  out.fiveHourTokenLimit = limitOf(json, "fiveHourTokenLimit");
  return out;
}

QCoro::Task<AiLimitsResult> AiUsageApi::getLimits() {
  const ApiResponse response = co_await ApiClient::request(kLimitsPath);
  const QJsonObject data = response.data.value_or(QJsonObject());
  AiLimitsResult result;
  const QJsonValue self = data.value(QLatin1String("self"));
  // An absent or malformed "self" is parsed as an empty object, which gives a limit for the target
  // "self" with no window set.
  result.selfLimit = AiTokenLimit::fromJson(self.isObject() ? self.toObject() : QJsonObject(), QStringLiteral("self"));
  const QJsonValue users = data.value(QLatin1String("users"));
  if (users.isArray()) {
    for (const QJsonValue& e : users.toArray()) {
      if (!e.isObject()) continue;
      const QJsonObject o = e.toObject();
      // Without this check a row lacking its id would become "self" in fromJson, and AiLimitStore
      // would then let it replace the user's own limit. Trimming is for the test alone; the id is
      // kept as sent.
      if (jsonText(o.value(QLatin1String("targetUserId"))).trimmed().isEmpty()) continue;
      result.userLimits.append(AiTokenLimit::fromJson(o));
    }
  }
  co_return result;
}

// All three windows go into every request, so a caller who changes one has to pass the current
// values of the other two as well.
QCoro::Task<bool> AiUsageApi::setLimit(QString targetUserId, std::optional<qint64> monthly,
                                       std::optional<qint64> weekly, std::optional<qint64> fiveHour) {
  OrderedJson body = OrderedJson::object();
  body["targetUserId"] = targetUserId.toStdString();
  body["monthlyTokenLimit"] = UsageJson::orNull(monthly);
  body["weeklyTokenLimit"] = UsageJson::orNull(weekly);
  body["fiveHourTokenLimit"] = UsageJson::orNull(fiveHour);
  ApiRequestOptions options;
  options.method = QStringLiteral("PUT");
  options.body = ApiBody(body);
  const ApiResponse response = co_await ApiClient::request(kLimitsPath, std::move(options));
  co_return response.success;
}

QCoro::Task<bool> AiUsageApi::clearLimit(QString targetUserId) {
  // Here the target is part of the path, not of a body as in setLimit, so the id is first made
  // into a path segment.
  const QString path = kLimitsPath + u'/' + ApiPath::idSegment(targetUserId);
  ApiRequestOptions options;
  options.method = QStringLiteral("DELETE");
  const ApiResponse response = co_await ApiClient::request(path, std::move(options));
  co_return response.success;
}

AiAggregateRow AiAggregateRow::fromJson(const QJsonObject& json) {
  AiAggregateRow row;
  // Missing and null fields leave the row's default in place; numbers and booleans are turned into
  // text by jsonText.
  const auto text = [&](const char* key, QString* out) {
    const QJsonValue v = json.value(QLatin1String(key));
    if (!v.isUndefined() && !v.isNull()) *out = v.isString() ? v.toString() : jsonText(v);
  };
  text("deviceId", &row.deviceId);
  text("deviceName", &row.deviceName);
  text("section", &row.section);
  text("model", &row.model);
  text("peerUserId", &row.peerUserId);
  text("peerName", &row.peerName);
  text("windowKind", &row.windowKind);
  text("bucketKey", &row.bucketKey);
  const QJsonValue start = json.value(QLatin1String("bucketStartUtc"));
  QDateTime at;
  if (start.isString()) at = QDateTime::fromString(start.toString(), Qt::ISODateWithMs);
  // A start that is missing, not a string or not an ISO date falls back to the present time, so
  // the row always has a valid date. One with an offset is converted: 02:00+02:00 becomes 00:00
  // UTC.
  row.bucketStartUtc = at.isValid() ? at.toUTC() : Clock::instance().nowUtc();
  row.sentTokens = aggregateCount(json.value(QLatin1String("sentTokens")));
  row.receivedTokens = aggregateCount(json.value(QLatin1String("receivedTokens")));
  return row;
}

// Puts the body together without sending it. The rows are already JSON and are copied in the order
// given.
OrderedJson AiUsageApi::aggregateBody(const QString& deviceId, const QString& deviceName,
                                     const QList<OrderedJson>& rows) {
  OrderedJson body = OrderedJson::object();
  body["deviceId"] = deviceId.toStdString();
  body["deviceName"] = deviceName.toStdString();
  OrderedJson list = OrderedJson::array();
  for (const OrderedJson& r : rows) list.push_back(r);
  body["rows"] = std::move(list);
  return body;
}

QCoro::Task<bool> AiUsageApi::syncAggregate(QString deviceId, QString deviceName, QList<OrderedJson> rows) {
  // With nothing to send, the sync counts as done and no request is made.
  if (rows.isEmpty()) co_return true;
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.body = ApiBody(aggregateBody(deviceId, deviceName, rows));
  const ApiResponse response = co_await ApiClient::request(kAggregatePath, std::move(options));
  co_return response.success;
}

// Section and window kind are always sent; the time range and the search text are added only when
// set. Missing totals or rows give zeros and an empty list.
QCoro::Task<AiAggregateResult> AiUsageApi::getAggregate(AiAggregateQuery query) {
  ApiRequestOptions options;
  options.query = {{QStringLiteral("section"), query.section}, {QStringLiteral("windowKind"), query.windowKind}};
  // Times go out in UTC with milliseconds, whatever zone the caller's value has.
  const auto iso = [](const QDateTime& t) { return t.toUTC().toString(Qt::ISODateWithMs); };
  if (query.from) options.query.append({QStringLiteral("from"), iso(*query.from)});
  if (query.to) options.query.append({QStringLiteral("to"), iso(*query.to)});
  if (!query.search.isEmpty()) options.query.append({QStringLiteral("search"), query.search});
  const ApiResponse response = co_await ApiClient::request(kAggregatePath, std::move(options));
  const QJsonObject data = response.data.value_or(QJsonObject());
  AiAggregateResult result;
  // HTTP has no status 0, so that value can mark an answer that did not come from the server just
  // now.
  result.fromOfflineCopy = response.status == 0;
  const QJsonValue totals = data.value(QLatin1String("totals"));
  const QJsonObject t = totals.isObject() ? totals.toObject() : QJsonObject();
  // The totals are taken from the answer and not added up from the rows, so the two need not
  // agree.
  result.sentTokens = aggregateCount(t.value(QLatin1String("sentTokens")));
  result.receivedTokens = aggregateCount(t.value(QLatin1String("receivedTokens")));
  const QJsonValue rows = data.value(QLatin1String("rows"));
  if (rows.isArray())
    for (const QJsonValue& e : rows.toArray())
      if (e.isObject()) result.rows.append(AiAggregateRow::fromJson(e.toObject()));
  co_return result;
}

// The device is named in the query and the path is the shared aggregate path, so the deviceId
// entry is all that limits this DELETE to one device.
QCoro::Task<bool> AiUsageApi::purgeAggregate(QString deviceId) {
  ApiRequestOptions options;
  options.method = QStringLiteral("DELETE");
  options.query = {{QStringLiteral("deviceId"), deviceId}};
  const ApiResponse response = co_await ApiClient::request(kAggregatePath, std::move(options));
  co_return response.success;
}
