/*
 * Checks the target first, then sends one JSON POST through a client made for that call alone.
 */
#include "core/shared/services/api/plain_http.h"

#include "core/shared/services/api/api_exceptions.h"

#include <QUrl>

QCoro::Task<HttpAnswer> PlainHttp::postJson(QString url, QByteArray jsonBody, Millis timeout) {
  const QUrl target(url);
  // A relative URL such as "/logout" has no scheme and is refused too.
  if (!target.isValid() || target.scheme().toLower() != u"https" || target.host().isEmpty())
    throw ApiException(std::nullopt, QStringLiteral("Insecure URL: %1. HTTPS is required.")
                                         .arg(target.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)));
  HttpOutgoing outgoing;
  outgoing.url = target;
  outgoing.method = "POST";
  outgoing.headers = {{"Content-Type", "application/json"}};
  outgoing.body = std::move(jsonBody);
  outgoing.timeout = timeout;
  outgoing.followRedirects = false;
  PinnedHttpClient client;
  // Awaited here because `client` lives in this coroutine's frame and must outlast the send.
  co_return co_await client.send(std::move(outgoing));
}
