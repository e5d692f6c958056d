#include "features/settings/data/oauth_grants_api.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_id_segment.h"
#include "core/shared/utils/json_read.h"
#include "l10n/keys/settings.h"

#include <QJsonArray>

#include <utility>

namespace {

QStringList grantStrings(const QJsonValue& value) {
  QStringList out;
  if (!value.isArray()) return out;
  for (const QJsonValue& item : value.toArray()) {
    const QString text = JsonRead::optString(item).value_or(QString());
    if (!text.isEmpty()) out.append(text);
  }
  return out;
}

}  // namespace

ConnectedApp ConnectedApp::fromJson(const QJsonObject& json) {
  ConnectedApp app;
  app.id = JsonRead::optString(json, u"id").value_or(QString());
  std::optional<QString> name = JsonRead::optString(json, u"clientName");
  if (!name) name = JsonRead::optString(json.value(QLatin1String("id")));
  if (!name) name = JsonRead::optString(json.value(QLatin1String("Id")));
  app.clientName = name ? *name : AppLocalizations::of(nullptr).text(tx::settingsConnectedAppsUnnamed);
  app.scopes = grantStrings(JsonRead::field(json, u"scopes"));
  const QJsonValue devices = JsonRead::field(json, u"deviceIds");
  if (!devices.isUndefined() && !devices.isNull()) app.deviceIds = grantStrings(devices);
  app.lastUsedDate = JsonRead::optString(json, u"lastUsedDate").value_or(QString());
  return app;
}

QList<ConnectedApp> OauthGrantsApi::grantsOf(const std::optional<QJsonObject>& data) {
  QList<ConnectedApp> apps;
  if (!data) return apps;
  QJsonValue list = data->value(QLatin1String("grants"));
  if (!list.isArray()) list = data->value(QLatin1String("value"));
  for (const QJsonValue& item : list.toArray()) {
    if (!item.isObject()) continue;
    ConnectedApp app = ConnectedApp::fromJson(item.toObject());
    if (!app.id.isEmpty()) apps.append(std::move(app));
  }
  return apps;
}

QCoro::Task<QList<ConnectedApp>> OauthGrantsApi::listGrants() {
  ApiRequestOptions options;
  options.cacheOffline = false;
  const QString path = QStringLiteral("/oauth/grants");
  const ApiResponse answer = co_await ApiClient::request(path, std::move(options));
  co_return grantsOf(answer.data);
}

QCoro::Task<bool> OauthGrantsApi::revokeGrant(QString id) {
  const QString path = QStringLiteral("/oauth/grants/") + ApiPath::idSegment(id) + QStringLiteral("/revoke");
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  const ApiResponse answer = co_await ApiClient::request(path, std::move(options));
  co_return answer.success;
}
