#include "core/services/cameras/camera_item.h"

#include "core/shared/models/device_json.h"
#include "core/shared/utils/checked_integer.h"
#include "core/shared/utils/json_read.h"

namespace {

std::optional<QString> cameraText(const QJsonObject& map, std::initializer_list<QStringView> keys) {
  return JsonRead::firstPresent(map, keys);
}

// A JSON integer as it is; anything else only when its text is a decimal integer.
std::optional<qint64> cameraIndex(const QJsonObject& map) {
  const QJsonValue v = DeviceJson::firstPresent(map, {u"localIndex", u"LocalIndex"});
  if (v.isUndefined()) return std::nullopt;
  if (v.isDouble()) return CheckedInteger::exact(v);
  bool ok = false;
  const qint64 n = JsonRead::optString(v).value_or(QString()).toLongLong(&ok, 10);
  return ok ? std::optional<qint64>(n) : std::nullopt;
}

// Kept as parsed, offset and all.
std::optional<QDateTime> cameraDate(const QJsonObject& map, std::initializer_list<QStringView> keys) {
  const std::optional<QString> t = cameraText(map, keys);
  if (!t) return std::nullopt;
  QDateTime parsed = QDateTime::fromString(*t, Qt::ISODateWithMs);
  if (!parsed.isValid()) parsed = QDateTime::fromString(*t, Qt::ISODate);
  return parsed.isValid() ? std::optional<QDateTime>(parsed) : std::nullopt;
}

bool cameraFlag(const QJsonObject& map, std::initializer_list<QStringView> keys) {
  return DeviceJson::firstPresent(map, keys) == QJsonValue(true);
}

QString cameraKind(const QJsonObject& map) {
  const QString t = cameraText(map, {u"cameraType", u"CameraType", u"type"}).value_or(QString()).toLower();
  if (t == u"network") return QStringLiteral("ip");
  if (!t.isEmpty()) return t;
  const bool hasToken = (map.contains(u"DeviceToken") && !map.value(u"DeviceToken").isNull()) ||
                        (map.contains(u"deviceToken") && !map.value(u"deviceToken").isNull());
  return hasToken ? QStringLiteral("iot") : QStringLiteral("ip");
}

}  // namespace

CameraItem CameraItem::fromMap(const QJsonObject& m) {
  CameraItem c;
  c.id = cameraText(m, {u"cameraId", u"CameraId", u"Id", u"id"}).value_or(QString());
  c.name = cameraText(m, {u"name", u"Name"}).value_or(QString());
  c.type = cameraKind(m);
  c.localDeviceId = cameraText(m, {u"localDeviceId", u"LocalDeviceId", u"deviceId"});
  c.localLabel = cameraText(m, {u"localLabel", u"LocalLabel", u"deviceLabel"});
  c.localIndex = cameraIndex(m);
  c.localVendor = cameraText(m, {u"localVendor", u"LocalVendor"});
  c.localModel = cameraText(m, {u"localModel", u"LocalModel"});
  c.hostDeviceId = cameraText(m, {u"hostDeviceId", u"HostDeviceId"});
  c.hostDeviceName = cameraText(m, {u"hostDeviceName", u"HostDeviceName"});
  c.ip = cameraText(m, {u"ip", u"Ip"});
  c.username = cameraText(m, {u"username", u"Username"});
  c.streamType = cameraText(m, {u"streamType", u"StreamType"});
  c.wifiSSID = cameraText(m, {u"wifiSSID", u"WifiSSID"});
  c.localIP = cameraText(m, {u"localIP", u"LocalIP"});
  c.macAddress = cameraText(m, {u"macAddress", u"MacAddress"});
  c.frameworkVersion = cameraText(m, {u"frameworkVersion", u"FrameworkVersion"});
  c.isActive = cameraFlag(m, {u"isActive", u"IsActive"});
  c.isAlive = cameraFlag(m, {u"isAlive", u"IsAlive"});
  c.streamUrl = cameraText(m, {u"streamUrl", u"StreamUrl"});
  c.streamToken = cameraText(m, {u"streamToken", u"StreamToken"});
  c.deviceToken = cameraText(m, {u"deviceToken", u"DeviceToken"});
  c.certSha256 = cameraText(m, {u"certSha256", u"CertSha256", u"certFingerprint", u"CertFingerprint", u"tlsFingerprint",
                          u"TlsFingerprint"});
  c.createdDate = cameraDate(m, {u"createdDate", u"CreatedDate"});
  c.modifiedDate = cameraDate(m, {u"modifiedDate", u"ModifiedDate"});
  return c;
}

CameraItem CameraItem::local(const QString& deviceId, const QString& label, qint64 index, const QString& displayName,
                             std::optional<QString> vendor, std::optional<QString> model) {
  CameraItem c;
  c.id = QStringLiteral("local_") + deviceId;
  c.name = displayName;
  c.type = QStringLiteral("local");
  c.localDeviceId = deviceId;
  c.localLabel = label;
  c.localIndex = index;
  c.localVendor = std::move(vendor);
  c.localModel = std::move(model);
  return c;
}
