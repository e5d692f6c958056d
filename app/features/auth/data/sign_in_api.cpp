/*
 * Thin coroutines that pass the screens' requests to the API client and return no value, so
 * success is simply a task that ends without an exception.
 */
#include "features/auth/data/sign_in_api.h"

#include "core/shared/services/api/api_client.h"

#include <utility>

QCoro::Task<> SignInApi::withPassword(QString identifier, QString password) {
  co_await ApiClient::login(std::move(identifier), std::move(password));
}

QCoro::Task<> SignInApi::verifyAccount(QString userId, QString code) {
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.authenticated = false;
  // Both values travel in the query; no body is set.
  options.query = {{QStringLiteral("userId"), userId}, {QStringLiteral("code"), code}};
  (void)co_await ApiClient::request(QStringLiteral("/Verification/verify"), std::move(options));
}
