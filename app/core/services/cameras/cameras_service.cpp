#include "core/services/cameras/cameras_service.h"

#include "core/shared/models/device_json.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/utils/json_read.h"

#include <QJsonArray>

std::optional<CameraItem> CamerasService::itemFromListEntry(const QJsonObject& entry) {
  CameraItem item;
  item.id = JsonRead::firstPresent(entry, {u"cameraId", u"CameraId", u"Id", u"id"}).value_or(QString());
  if (item.id.isEmpty()) return std::nullopt;
  item.name = JsonRead::firstPresent(entry, {u"name", u"Name"}).value_or(QString());
  item.isAlive = DeviceJson::firstPresent(entry, {u"isAlive", u"IsAlive"}) == QJsonValue(true);
  item.type = JsonRead::firstPresent(entry, {u"type", u"Type"}).value_or(QString());
  return item;
}

QCoro::Task<QList<CameraItem>> CamerasService::list(QString userId) {
  ApiRequestOptions options;
  options.query = {{QStringLiteral("userId"), userId}};
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/cameras"), options);
  const QJsonObject data = response.data.value_or(QJsonObject());
  const QJsonValue listed = DeviceJson::firstPresent(data, {u"cameras", u"Cameras"});
  QList<CameraItem> cameras;
  for (const QJsonValue& v : listed.toArray()) {
    if (!v.isObject()) continue;
    if (auto item = itemFromListEntry(v.toObject())) cameras.append(*item);
  }
  co_return cameras;
}
