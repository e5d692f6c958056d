#include "features/ai_usage/data/ai_usage_api.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/api/api_id_segment.h"
#include "core/shared/utils/ordered_json.h"
#include "features/ai_usage/data/ai_usage_text.h"
#include "features/ai_usage/domain/usage_buckets.h"

#include <QJsonArray>
#include <QJsonValue>

#include <utility>

namespace {

const QString kLimitsPath = QStringLiteral("/AiUsage/limits");

std::optional<qint64> limitOf(const QJsonObject& json, const char* key) {
  const QJsonValue v = json.value(QLatin1String(key));
  if (!v.isDouble()) return std::nullopt;
  const qint64 n = UsageMath::saturatingInt(v.toDouble());
  if (n < 1) return std::nullopt;
  return n;
}

QString jsonText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return QString();
}

}  // namespace

AiTokenLimit AiTokenLimit::fromJson(const QJsonObject& json, const std::optional<QString>& fallbackTarget) {
  AiTokenLimit out;
  const QJsonValue target = json.value(QLatin1String("targetUserId"));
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
  result.selfLimit = AiTokenLimit::fromJson(self.isObject() ? self.toObject() : QJsonObject(), QStringLiteral("self"));
  const QJsonValue users = data.value(QLatin1String("users"));
  if (users.isArray()) {
    for (const QJsonValue& e : users.toArray()) {
      if (!e.isObject()) continue;
      const QJsonObject o = e.toObject();
      if (jsonText(o.value(QLatin1String("targetUserId"))).trimmed().isEmpty()) continue;
      result.userLimits.append(AiTokenLimit::fromJson(o));
    }
  }
  co_return result;
}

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
  const QString path = kLimitsPath + u'/' + ApiPath::idSegment(targetUserId);
  ApiRequestOptions options;
  options.method = QStringLiteral("DELETE");
  const ApiResponse response = co_await ApiClient::request(path, std::move(options));
  co_return response.success;
}
