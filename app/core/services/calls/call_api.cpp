#include "core/services/calls/call_api.h"

#include "core/shared/services/api/api_client.h"

#include <QJsonValue>

QJsonObject CallApi::iceConfigurationMap(const QJsonObject& data) {
  QJsonObject map = data;
  if (map.value(QLatin1String("value")).isObject())
    map = map.value(QLatin1String("value")).toObject();
  else if (map.value(QLatin1String("data")).isObject())
    map = map.value(QLatin1String("data")).toObject();
  map = CallJson::normalizeKeys(map);
  for (const char* key : {"iceServers", "credentialTtlSeconds", "credentialExpiresAt"}) {
    const QString exact = QString::fromLatin1(key);
    const QJsonValue lower = map.value(exact.toLower());
    if (!map.contains(exact) && !lower.isUndefined() && !lower.isNull()) map.insert(exact, lower);
  }
  return map;
}

QCoro::Task<WebRtcConfiguration> CallApi::loadIceConfiguration() {
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/Call/ice-config"));
  co_return WebRtcConfiguration::fromMap(iceConfigurationMap(response.data.value_or(QJsonObject())));
}
