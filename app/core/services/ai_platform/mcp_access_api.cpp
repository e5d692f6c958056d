#include "core/services/ai_platform/mcp_access_api.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/utils/json_read.h"

#include <QJsonArray>

EligibleDevice EligibleDevice::fromJson(const QJsonObject& json) {
  EligibleDevice d;
  d.deviceId = JsonRead::optString(json, u"deviceId").value_or(QString());
  const QJsonValue write = JsonRead::field(json, u"canWrite");
  d.canWrite = write.isBool() && write.toBool();
  d.source = JsonRead::optString(json, u"source").value_or(QStringLiteral("own"));
  d.ownerUserId = JsonRead::optString(json, u"ownerUserId");
  return d;
}

QCoro::Task<QList<EligibleDevice>> McpAccessApi::eligibleDevices() {
  ApiRequestOptions options;
  options.cacheOffline = false;
  const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/mcp-access/eligible-devices"), std::move(options));
  const QJsonObject data = answer.data.value_or(QJsonObject());
  QJsonValue list = data.value(QLatin1String("devices"));
  if (!list.isArray()) list = data.value(QLatin1String("value"));
  QList<EligibleDevice> out;
  for (const auto& v : list.toArray()) {
    if (!v.isObject()) continue;
    EligibleDevice d = EligibleDevice::fromJson(v.toObject());
    if (!d.deviceId.isEmpty()) out.append(d);
  }
  co_return out;
}
