#include "core/services/ai_platform/ai_provider_api.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/utils/json_read.h"

AiProviderConfig AiProviderConfig::fromJson(const QJsonObject& data) {
  AiProviderConfig config;
  const QString provider = JsonRead::string(data, u"provider").trimmed();
  if (!provider.isEmpty()) config.provider = provider;
  config.managed = JsonRead::boolean(data, u"managed");
  config.hasApiKey = JsonRead::boolean(data, u"hasApiKey");
  config.hostDeviceId = JsonRead::string(data, u"hostDeviceId").trimmed();
  return config;
}

QCoro::Task<AiProviderConfig> AiProviderApi::getConfig() {
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/AiProvider/config"));
  co_return AiProviderConfig::fromJson(response.data.value_or(QJsonObject()));
}
