/*
 * Builds the web address for an in-app path and opens it in the browser. openWebAuthed first
 * normalises the path with targetPath, then asks mintHandoffCode for a code, and wraps the path
 * into the hand-off address only when it got one. Failures while minting or opening are reported
 * and not thrown.
 */
#include "features/auth/services/web_handoff.h"

#include "core/config/app_env.h"
#include "core/observability/app_errors.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/utils/json_read.h"
#include "platform/url_launcher.h"

#include <QJsonObject>
#include <QStringList>
#include <QUrl>

namespace {
// Blanks are left out of the percent-encoding and then turned into "+"; a real "+" in the text has
// become "%2B" by then, so the two stay distinct.
QString handoffComponent(const QString& text) {
  // As a query component: a blank becomes "+".
  return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArray(" "))).replace(u' ', u'+');
}
}  // namespace

// For example "plans?a=1#top" with the extra pair q = "b c" becomes "/plans?a=1&q=b+c#top".
QString WebHandoff::targetPath(const QString& path, const std::optional<WebQuery>& extraQuery) {
  QString target = path.trimmed();
  const QUrl parsed(target);
  // A full address is cut down to its path and query, so the page opens on the configured web site
  // whatever host was given.
  if (parsed.isValid() && !parsed.scheme().isEmpty()) {
    target = parsed.path(QUrl::FullyEncoded);
    if (parsed.hasQuery()) target += QLatin1Char('?') + parsed.query(QUrl::FullyEncoded);
  }
  // Exactly one leading slash is left, because a target starting with two would read as a host
  // name when used as a redirect.
  if (!target.startsWith(u'/')) target.prepend(u'/');
  while (target.startsWith(QStringLiteral("//"))) target.remove(0, 1);
  if (!extraQuery || extraQuery->isEmpty()) return target;

  // The fragment comes off before the "?" is looked for, since a "?" behind "#" belongs to the
  // fragment, and it goes back on at the very end.
  QString fragment;
  const qsizetype hash = target.indexOf(u'#');
  if (hash >= 0) {
    fragment = target.mid(hash);
    target.truncate(hash);
  }
  QString query;
  const qsizetype question = target.indexOf(u'?');
  if (question >= 0) {
    query = target.mid(question + 1);
    target.truncate(question);
  }
  QStringList items;
  if (!query.isEmpty()) items.append(query);
  for (const auto& [name, value] : *extraQuery) items.append(handoffComponent(name) + u'=' + handoffComponent(value));
  return target + u'?' + items.join(u'&') + fragment;
}

QCoro::Task<std::optional<QString>> WebHandoff::mintHandoffCode() {
  try {
    const AuthSession session = co_await AuthStorage::read();
    // Without a token there is no session to hand over, so the server is not asked.
    if (session.token.value_or(QString()).isEmpty()) co_return std::nullopt;
    QJsonObject body;
    if (!session.refreshToken.value_or(QString()).isEmpty()) body.insert(QStringLiteral("refreshToken"), *session.refreshToken);
    if (!session.role.value_or(QString()).isEmpty()) body.insert(QStringLiteral("role"), *session.role);
    ApiRequestOptions options;
    options.method = QStringLiteral("POST");
    options.autoHandleUnauthorized = false;
    options.body = ApiBody(body);
    const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/Token/HandoffCode"), std::move(options));
    if (!answer.success || !answer.data) co_return std::nullopt;
    // The first key holding a non-empty text wins.
    for (const char* key : {"code", "Code", "value"}) {
      const auto code = JsonRead::optString(answer.data->value(QLatin1String(key)));
      if (code && !code->isEmpty()) co_return code;
    }
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("web_handoff.mint"));
  }
  co_return std::nullopt;
}

QCoro::Task<bool> WebHandoff::openWebAuthed(QString path, std::optional<WebQuery> extraQuery) {
  const QString target = targetPath(path, extraQuery);
  const std::optional<QString> code = co_await mintHandoffCode();
  QString address = AppEnv::webBaseUrl();
  // The target is encoded as a whole, "/plans?a=1" as "%2Fplans%3Fa%3D1", so its own "?" and "&"
  // cannot be taken for parts of the hand-off address.
  if (code && !code->isEmpty())
    address += QStringLiteral("/auth/handoff?code=") + handoffComponent(*code) + QStringLiteral("&redirect=") +
               handoffComponent(target);
  else
    address += target;
  try {
    co_return UrlLauncher::instance().openExternal(QUrl(address, QUrl::StrictMode));
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("web_handoff.open"));
    co_return false;
  }
}
