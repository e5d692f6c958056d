/*
 * Carries out the two requests of the OAuth consent page. sessionInfo() asks by session id what an
 * application wants and reads it tolerantly into OAuthSessionInfo, with ConsentResource for the
 * resource rows. authorizeComplete() then posts the user's choices and returns the address to go
 * on to. Exceptions from the REST client are not caught in either call.
 */
#include "core/services/ai_platform/oauth_consent_api.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_json_post.h"
#include "core/shared/utils/json_read.h"
#include "core/shared/utils/ordered_json.h"

#include <QJsonArray>

// Missing texts become empty. A row without a resource key is dropped by
// OAuthSessionInfo::fromJson(), not here.
ConsentResource ConsentResource::fromJson(const QJsonObject& json) {
  ConsentResource r;
  r.resource = JsonRead::optString(json, u"resource").value_or(QString());
  r.label = JsonRead::optString(json, u"label").value_or(QString());
  r.description = JsonRead::optString(json, u"description").value_or(QString());
  const QJsonValue write = JsonRead::field(json, u"supportsWrite");
  r.supportsWrite = write.isBool() && write.toBool();
  return r;
}

OAuthSessionInfo OAuthSessionInfo::fromJson(const std::optional<QJsonObject>& json) {
  OAuthSessionInfo info;
  // An answer without data yields the default object instead of an exception.
  if (!json) return info;
  const QJsonValue valid = JsonRead::field(*json, u"valid");
  // Needs a JSON true; a missing flag or the string "true" reads as not valid. The other fields
  // are filled in either way, so callers must look at this one first.
  info.valid = valid.isBool() && valid.toBool();
  // Without a name the consent page speaks of "an app" in the user's language.
  info.clientName = JsonRead::optString(*json, u"clientName").value_or(QString()).trimmed();
  const QJsonValue scopes = JsonRead::field(*json, u"scopes");
  for (const auto& v : scopes.toArray()) {
    // Empty scopes, and values that give no text, are left out, so the page has no blank entries
    // to draw.
    const QString s = JsonRead::optString(v).value_or(QString());
    if (!s.isEmpty()) info.scopes.append(s);
  }
  // Kept optional so the caller can tell an absent value from a given one.
  info.googleStart = JsonRead::optString(*json, u"googleStart");
  for (const auto& v : JsonRead::field(*json, u"resources").toArray()) {
    if (!v.isObject()) continue;
    ConsentResource r = ConsentResource::fromJson(v.toObject());
    // Without its key a resource could not be named in the resourceKeys of the answer.
    if (!r.resource.isEmpty()) info.resources.append(r);
  }
  return info;
}

QCoro::Task<OAuthSessionInfo> OAuthConsentApi::sessionInfo(QString sid) {
  ApiRequestOptions options;
  // The session id identifies the request, so it is sent without the user's sign-in.
  options.authenticated = false;
  options.cacheOffline = false;
  options.query = {{QStringLiteral("sid"), sid}};
  const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/oauth/session-info"), std::move(options));
  co_return OAuthSessionInfo::fromJson(answer.data);
}

// The answer is taken by value, so it stays alive while the request is pending. Lists and
// full-access flags are both sent as they are; nothing here checks that they agree.
QCoro::Task<QString> OAuthConsentApi::authorizeComplete(OAuthConsentAnswer a) {
  const auto texts = [](const QStringList& list) {
    // Starting from an array makes an empty selection go out as [] and not as null.
    OrderedJson out = OrderedJson::array();
    for (const QString& s : list) out.push_back(OrderedJsonIo::fromQString(s));
    return out;
  };
  OrderedJson body = OrderedJson::object();
  body["sid"] = OrderedJsonIo::fromQString(a.sid);
  body["method"] = OrderedJsonIo::fromQString(a.method);
  body["code"] = OrderedJsonIo::fromQString(a.code);
  body["deviceIds"] = texts(a.deviceIds);
  body["fullAccess"] = a.fullAccess;
  body["resourceKeys"] = texts(a.resourceKeys);
  body["fullResourceAccess"] = a.fullResourceAccess;
  const ApiResponse answer = co_await apiPostJson(QStringLiteral("/oauth/authorize/complete"), std::move(body));
  const QString redirect = JsonRead::optString(answer.data.value_or(QJsonObject()), u"redirectUrl").value_or(QString());
  // A successful request without a redirect leaves the page nowhere to go, so it is raised as a
  // failure. Code 0 marks an error raised here and not an HTTP status.
  if (redirect.isEmpty()) throw ApiException(0, QStringLiteral("The connection could not be completed."));
  co_return redirect;
}
