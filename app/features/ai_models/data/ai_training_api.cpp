/*
 * Wraps two backend calls as coroutines that wait on ApiClient and unwrap its answer. No exception
 * is caught here, and missing data becomes an empty object, so callers must look for the fields
 * they need.
 */
#include "features/ai_models/data/ai_training_api.h"

#include "core/shared/services/api/api_client.h"

#include <utility>

QCoro::Task<QJsonObject> AiTrainingApi::catalog() {
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/ai-models/catalog"));
  co_return response.data.value_or(QJsonObject());
}

QCoro::Task<QJsonObject> AiTrainingApi::startRun(QString userId, OrderedJson body) {
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.query = {{QStringLiteral("userId"), userId}};
  options.body = ApiBody(body);
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/ai-training/runs"), std::move(options));
  co_return response.data.value_or(QJsonObject());
}
