#include "core/services/devices/hub_devices_service.h"

#include "core/shared/models/device_json.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/utils/json_read.h"

#include <QJsonArray>
#include <QJsonValue>

namespace {

QString hubText(const QJsonObject& obj, std::initializer_list<QStringView> keys) {
  return JsonRead::optString(DeviceJson::firstPresent(obj, keys)).value_or(QString());
}

bool hubIsTrue(const QJsonObject& obj, std::initializer_list<QStringView> keys) {
  for (const QStringView key : keys) {
    const QJsonValue v = obj.value(key);
    if (v.isBool() && v.toBool()) return true;
  }
  return false;
}

// The objects of the answer's hub list; a missing list is empty.
QCoro::Task<QList<QJsonObject>> hubObjects(QString path) {
  const ApiResponse response = co_await ApiClient::request(path);
  const QJsonValue list = DeviceJson::firstPresent(response.data.value_or(QJsonObject()), {u"Hubs", u"hubs", u"value"});
  QList<QJsonObject> out;
  if (list.isUndefined()) co_return out;
  if (!list.isArray()) throw ApiException(response.status, QStringLiteral("Unexpected response shape"));
  for (const QJsonValue& v : list.toArray())
    if (v.isObject()) out.append(v.toObject());
  co_return out;
}

}  // namespace

QString HubDevicesService::defaultHubName(const QString& id) {
  if (id.isEmpty()) return QStringLiteral("Hub");
  return QStringLiteral("Hub ") + (id.size() <= 6 ? id : id.right(6));
}

HubDevice HubDevice::fromJson(const QJsonObject& obj) {
  HubDevice hub;
  hub.deviceId = hubText(obj, {u"deviceId", u"DeviceId", u"id", u"Id"});
  hub.deviceName = hubText(obj, {u"deviceName", u"DeviceName"});
  if (hub.deviceName.isEmpty()) hub.deviceName = HubDevicesService::defaultHubName(hub.deviceId);
  return hub;
}

MyHub MyHub::fromJson(const QJsonObject& obj) {
  MyHub hub;
  hub.id = hubText(obj, {u"id", u"Id", u"deviceId", u"DeviceId"});
  hub.name = hubText(obj, {u"name", u"Name", u"deviceName", u"DeviceName"});
  if (hub.name.isEmpty()) hub.name = HubDevicesService::defaultHubName(hub.id);
  hub.online = hubIsTrue(obj, {u"isOnline", u"IsOnline", u"isAlive", u"IsAlive"});
  hub.isOwned = hubIsTrue(obj, {u"isOwned", u"IsOwned"});
  return hub;
}

QCoro::Task<QList<HubDevice>> HubDevicesService::list() {
  const QList<QJsonObject> objects = co_await hubObjects(QStringLiteral("/Hub/getByUserId"));
  QList<HubDevice> out;
  for (const QJsonObject& obj : objects) out.append(HubDevice::fromJson(obj));
  co_return out;
}

QCoro::Task<QList<MyHub>> HubDevicesService::listMine() {
  const QList<QJsonObject> objects = co_await hubObjects(QStringLiteral("/Hub/mine"));
  QList<MyHub> out;
  for (const QJsonObject& obj : objects) {
    MyHub hub = MyHub::fromJson(obj);
    if (!hub.id.isEmpty()) out.append(hub);
  }
  co_return out;
}
