#include "core/services/cameras/cameras_service.h"

#include "core/shared/models/device_json.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_id_segment.h"
#include "core/shared/utils/json_read.h"

#include <QJsonArray>

namespace {

ApiRequestOptions camerasRequest(const QString& method, const QString& userId) {
  ApiRequestOptions options;
  options.method = method;
  options.query = {{QStringLiteral("userId"), userId}};
  return options;
}

QJsonObject camerasData(const ApiResponse& response) { return response.data.value_or(QJsonObject()); }

OrderedJson camerasTextOrNull(const std::optional<QString>& value) {
  return value ? OrderedJsonIo::fromQString(*value) : OrderedJson(nullptr);
}

}  // namespace

QCoro::Task<QList<CameraItem>> CamerasService::list(QString userId) {
  const ApiRequestOptions options = camerasRequest(QStringLiteral("GET"), userId);
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/cameras"), options);
  const QJsonObject data = camerasData(response);
  const QJsonValue listed = data.contains(u"cameras") ? data.value(u"cameras") : data.value(u"Cameras");
  QList<CameraItem> cameras;
  if (listed.isUndefined()) co_return cameras;
  if (!listed.isArray()) throw ApiException(std::nullopt, QStringLiteral("The cameras list is not a list"));
  for (const QJsonValue& v : listed.toArray()) {
    if (!v.isObject()) throw ApiException(std::nullopt, QStringLiteral("A cameras list entry is not an object"));
    cameras.append(CameraItem::fromMap(v.toObject()));
  }
  co_return cameras;
}

QCoro::Task<CameraItem> CamerasService::create(QString userId, QString name, QString address,
                                               std::optional<QString> username, std::optional<QString> password,
                                               std::optional<QString> streamType) {
  ApiRequestOptions options = camerasRequest(QStringLiteral("POST"), userId);
  QJsonObject body{{QStringLiteral("name"), name}, {QStringLiteral("ip"), address}};
  if (username) body.insert(QStringLiteral("username"), *username);
  body.insert(QStringLiteral("password"), password.value_or(QString()));
  body.insert(QStringLiteral("streamType"), streamType.value_or(QString()));
  options.body = ApiBody(body);
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/cameras"), options);
  co_return CameraItem::fromMap(camerasData(response));
}

QCoro::Task<CameraItem> CamerasService::update(QString userId, QString cameraId, QString name,
                                               std::optional<QString> address, std::optional<QString> username,
                                               std::optional<QString> password, std::optional<QString> streamType) {
  ApiRequestOptions options = camerasRequest(QStringLiteral("PUT"), userId);
  options.query.append({QStringLiteral("cameraId"), cameraId});
  OrderedJson body = OrderedJson::object();
  body["name"] = OrderedJsonIo::fromQString(name);
  if (address) body["ip"] = OrderedJsonIo::fromQString(*address);
  if (username) body["username"] = OrderedJsonIo::fromQString(*username);
  if (password) body["password"] = OrderedJsonIo::fromQString(*password);
  if (streamType) body["streamType"] = OrderedJsonIo::fromQString(*streamType);
  options.body = ApiBody(body);
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/cameras/update"), options);
  co_return CameraItem::fromMap(camerasData(response));
}

QCoro::Task<> CamerasService::deleteCamera(QString userId, QString cameraId) {
  ApiRequestOptions options = camerasRequest(QStringLiteral("DELETE"), userId);
  options.query.append({QStringLiteral("cameraId"), cameraId});
  (void)co_await ApiClient::request(QStringLiteral("/cameras/delete"), options);
}

OrderedJson CamerasService::localEntry(const CameraItem& camera, const QString& hostDeviceId,
                                       const QString& hostDeviceName) {
  OrderedJson entry = OrderedJson::object();
  entry["localDeviceId"] = camerasTextOrNull(camera.localDeviceId);
  entry["name"] = OrderedJsonIo::fromQString(camera.name);
  entry["localLabel"] = camerasTextOrNull(camera.localLabel);
  entry["localIndex"] = camera.localIndex ? OrderedJson(*camera.localIndex) : OrderedJson(nullptr);
  entry["localVendor"] = camerasTextOrNull(camera.localVendor);
  entry["localModel"] = camerasTextOrNull(camera.localModel);
  entry["hostDeviceId"] = OrderedJsonIo::fromQString(hostDeviceId);
  entry["hostDeviceName"] = OrderedJsonIo::fromQString(hostDeviceName);
  return entry;
}

QCoro::Task<> CamerasService::syncLocal(QString userId, QList<CameraItem> cameras, QString hostDeviceId,
                                        QString hostDeviceName) {
  if (cameras.isEmpty()) co_return;
  OrderedJson list = OrderedJson::array();
  for (const CameraItem& c : cameras) list.push_back(localEntry(c, hostDeviceId, hostDeviceName));
  OrderedJson body = OrderedJson::object();
  body["cameras"] = std::move(list);
  ApiRequestOptions options = camerasRequest(QStringLiteral("POST"), userId);
  options.body = ApiBody(body);
  (void)co_await ApiClient::request(QStringLiteral("/cameras/local/upsert"), options);
}

QCoro::Task<QString> CamerasService::streamUrl(QString userId, QString cameraId) {
  const QString path = QStringLiteral("/cameras/") + ApiPath::idSegment(cameraId) + QStringLiteral("/stream-url");
  const ApiRequestOptions options = camerasRequest(QStringLiteral("GET"), userId);
  const ApiResponse response = co_await ApiClient::request(path, options);
  co_return JsonRead::firstPresent(camerasData(response), {u"url", u"Url", u"URL"}).value_or(QString());
}
