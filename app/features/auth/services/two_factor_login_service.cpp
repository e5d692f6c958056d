/*
 * Posts the challenge, method and code without credentials, as no session exists before this step
 * succeeds, and turns the answer into the session's tokens.
 */
#include "features/auth/services/two_factor_login_service.h"

#include "core/shared/services/api/api_client.h"

QCoro::Task<SessionTokens> TwoFactorLoginService::completeTwoFactor(QString challengeId, QString code, QString method) {
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.query = {{QStringLiteral("useCookies"), QStringLiteral("false")}};
  options.authenticated = false;
  options.autoHandleUnauthorized = false;
  // A wrong code is the user's typo, not a fault.
  options.reportFailures = false;
  options.body = ApiBody(QJsonObject{{"challengeId", challengeId}, {"method", method}, {"code", code}});
  const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/Token/CompleteTwoFactor"), std::move(options));
  // Missing data is parsed as an empty object, which leaves it to fromJson to judge.
  co_return SessionTokens::fromJson(answer.data.value_or(QJsonObject()));
}
