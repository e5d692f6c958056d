/*
 * Fetches the dashboard's device lists and logs through ApiClient, keeping no state of its own.
 * The per-user lists pass on the client's task as it is, while the other reads await the answer
 * and take out its data.
 */
#include "features/dashboard/data/dashboard_api.h"

#include <utility>

namespace DashboardApi {

QCoro::Task<QList<QJsonObject>> extensions(QString userId) { return ApiClient::getExtensionsByUser(std::move(userId)); }

QCoro::Task<QList<QJsonObject>> temperatures(QString userId) {
  return ApiClient::getTemperaturesByUser(std::move(userId));
}

QCoro::Task<QList<QJsonObject>> voiceHubs(QString userId) { return ApiClient::getVoiceHubsByUser(std::move(userId)); }

QCoro::Task<QJsonObject> irDevices() {
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/IR/devices"));
  co_return response.data.value_or(QJsonObject());
}

QCoro::Task<std::optional<QJsonObject>> temperatureLog(ApiQuery query) {
  ApiRequestOptions options;
  options.query = std::move(query);
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/Temperature/logs"), std::move(options));
  // Stays optional so that the caller can tell an answer without data from an empty object.
  co_return response.data;
}

}  // namespace DashboardApi
