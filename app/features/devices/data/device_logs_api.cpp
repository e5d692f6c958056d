#include "features/devices/data/device_logs_api.h"

#include "core/shared/utils/log_time.h"

#include <utility>

namespace DeviceLogsApi {

QCoro::Task<ApiResponse> range(QString path, QString idKey, QDateTime from, QDateTime to,
                               std::optional<QString> deviceId) {
  ApiRequestOptions options;
  options.query = {{QStringLiteral("from"), LogTimeText::utcIso({from})},
                   {QStringLiteral("to"), LogTimeText::utcIso({to})}};
  if (deviceId) options.query.append({idKey, *deviceId});
  options.cacheOffline = false;
  co_return co_await ApiClient::request(std::move(path), std::move(options));
}

QCoro::Task<ApiResponse> hubLogs(std::optional<QString> deviceId) {
  ApiRequestOptions options;
  if (deviceId) options.query.append({QStringLiteral("deviceId"), *deviceId});
  co_return co_await ApiClient::request(QStringLiteral("/Hub/logs"), std::move(options));
}

QCoro::Task<ApiResponse> hubLogsBetween(QDateTime from, QDateTime to) {
  ApiRequestOptions options;
  options.query = {{QStringLiteral("from"), LogTimeText::utcIso({from})},
                   {QStringLiteral("to"), LogTimeText::utcIso({to})}};
  options.cacheOffline = false;
  co_return co_await ApiClient::request(QStringLiteral("/Hub/logs"), std::move(options));
}

QCoro::Task<QList<QJsonObject>> temperatures(QString userId) {
  return ApiClient::getTemperaturesByUser(std::move(userId));
}

QCoro::Task<QList<QJsonObject>> voiceHubs(QString userId) { return ApiClient::getVoiceHubsByUser(std::move(userId)); }

QCoro::Task<QList<QJsonObject>> voiceHubLogs(QDateTime from, QDateTime to, std::optional<QString> voiceHubId) {
  return ApiClient::getVoiceHubLogs(std::move(from), std::move(to), std::move(voiceHubId));
}

}  // namespace DeviceLogsApi
