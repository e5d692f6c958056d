#include "core/services/cameras/ai_models_service.h"

#include "core/shared/services/api/api_client.h"

#include <QJsonArray>
#include <QJsonObject>

#include <stdexcept>

QCoro::Task<QList<AiModelDto>> AiModelsService::listByProductId(QString productId) {
  QList<AiModelDto> models;
  if (productId.isEmpty()) co_return models;
  ApiRequestOptions options;
  options.query = {{QStringLiteral("productId"), productId}};
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/ai-models/by-product"), options);
  if (!response.data) co_return models;
  const QJsonObject& data = *response.data;
  const QJsonValue value = data.contains(u"value") ? data.value(u"value") : QJsonValue(data);
  if (!value.isArray()) throw std::runtime_error("AI models answer is not a list");
  for (const QJsonValue& entry : value.toArray())
    if (entry.isObject()) models.append(AiModelDto::fromMap(entry.toObject()));
  co_return models;
}
