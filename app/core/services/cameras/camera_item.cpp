#include "core/services/cameras/camera_item.h"

#include "core/shared/models/device_json.h"
#include "core/shared/utils/json_read.h"

namespace {

std::optional<QString> text(const QJsonObject& map, std::initializer_list<QStringView> keys) {
  return JsonRead::firstPresent(map, keys);
}

// A JSON integer as it is; anything else only when its text is a decimal integer.
std::optional<qint64> index(const QJsonObject& map) {
  const QJsonValue v = DeviceJson::firstPresent(map, {u"localIndex", u"LocalIndex"});
  if (v.isUndefined()) return std::nullopt;
  if (v.isDouble()) {
    const double d = v.toDouble();
    if (d == static_cast<double>(static_cast<qint64>(d))) return static_cast<qint64>(d);
    return std::nullopt;
  }
  bool ok = false;
  const qint64 n = JsonRead::optString(v).value_or(QString()).toLongLong(&ok, 10);
  return ok ? std::optional<qint64>(n) : std::nullopt;
}

// Kept as parsed, offset and all.
std::optional<QDateTime> date(const QJsonObject& map, std::initializer_list<QStringView> keys) {
  const std::optional<QString> t = text(map, keys);
  if (!t) return std::nullopt;
  QDateTime parsed = QDateTime::fromString(*t, Qt::ISODateWithMs);
  if (!parsed.isValid()) parsed = QDateTime::fromString(*t, Qt::ISODate);
  return parsed.isValid() ? std::optional<QDateTime>(parsed) : std::nullopt;
}

bool isTrue(const QJsonObject& map, std::initializer_list<QStringView> keys) {
  return DeviceJson::firstPresent(map, keys) == QJsonValue(true);
}

QString kind(const QJsonObject& map) {
  const QString t = text(map, {u"cameraType", u"CameraType", u"type"}).value_or(QString()).toLower();
  if (t == u"network") return QStringLiteral("ip");
  if (!t.isEmpty()) return t;
  const bool hasToken = (map.contains(u"DeviceToken") && !map.value(u"DeviceToken").isNull()) ||
                        (map.contains(u"deviceToken") && !map.value(u"deviceToken").isNull());
  return hasToken ? QStringLiteral("iot") : QStringLiteral("ip");
}

}  // namespace

CameraItem CameraItem::fromMap(const QJsonObject& m) {
  CameraItem c;
  c.id = text(m, {u"cameraId", u"CameraId", u"Id", u"id"}).value_or(QString());
  c.name = text(m, {u"name", u"Name"}).value_or(QString());
  c.type = kind(m);
  c.localDeviceId = text(m, {u"localDeviceId", u"LocalDeviceId", u"deviceId"});
  c.localLabel = text(m, {u"localLabel", u"LocalLabel", u"deviceLabel"});
  c.localIndex = index(m);
  c.localVendor = text(m, {u"localVendor", u"LocalVendor"});
  c.localModel = text(m, {u"localModel", u"LocalModel"});
  c.hostDeviceId = text(m, {u"hostDeviceId", u"HostDeviceId"});
  c.hostDeviceName = text(m, {u"hostDeviceName", u"HostDeviceName"});
  c.ip = text(m, {u"ip", u"Ip"});
  c.username = text(m, {u"username", u"Username"});
  c.streamType = text(m, {u"streamType", u"StreamType"});
  c.wifiSSID = text(m, {u"wifiSSID", u"WifiSSID"});
  c.localIP = text(m, {u"localIP", u"LocalIP"});
  c.macAddress = text(m, {u"macAddress", u"MacAddress"});
  c.frameworkVersion = text(m, {u"frameworkVersion", u"FrameworkVersion"});
  c.isActive = isTrue(m, {u"isActive", u"IsActive"});
  c.isAlive = isTrue(m, {u"isAlive", u"IsAlive"});
  c.streamUrl = text(m, {u"streamUrl", u"StreamUrl"});
  c.streamToken = text(m, {u"streamToken", u"StreamToken"});
  c.deviceToken = text(m, {u"deviceToken", u"DeviceToken"});
  c.certSha256 = text(m, {u"certSha256", u"CertSha256", u"certFingerprint", u"CertFingerprint", u"tlsFingerprint",
                          u"TlsFingerprint"});
  c.createdDate = date(m, {u"createdDate", u"CreatedDate"});
  c.modifiedDate = date(m, {u"modifiedDate", u"ModifiedDate"});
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
