#include "core/shared/services/signalr/api_hub_options.h"

#include "core/config/app_env.h"
#include "core/observability/app_errors.h"
#include "core/shared/services/api/api_client.h"

#include <QJsonDocument>
#include <QUrl>

QString secureHubBaseUrl() {
  const QString base = AppEnv::apiBaseUrl();
  if (!base.toLower().startsWith(QLatin1String("https://")))
    throw InsecureHubUrlError(QStringLiteral("Insecure SignalR URL: ") + base +
                              QStringLiteral(". HTTPS is required for messaging."));
  return base;
}

HubConnectionOptions apiHubOptions(const QString& baseUrl, const QString& hubPath, const AuthSession& session) {
  HubConnectionOptions options;
  QUrl url(baseUrl);
  url.setPath(url.path() + hubPath);
  const QString userId = session.userId.value_or(QString());
  url.setQuery(QStringLiteral("userId=") + QString::fromLatin1(QUrl::toPercentEncoding(userId)), QUrl::StrictMode);
  options.url = url;
  if (!session.token.value_or(QString()).isEmpty())
    options.accessTokenProvider = []() -> QCoro::Task<QString> {
      const QString token = co_await ApiClient::freshAccessToken();
      co_return token;
    };
  return options;
}

QCoro::Task<bool> startHubWithRefresh(HubConnection* hub, std::function<bool()> wanted) {
  for (int round = 0; round < 2; ++round) {
    if (!wanted()) co_return false;
    if (round == 1) {
      bool refreshed = false;
      try {
        refreshed = co_await ApiClient::tryRefreshToken() == RefreshOutcome::refreshed;
      } catch (...) {
        AppErrors::reportCaught(QStringLiteral("realtime.token_refresh"));
      }
      if (!refreshed || !wanted()) co_return false;
    }
    try {
      co_await hub->start();
      co_return true;
    } catch (...) {
      // One more start after a token refresh, then it counts as failed.
    }
  }
  co_return false;
}

QCoro::Task<> stopHubQuietly(std::unique_ptr<HubConnection> hub) {
  if (!hub) co_return;
  try {
    co_await hub->stop();
  } catch (...) {
    // The hub is deleted below whatever its stop did, so nothing of it stays open.
  }
  // The stop may finish inside a signal of the hub's own socket.
  hub.release()->deleteLater();
}

std::optional<QJsonObject> hubPayloadObject(const QJsonArray& arguments) {
  if (arguments.isEmpty()) return std::nullopt;
  QJsonValue first = arguments.first();
  if (first.isString()) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(first.toString().toUtf8(), &error);
    if (error.error == QJsonParseError::NoError && doc.isObject()) first = doc.object();
  }
  if (!first.isObject()) return std::nullopt;
  return first.toObject();
}
