#include "core/services/ai_platform/ai_secret_request.h"

#include "core/observability/app_errors.h"

#include <utility>

ApiRequestOptions AiSecretRequest::options(const QString& method, std::optional<ApiBody> body) {
  ApiRequestOptions options;
  options.method = method;
  options.body = std::move(body);
  options.reportFailures = false;
  options.cacheOffline = false;
  return options;
}

ApiException AiSecretRequest::reported(const ApiException& e, const QString& site, const QStringList& secrets) {
  const int status = e.status().value_or(0);
  const QString code = e.code().value_or(QString());
  AppErrors::report(QStringLiteral("Request failed (status %1)").arg(status), site,
                    AppErrorReport{.extra = {{"status", status}, {"code", code}}});
  QString message = e.message();
  for (const QString& secret : secrets)
    if (!secret.isEmpty()) message.replace(secret, QStringLiteral("***"));
  return ApiException(e.status(), message, e.code());
}
