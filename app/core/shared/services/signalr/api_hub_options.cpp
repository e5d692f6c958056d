#include "core/shared/services/signalr/api_hub_options.h"

#include "core/shared/services/api/api_client.h"

#include <QUrl>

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
