/*
 * Talks to the server's passkey endpoints for sign-in, registration, listing and removal. Sign-in
 * and registration each take two calls: begin fetches the options, and complete sends back what
 * the authenticator made of them. The sign-in calls go out without a session, and completing one
 * stores the new session; the others need a signed-in user. Failures surface differently:
 * completing a sign-in throws, while the rest give none, an empty list or false for an
 * unsuccessful answer.
 */
#include "features/auth/services/passkey_service.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/auth/session_tokens.h"
#include "core/shared/utils/json_read.h"

#include <QJsonArray>

#include <stdexcept>

namespace {
// Offline caching is off for each passkey call, since a stored answer could replay an old
// challenge or list. Without a body argument the option stays unset.
ApiRequestOptions passkeyCall(const char* method, bool authenticated, std::optional<QJsonObject> body = std::nullopt) {
  ApiRequestOptions options;
  options.method = QString::fromLatin1(method);
  options.authenticated = authenticated;
  options.cacheOffline = false;
  if (body) options.body = ApiBody(*body);
  return options;
}

// Both are needed: a successful answer without data counts as none.
std::optional<QJsonObject> passkeyData(const ApiResponse& answer) {
  if (answer.success && answer.data) return answer.data;
  return std::nullopt;
}
}  // namespace

QCoro::Task<std::optional<QJsonObject>> PasskeyService::authenticateBegin(std::optional<QString> userName) {
  QJsonObject body;
  // Without a name the key is left out, yet an empty JSON object is still sent as the body.
  if (userName) body.insert(QStringLiteral("username"), *userName);
  const ApiResponse answer =
      co_await ApiClient::request(QStringLiteral("/Passkey/authenticate/begin"), passkeyCall("POST", false, body));
  co_return passkeyData(answer);
}

// The session id has to belong to the same begin call as the assertion. Returning normally means
// that the session is stored.
QCoro::Task<> PasskeyService::authenticateComplete(QJsonObject assertion, QString sessionId) {
  const QJsonObject body{{"sessionId", sessionId}, {"assertionResponse", assertion}};
  const ApiResponse answer =
      co_await ApiClient::request(QStringLiteral("/Passkey/authenticate/complete"), passkeyCall("POST", false, body));
  const auto data = passkeyData(answer);
  if (!data) throw std::runtime_error("Passkey authentication failed");
  SessionTokens tokens;
  tokens.token = JsonRead::string(*data, u"token");
  tokens.refreshToken = JsonRead::string(*data, u"refreshToken");
  tokens.userId = JsonRead::string(*data, u"userId");
  tokens.role = JsonRead::optString(*data, u"role");
  tokens.expireDate = JsonRead::optString(*data, u"expireDate");
  tokens.refreshTokenExpireDate = JsonRead::optString(*data, u"refreshTokenExpireDate");
  const bool saved = co_await AuthStorage::save(tokens.toSave());
  // A session that could not be stored ends like a refused sign-in, so the caller doesn't go on
  // without one.
  if (!saved) throw std::runtime_error("Passkey authentication failed");
}

QCoro::Task<std::optional<QJsonObject>> PasskeyService::registerBegin() {
  const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/Passkey/register/begin"), passkeyCall("POST", true));
  co_return passkeyData(answer);
}

// The device name is sent as given.
QCoro::Task<std::optional<QJsonObject>> PasskeyService::registerComplete(QJsonObject attestation, QString deviceName) {
  const QJsonObject body{{"attestationResponse", attestation}, {"deviceName", deviceName}};
  const ApiResponse answer =
      co_await ApiClient::request(QStringLiteral("/Passkey/register/complete"), passkeyCall("POST", true, body));
  co_return passkeyData(answer);
}

QCoro::Task<QList<QJsonObject>> PasskeyService::list() {
  const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/Passkey/list"), passkeyCall("GET", true));
  QList<QJsonObject> out;
  const auto data = passkeyData(answer);
  // A failed request gives the same empty list as an account without passkeys.
  if (!data) co_return out;
  const auto objects = [&out](const QJsonArray& items) {
    for (const auto& v : items)
      if (v.isObject()) out.append(v.toObject());
  };
  // Three shapes are read: an array under "items", else one under "data", else the object's own
  // values. {"a":{…},"b":{…}} gives two entries, in key order. Values that aren't objects are
  // skipped in each shape.
  if (data->value(QLatin1String("items")).isArray()) {
    objects(data->value(QLatin1String("items")).toArray());
  } else if (data->value(QLatin1String("data")).isArray()) {
    objects(data->value(QLatin1String("data")).toArray());
  } else {
    for (auto it = data->begin(); it != data->end(); ++it)
      if (it.value().isObject()) out.append(it.value().toObject());
  }
  co_return out;
}

QCoro::Task<bool> PasskeyService::deletePasskey(QString passkeyId) {
  // The id is encoded so that a "/" or "?" in it can't change the path.
  const ApiResponse answer = co_await ApiClient::request(
      QStringLiteral("/Passkey/") + ApiClient::encodePathSegment(passkeyId), passkeyCall("DELETE", true));
  // Success alone counts, as a deletion needs no data in its answer.
  co_return answer.success;
}

QString PasskeyService::defaultDeviceName() { return QStringLiteral("Windows"); }
