#include "core/services/ai_platform/ai_provider_api.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/services/storage/preferences.h"
#include "core/shared/utils/json_read.h"

QCoro::Task<AiProviderConfig> AiProviderApi::getConfig() {
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/AiProvider/config"));
  AiProviderConfig config;
  if (!response.data) co_return config;
  const QJsonObject& data = *response.data;
  const QString provider = JsonRead::string(data, u"provider").trimmed();
  if (!provider.isEmpty()) config.provider = provider;
  config.managed = JsonRead::boolean(data, u"managed");
  config.hasApiKey = JsonRead::boolean(data, u"hasApiKey");
  config.hostDeviceId = JsonRead::string(data, u"hostDeviceId").trimmed();
  co_return config;
}

bool AiChatRouting::prefersLocal(const AiProviderConfig& config, const QString& thisHostId) {
  if (config.provider.compare(QLatin1String("local"), Qt::CaseInsensitive) != 0) return false;
  return config.hostDeviceId.isEmpty() || config.hostDeviceId == thisHostId;
}

QCoro::Task<bool> AiChatRouting::prefersLocal() {
  try {
    const AiProviderConfig config = co_await AiProviderApi::getConfig();
    const QString hostId = Preferences::instance().getString(QLatin1String(hostIdPreference)).value_or(QString());
    co_return prefersLocal(config, hostId);
  } catch (const std::exception&) {
    co_return false;
  }
}

QCoro::Task<std::optional<QString>> AiChatRouting::tryDirectMeshChat(QString) { co_return std::nullopt; }
