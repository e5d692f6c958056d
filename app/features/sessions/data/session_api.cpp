#include "features/sessions/data/session_api.h"

#include "core/services/diagnostics/auth_telemetry.h"
#include "core/shared/models/device_json.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/utils/json_number.h"
#include "core/shared/utils/json_read.h"
#include "core/shared/utils/utc_time.h"

#include <QJsonArray>
#include <QJsonValue>

namespace {

bool sessionFlag(const QJsonObject& obj, std::initializer_list<QStringView> keys) {
  const QJsonValue v = DeviceJson::firstPresent(obj, keys);
  return v.isBool() && v.toBool();
}

QString sessionText(const QJsonObject& obj, std::initializer_list<QStringView> keys) {
  return JsonRead::firstPresent(obj, keys).value_or(QString());
}

// The refresh-token body, only when a refresh token is stored.
std::optional<ApiBody> refreshTokenBody(const AuthSession& session) {
  const QString refresh = session.refreshToken.value_or(QString());
  if (refresh.isEmpty()) return std::nullopt;
  return ApiBody(QJsonObject{{QStringLiteral("refreshToken"), refresh}});
}

}  // namespace

SessionInfo SessionInfo::fromJson(const QJsonObject& obj) {
  SessionInfo s;
  s.sessionId = sessionText(obj, {u"sessionId", u"SessionId"});
  s.deviceType = JsonRead::firstPresent(obj, {u"deviceType", u"DeviceType"}).value_or(QStringLiteral("User"));
  s.deviceName = sessionText(obj, {u"deviceName", u"DeviceName"});
  s.lastSeen = UtcTime::parse(JsonRead::firstPresent(obj, {u"lastSeen", u"LastSeen"}));
  s.current = sessionFlag(obj, {u"current", u"Current"});
  return s;
}

UserDevice UserDevice::fromJson(const QJsonObject& obj) {
  UserDevice d;
  d.id = JsonRead::firstPresent(obj, {u"deviceId", u"DeviceId", u"id", u"Id"}).value_or(QString());
  d.type = JsonRead::firstPresent(obj, {u"type", u"Type", u"deviceType", u"DeviceType"}).value_or(QString());
  d.name = JsonRead::firstPresent(obj, {u"name", u"Name", u"deviceName", u"DeviceName"}).value_or(QString());
  d.online = sessionFlag(obj, {u"isOnline", u"IsOnline", u"isAlive", u"IsAlive"});
  return d;
}

bool UserDevice::isHub() const {
  const QString t = type.trimmed().toLower();
  if (t == u"voicehub") return false;
  return t == u"hub" || t == u"hublite" || t == u"mainhub" || t == u"raspberryhub" || t == u"hubhub" ||
         t.endsWith(u"hub");
}

RevokeResult RevokeResult::fromJson(const QJsonObject& data, bool success) {
  RevokeResult r;
  r.blocked = sessionFlag(data, {u"blocked", u"Blocked"});
  const QJsonValue revoked = DeviceJson::firstPresent(data, {u"revoked", u"Revoked"});
  r.revoked = !r.blocked && (revoked.isUndefined() ? success : (revoked.isBool() && revoked.toBool()));
  r.pushDelivered = sessionFlag(data, {u"pushDelivered", u"PushDelivered"});
  r.unlockAtUtc = UtcTime::parse(DeviceJson::firstPresent(data, {u"unlockAtUtc", u"UnlockAtUtc"}));
  return r;
}

RevokeOthersResult RevokeOthersResult::fromJson(const QJsonObject& data, bool success) {
  RevokeOthersResult r;
  r.blocked = sessionFlag(data, {u"blocked", u"Blocked"});
  const QJsonValue count = DeviceJson::firstPresent(data, {u"revokedCount", u"RevokedCount"});
  r.revokedCount = JsonNumber::truncatedInt(count).value_or(0);
  r.unlockAtUtc = UtcTime::parse(DeviceJson::firstPresent(data, {u"unlockAtUtc", u"UnlockAtUtc"}));
  r.ok = success && !r.blocked;
  return r;
}

QCoro::Task<QList<SessionInfo>> SessionApi::sessions() {
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/token/sessions"));
  const QJsonObject data = response.data.value_or(QJsonObject());
  const QJsonValue list = DeviceJson::firstPresent(data, {u"sessions", u"Sessions", u"value"});
  QList<SessionInfo> out;
  for (const QJsonValue& v : list.toArray())
    if (v.isObject()) out.append(SessionInfo::fromJson(v.toObject()));
  co_return out;
}

QCoro::Task<RevokeResult> SessionApi::revokeSession(QString sessionId) {
  const AuthSession session = co_await AuthStorage::read();
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.query = {{QStringLiteral("sessionId"), sessionId}};
  options.body = refreshTokenBody(session);
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/token/revokeSession"), std::move(options));
  const RevokeResult result = RevokeResult::fromJson(response.data.value_or(QJsonObject()), response.success);
  if (result.revoked)
    AuthTelemetry::sessionRevoked(QStringLiteral("user_revoked_session"), std::nullopt, sessionId);
  co_return result;
}

QCoro::Task<RevokeOthersResult> SessionApi::revokeOtherSessions() {
  const AuthSession session = co_await AuthStorage::read();
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.body = refreshTokenBody(session);
  const ApiResponse response =
      co_await ApiClient::request(QStringLiteral("/token/revokeOtherSessions"), std::move(options));
  const RevokeOthersResult result =
      RevokeOthersResult::fromJson(response.data.value_or(QJsonObject()), response.success);
  if (result.ok) AuthTelemetry::logoutAll(session.userId.value_or(QString()), result.revokedCount);
  co_return result;
}

QCoro::Task<QList<UserDevice>> SessionApi::devicesByUser(QString userId) {
  ApiRequestOptions options;
  options.query = {{QStringLiteral("userId"), userId}};
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/device/getByUserId"), std::move(options));
  const QJsonObject data = response.data.value_or(QJsonObject());
  const QJsonValue list = DeviceJson::firstPresent(data, {u"devices", u"Devices", u"value"});
  QList<UserDevice> devices;
  for (const QJsonValue& v : list.toArray()) {
    if (!v.isObject()) continue;
    UserDevice d = UserDevice::fromJson(v.toObject());
    if (!d.id.isEmpty()) devices.append(std::move(d));
  }
  co_return devices;
}

QCoro::Task<QList<UserDevice>> SessionApi::hubsByUser(QString userId) {
  const QList<UserDevice> devices = co_await devicesByUser(userId);
  QList<UserDevice> hubs;
  for (const UserDevice& d : devices)
    if (d.isHub()) hubs.append(d);
  co_return hubs;
}

QCoro::Task<RevokeResult> SessionApi::revokeDevice(QString deviceId) {
  const AuthSession session = co_await AuthStorage::read();
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.query = {{QStringLiteral("deviceId"), deviceId}};
  options.body = refreshTokenBody(session);
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/token/revokeDevice"), std::move(options));
  co_return RevokeResult::fromJson(response.data.value_or(QJsonObject()), response.success);
}
