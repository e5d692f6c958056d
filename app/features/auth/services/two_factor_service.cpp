/*
 * Each public call names an HTTP method and a path and hands them to one of two helpers, which
 * share a single request function. twoFactorSucceeded reduces the answer to its success flag,
 * twoFactorData returns its data. Nothing is caught or kept between calls.
 */
#include "features/auth/services/two_factor_service.h"

#include "core/shared/services/api/api_client.h"

namespace {
// Parameters are taken by value because the public methods return the task without awaiting it; a
// reference to one of their locals would dangle while the request is running.
QCoro::Task<ApiResponse> twoFactorCall(QString method, QString path, std::optional<QString> code = std::nullopt) {
  ApiRequestOptions options;
  options.method = std::move(method);
  options.cacheOffline = false;
  // Only calls that pass a code get a body; the others are sent without one.
  if (code) options.body = ApiBody(QJsonObject{{"code", *code}});
  co_return co_await ApiClient::request(std::move(path), std::move(options));
}

QCoro::Task<bool> twoFactorSucceeded(QString method, QString path, std::optional<QString> code = std::nullopt) {
  const ApiResponse answer = co_await twoFactorCall(std::move(method), std::move(path), std::move(code));
  co_return answer.success;
}

// None means the server refused; a success without data gives an empty object, so callers can tell
// the two apart.
QCoro::Task<std::optional<QJsonObject>> twoFactorData(QString method, QString path) {
  const ApiResponse answer = co_await twoFactorCall(std::move(method), std::move(path));
  if (!answer.success) co_return std::nullopt;
  co_return answer.data.value_or(QJsonObject());
}
}  // namespace

QCoro::Task<std::optional<QJsonObject>> TwoFactorService::status() {
  return twoFactorData(QStringLiteral("GET"), QStringLiteral("/twofactor/status"));
}
QCoro::Task<bool> TwoFactorService::emailSend() {
  return twoFactorSucceeded(QStringLiteral("POST"), QStringLiteral("/twofactor/email/send"));
}
QCoro::Task<bool> TwoFactorService::emailEnable(QString code) {
  return twoFactorSucceeded(QStringLiteral("POST"), QStringLiteral("/twofactor/email/enable"), std::move(code));
}
QCoro::Task<bool> TwoFactorService::emailDisable() {
  return twoFactorSucceeded(QStringLiteral("POST"), QStringLiteral("/twofactor/email/disable"));
}
QCoro::Task<bool> TwoFactorService::smsSend() {
  return twoFactorSucceeded(QStringLiteral("POST"), QStringLiteral("/twofactor/sms/send"));
}
QCoro::Task<bool> TwoFactorService::smsEnable(QString code) {
  return twoFactorSucceeded(QStringLiteral("POST"), QStringLiteral("/twofactor/sms/enable"), std::move(code));
}
QCoro::Task<bool> TwoFactorService::smsDisable() {
  return twoFactorSucceeded(QStringLiteral("POST"), QStringLiteral("/twofactor/sms/disable"));
}
QCoro::Task<std::optional<QJsonObject>> TwoFactorService::totpSetup() {
  return twoFactorData(QStringLiteral("POST"), QStringLiteral("/twofactor/totp/setup"));
}
QCoro::Task<bool> TwoFactorService::totpEnable(QString code) {
  return twoFactorSucceeded(QStringLiteral("POST"), QStringLiteral("/twofactor/totp/enable"), std::move(code));
}
// Unlike switching off the e-mail or SMS factor, this one needs a code.
QCoro::Task<bool> TwoFactorService::totpDisable(QString code) {
  return twoFactorSucceeded(QStringLiteral("POST"), QStringLiteral("/twofactor/totp/disable"), std::move(code));
}

// Any one of the spellings is enough, and a false under one key does not end the search:
// {"phoneNumberConfirmed": false, "phoneConfirmed": true} gives true. Without a profile the phone
// counts as unverified.
bool TwoFactorService::phoneIsVerified(const std::optional<QJsonObject>& profile) {
  if (!profile) return false;
  for (const char* key :
       {"phoneNumberConfirmed", "PhoneNumberConfirmed", "isPhoneConfirmed", "phoneConfirmed", "PhoneConfirmed"}) {
    const QJsonValue v = profile->value(QLatin1String(key));
    if (v.isBool() && v.toBool()) return true;
  }
  return false;
}
