#include "core/shared/services/api/api_client.h"

#include "core/services/device_identity.h"
#include "core/services/diagnostics/auth_telemetry.h"
#include "core/shared/services/auth/apple_sign_in.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/auth/two_factor_required_exception.h"
#include "core/shared/utils/json_read.h"

#include <QJsonObject>

#include <exception>

QCoro::Task<> ApiClient::loginWithApple(QString authorizationCode, QString email, QString fullName,
                                        QString identityToken) {
  const QString deviceId = co_await DeviceIdentity::id();
  std::exception_ptr failure;
  std::optional<int> status;
  bool apiFailure = false;
  try {
    AppleTokenRequest req{authorizationCode, deviceId, DeviceIdentity::name(), email, fullName, identityToken};
    ApiRequestOptions options;
    options.method = QStringLiteral("POST");
    options.query = {{QStringLiteral("useCookies"), QStringLiteral("false")}};
    options.authenticated = false;
    options.body = ApiBody(AppleSignIn::buildTokenRequest(req));
    const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/Token/Apple"), std::move(options));
    const QJsonObject data = answer.data.value_or(QJsonObject());
    if (auto challenge = TwoFactorRequiredException::tryParse(data)) throw *challenge;
    AuthSessionSave save;
    save.token = JsonRead::string(data, u"token");
    save.refreshToken = JsonRead::string(data, u"refreshToken");
    save.userId = JsonRead::string(data, u"userId");
    save.role = JsonRead::optString(data, u"role");
    save.expireDateUtc = JsonRead::optString(data, u"expireDateUtc");
    save.refreshExpireDateUtc = JsonRead::optString(data, u"refreshExpireDateUtc");
    save.provider = QStringLiteral("apple");
    const bool saved = co_await AuthStorage::save(save);
    if (!saved) throw ApiException(std::nullopt, QStringLiteral("Could not store the session"));
    clearSessionExpiredNotice();
    const std::optional<QString> userId = save.userId.isEmpty() ? std::nullopt : std::optional<QString>(save.userId);
    AuthTelemetry::loginSuccess(QStringLiteral("apple"), save.userId, deviceId);
    AuthTelemetry::sessionCreated(deviceId, userId);
    co_return;
  } catch (const TwoFactorRequiredException&) {
    throw;
  } catch (const ApiException& e) {
    status = e.status();
    apiFailure = true;
    failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  AuthTelemetry::loginFailure(apiFailure ? QStringLiteral("api_error") : QStringLiteral("exception"),
                              QStringLiteral("apple"), status);
  std::rethrow_exception(failure);
}
