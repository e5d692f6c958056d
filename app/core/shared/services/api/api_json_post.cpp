/*
 * Posts ordered JSON through ApiClient::request; the parameters are taken by value, so the
 * coroutine owns them while it waits.
 */
#include "core/shared/services/api/api_json_post.h"

#include "core/shared/services/api/api_client.h"

QCoro::Task<ApiResponse> apiPostJson(QString path, OrderedJson body, bool authenticated) {
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.authenticated = authenticated;
  options.body = ApiBody(body);
  const ApiResponse answer = co_await ApiClient::request(path, std::move(options));
  co_return answer;
}
