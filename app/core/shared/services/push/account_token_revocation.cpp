/*
 * Posts a saved account's refresh token to the logout endpoint and finishes normally whether or
 * not the request succeeds.
 */
#include "core/shared/services/push/account_token_revocation.h"

#include "core/config/app_env.h"
#include "core/shared/services/api/plain_http.h"
#include "core/shared/utils/ordered_json.h"

QCoro::Task<> revokeAccountRefreshToken(QString refreshToken, QString provider, QString providerToken) {
  if (refreshToken.isEmpty()) co_return;
  OrderedJson body = OrderedJson::object();
  body["refreshToken"] = OrderedJsonIo::fromQString(refreshToken);
  if (!provider.isEmpty()) body["provider"] = OrderedJsonIo::fromQString(provider);
  if (!providerToken.isEmpty()) body["providerToken"] = OrderedJsonIo::fromQString(providerToken);
  // The catch takes every exception type, so a caller can go on removing the account without a
  // handler of its own.
  try {
    co_await PlainHttp::postJson(AppEnv::apiBaseUrl() + QStringLiteral("/token/logout"), OrderedJsonIo::toBytes(body));
  } catch (...) {
    // The account leaves this computer whether or not the server heard.
  }
}
