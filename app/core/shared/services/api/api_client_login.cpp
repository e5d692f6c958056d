#include "core/shared/services/api/api_client.h"

#include "core/config/app_config.h"
#include "core/services/device_identity.h"
#include "core/observability/app_errors.h"
#include "core/services/diagnostics/auth_telemetry.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/auth/session_not_stored_exception.h"
#include "core/shared/services/auth/two_factor_required_exception.h"
#include "core/shared/services/push/account_token_revocation.h"
#include "core/shared/services/storage/secure_store.h"
#include "core/shared/utils/json_read.h"

#include <QJsonObject>

#include <exception>

namespace {
std::optional<QString> loginPresentText(const QJsonObject& data, QStringView key) {
  const QString v = JsonRead::string(data, key);
  return v.isEmpty() ? std::nullopt : std::optional<QString>(v);
}

QCoro::Task<QJsonObject> loginExchange(QString userName, QString password, QString deviceId) {
  const auto stored = co_await AuthStorage::deviceSecretFor(userName);
  const QString secret = stored.value_or(QString());
  QJsonObject body{{"userName", userName},
                   {"password", password},
                   {"deviceId", deviceId},
                   {"deviceName", DeviceIdentity::name()},
                   {"product", activePaymentReturnScheme()}};
  if (!secret.isEmpty()) body.insert("deviceSecret", secret);
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.query = {{QStringLiteral("useCookies"), QStringLiteral("false")}};
  options.authenticated = false;
  // A refused sign-in is the user's typo, not a fault: the screen reports
  // what needs reporting.
  options.reportFailures = false;
  options.body = ApiBody(body);
  const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/token/create"), std::move(options));
  QJsonObject data = answer.data.value_or(QJsonObject());
  if (auto challenge = TwoFactorRequiredException::tryParse(data)) throw *challenge;
  // Neither tokens nor a challenge: nothing to sign in with.
  if (JsonRead::string(data, u"token").isEmpty()) throw ApiException(answer.status, QStringLiteral("Unexpected response shape"));
  co_return data;
}
// Stores what the sign-in brought. The keyring may be asking the user to
// create or unlock it: the writes wait for that, up to a minute.
QCoro::Task<bool> loginStore(QString userName, QString deviceSecret, AuthSessionSave save) {
  SecureStorePatience patience;
  try {
    if (!deviceSecret.isEmpty()) co_await AuthStorage::saveDeviceSecret(userName, deviceSecret);
    // The account that is live already (the app lock asking its password)
    // only renews its tokens, as a refresh does: its session, and with it
    // every connection and screen of it, goes on.
    const AuthSession live = co_await AuthStorage::readLive();
    const QString liveUser = live.userId.value_or(QString()).trimmed();
    const bool sameAccount = !liveUser.isEmpty() && liveUser == save.userId.trimmed();
    const bool saved = co_await AuthStorage::save(save, !sameAccount);
    co_return saved;
  } catch (const SecureStoreException&) {
    AppErrors::reportCaught(QStringLiteral("auth.login_store"));
  }
  co_return false;
}
}  // namespace

QCoro::Task<> ApiClient::login(QString userName, QString password) {
  const QString deviceId = co_await DeviceIdentity::id();
  std::exception_ptr failure;
  std::optional<int> status;
  bool apiFailure = false;
  try {
    const QJsonObject data = co_await loginExchange(userName, password, deviceId);
    AuthSessionSave save;
    save.token = JsonRead::string(data, u"token");
    save.refreshToken = JsonRead::string(data, u"refreshToken");
    save.userId = JsonRead::string(data, u"userId");
    save.role = loginPresentText(data, u"role");
    save.expireDateUtc = loginPresentText(data, u"expireDate");
    save.refreshExpireDateUtc = loginPresentText(data, u"refreshTokenExpireDate");
    const QString secret = JsonRead::string(data, u"deviceSecret");
    const bool saved = co_await loginStore(userName, secret, save);
    if (!saved) {
      // Tokens that cannot be kept must not stay valid on the server either.
      co_await revokeAccountRefreshToken(save.refreshToken);
      throw SessionNotStoredException();
    }
    clearSessionExpiredNotice();
    AuthTelemetry::loginSuccess(QStringLiteral("password"), save.userId, deviceId);
    AuthTelemetry::sessionCreated(deviceId, save.userId.isEmpty() ? std::nullopt : std::optional<QString>(save.userId));
    co_return;
  } catch (const TwoFactorRequiredException&) {
    throw;
  } catch (const SessionNotStoredException&) {
    failure = std::current_exception();
  } catch (const ApiException& e) {
    status = e.status();
    apiFailure = true;
    failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  AuthTelemetry::loginFailure(apiFailure ? QStringLiteral("api_error") : QStringLiteral("exception"),
                              QStringLiteral("password"), status);
  std::rethrow_exception(failure);
}
