/*
 * Tells the backend at sign-out which device and push token to forget, then drops what is kept
 * locally. Both sign-out paths run in the same order: gather the device id and token, build the
 * payload, post it, then clear the stored token and the user's offline copies. The post swallows
 * its errors, so the local steps follow even when the server cannot be reached.
 */
#include "core/shared/services/push/push_token_service.h"

#include "core/services/device_identity.h"
#include "core/services/notifications/push_permission_outcome.h"

#include "core/config/app_env.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/plain_http.h"
#include "core/shared/services/storage/preferences.h"
#include "platform/platform_name.h"

#include <QtDebug>


QCoro::Task<> PushTokenService::registerPushToken(QString) {
  // Logged only when the outcome is about to change; once it is set below, further calls stay
  // silent.
  if (pushPermissionOutcome().value() != PushPermissionOutcome::unsupported)
    qDebug().noquote() << QStringLiteral("Push notifications are not supported on this platform.");
  pushPermissionOutcome().setValue(PushPermissionOutcome::unsupported);
  co_return;
}

QString PushTokenService::deviceId() { return DeviceIdentity::currentId(); }

std::optional<QString> PushTokenService::readPushToken() {
  return Preferences::instance().getString(QLatin1String(pushTokenKey));
}

void PushTokenService::clearPushToken() { Preferences::instance().remove(QLatin1String(pushTokenKey)); }

OrderedJson PushTokenService::buildLogoutPayload(const QString& deviceId, const std::optional<QString>& pushToken,
                                                 const std::optional<QString>& userId,
                                                 const LogoutCredentials& credentials) {
  OrderedJson payload = OrderedJson::object();
  // Without a user the key is still sent, as JSON null, unlike the optional keys below, which are
  // left out.
  payload["userId"] = userId ? OrderedJsonIo::fromQString(*userId) : OrderedJson(nullptr);
  payload["platform"] = PlatformName::word;
  if (pushToken && !pushToken->isEmpty()) payload["pushToken"] = OrderedJsonIo::fromQString(*pushToken);
  if (!deviceId.isEmpty()) payload["deviceId"] = OrderedJsonIo::fromQString(deviceId);
  if (!credentials.refreshToken.isEmpty()) payload["refreshToken"] = OrderedJsonIo::fromQString(credentials.refreshToken);
  if (!credentials.provider.isEmpty()) payload["provider"] = OrderedJsonIo::fromQString(credentials.provider);
  if (!credentials.providerToken.isEmpty())
    payload["providerToken"] = OrderedJsonIo::fromQString(credentials.providerToken);
  return payload;
}

QCoro::Task<> PushTokenService::postLogout(OrderedJson payload) {
  try {
    co_await PlainHttp::postJson(AppEnv::apiBaseUrl() + QStringLiteral("/token/logout"), OrderedJsonIo::toBytes(payload));
  } catch (...) {
    // The answer does not matter: the local sign-out goes on regardless.
  }
}

QCoro::Task<> PushTokenService::unregisterPushToken(std::optional<QString> userId,
                                                    LogoutCredentials credentials) {
  // Read before the post, because the payload needs the token that is cleared further down.
  const auto pushToken = readPushToken();
  const QString device = deviceId();
  const OrderedJson payload = buildLogoutPayload(device, pushToken, userId, credentials);
  co_await postLogout(payload);
  clearPushToken();
  // Offline copies are dropped by user id, so a sign-out without one leaves them alone.
  if (userId) ApiClient::clearOfflineCopies(*userId);
}

QCoro::Task<> PushTokenService::deregisterPushTokensForForcedLogout(QString userId) {
  if (userId.isEmpty()) co_return;
  const QString device = deviceId();
  const auto pushToken = readPushToken();
  // No credentials are passed here, so this payload carries no refreshToken, provider or
  // providerToken; the server gets only the user, platform, device and push token.
  const OrderedJson payload = buildLogoutPayload(device, pushToken, userId);
  co_await postLogout(payload);
  clearPushToken();
  ApiClient::clearOfflineCopies(userId);
}
