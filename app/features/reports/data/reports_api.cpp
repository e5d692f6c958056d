/*
 * Passes the reports' reads on to ApiClient, with offline caching switched off for the log
 * requests and no exception caught.
 */
#include "features/reports/data/reports_api.h"

#include <utility>

QCoro::Task<ApiResponse> ReportsApi::get(QString path, ApiQuery query) {
  ApiRequestOptions options;
  options.query = std::move(query);
  options.cacheOffline = false;
  co_return co_await ApiClient::request(std::move(path), std::move(options));
}

QCoro::Task<QList<QJsonObject>> ReportsApi::extensions(QString userId) {
  return ApiClient::getExtensionsByUser(std::move(userId));
}
