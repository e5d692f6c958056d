#include "features/sessions/data/session_api.h"

#include "core/shared/models/device_json.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/utils/json_read.h"
#include "core/shared/utils/utc_time.h"

#include <QJsonArray>
#include <QJsonValue>

namespace {

bool sessionFlag(const QJsonObject& obj, std::initializer_list<QStringView> keys) {
  const QJsonValue v = DeviceJson::firstPresent(obj, keys);
  return v.isBool() && v.toBool();
}

}  // namespace

UserDevice UserDevice::fromJson(const QJsonObject& obj) {
  UserDevice d;
  d.id = JsonRead::firstPresent(obj, {u"deviceId", u"DeviceId", u"id", u"Id"}).value_or(QString());
  d.type = JsonRead::firstPresent(obj, {u"type", u"Type", u"deviceType", u"DeviceType"}).value_or(QString());
  d.name = JsonRead::firstPresent(obj, {u"name", u"Name", u"deviceName", u"DeviceName"}).value_or(QString());
  d.online = sessionFlag(obj, {u"isOnline", u"IsOnline"}) || sessionFlag(obj, {u"isAlive", u"IsAlive"});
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

QCoro::Task<QList<UserDevice>> SessionApi::hubsByUser(QString userId) {
  ApiRequestOptions options;
  options.query = {{QStringLiteral("userId"), userId}};
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/device/getByUserId"), std::move(options));
  const QJsonObject data = response.data.value_or(QJsonObject());
  const QJsonValue list = DeviceJson::firstPresent(data, {u"devices", u"Devices", u"value"});
  QList<UserDevice> hubs;
  for (const QJsonValue& v : list.toArray()) {
    if (!v.isObject()) continue;
    UserDevice d = UserDevice::fromJson(v.toObject());
    if (d.isHub()) hubs.append(std::move(d));
  }
  co_return hubs;
}

QCoro::Task<RevokeResult> SessionApi::revokeDevice(QString deviceId) {
  const AuthSession session = co_await AuthStorage::read();
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.query = {{QStringLiteral("deviceId"), deviceId}};
  const QString refresh = session.refreshToken.value_or(QString());
  if (!refresh.isEmpty()) options.body = ApiBody(QJsonObject{{QStringLiteral("refreshToken"), refresh}});
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/token/revokeDevice"), std::move(options));
  co_return RevokeResult::fromJson(response.data.value_or(QJsonObject()), response.success);
}
