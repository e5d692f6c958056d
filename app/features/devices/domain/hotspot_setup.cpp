/*
 * Handles both ends of setting up a device over its own hotspot: the arguments that arrive through
 * the route, and the bodies exchanged with the device. Arguments are read from a map over their
 * defaults and can be written back under the same keys. The device's answers are read leniently,
 * as JSON or bare text, and the settings go out as one JSON document. Nothing here does network
 * work or keeps state; the caller sends the requests and asks mayPostOn() before posting.
 */
#include "features/devices/domain/hotspot_setup.h"

#include "core/shared/utils/ordered_json.h"

#include <QtGlobal>

#include <cmath>
#include <limits>

namespace {

// The fallback covers a missing, invalid or null value. An empty text that was passed replaces it,
// so "" as device type does not become "Extension".
QString textArg(const QVariantMap& map, const char* key, const QString& fallback) {
  const auto it = map.constFind(QLatin1String(key));
  if (it == map.constEnd() || !it->isValid() || it->isNull()) return fallback;
  return it->toString();
}

std::optional<int> positiveTruncated(const OrderedJson& v) {
  if (!v.is_number()) return std::nullopt;
  const double d = v.get<double>();
  // The range is checked before the cast, because converting a double that does not fit an int is
  // undefined. 4.9 gives 4, while 0.9 gives none rather than 0.
  if (!std::isfinite(d) || d < 1 || d > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(d);
}

std::optional<int> positiveWhole(const QString& text) {
  bool ok = false;
  const qlonglong n = text.trimmed().toLongLong(&ok);
  if (!ok || n < 1 || n > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(n);
}

}  // namespace

ProvisionArguments ProvisionArguments::fromRoute(const QVariant& arguments) {
  ProvisionArguments out;
  if (arguments.typeId() != QMetaType::QVariantMap) return out;
  const QVariantMap map = arguments.toMap();
  out.deviceId = textArg(map, "deviceId", out.deviceId);
  out.deviceToken = textArg(map, "deviceToken", out.deviceToken);
  out.deviceName = textArg(map, "deviceName", out.deviceName);
  out.deviceType = textArg(map, "deviceType", out.deviceType);
  out.wifiSsid = textArg(map, "wifiSSID", out.wifiSsid);
  out.wifiPass = textArg(map, "wifiPass", out.wifiPass);
  out.localIp = textArg(map, "localIP", out.localIp);
  return out;
}

QVariantMap ProvisionArguments::toRoute() const {
  // The keys must match those fromRoute() reads, including the capitals in "wifiSSID" and
  // "localIP", or a value falls back to its default on the way back.
  return {{QStringLiteral("deviceId"), deviceId},     {QStringLiteral("deviceToken"), deviceToken},
          {QStringLiteral("deviceName"), deviceName}, {QStringLiteral("deviceType"), deviceType},
          {QStringLiteral("wifiSSID"), wifiSsid},     {QStringLiteral("wifiPass"), wifiPass},
          {QStringLiteral("localIP"), localIp}};
}

namespace HotspotSetup {

bool isPingAnswer(int status, const QByteArray& body) {
  if (status < 200 || status > 299) return false;
  const QByteArray word = body.trimmed().toLower();
  return word == "true" || word == "\"true\"" || word == "ok";
}

std::optional<int> extractSocketCount(const QByteArray& body) {
  const QByteArray trimmed = body.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  const std::optional<OrderedJson> json = OrderedJsonIo::parse(trimmed);
  // Covers bodies that JSON's grammar refuses but that still spell a number, such as 04, read as
  // 4.
  if (!json) return positiveWhole(QString::fromUtf8(trimmed));
  if (json->is_object()) {
    const auto top = json->find("socketCount");
    // An unusable count at the top does not end the search: {"socketCount": 0, "data":
    // {"socketCount": "3"}} gives 3.
    if (top != json->end())
      if (const auto n = positiveTruncated(*top)) return n;
    const auto data = json->find("data");
    if (data == json->end() || !data->is_object()) return std::nullopt;
    const auto inner = data->find("socketCount");
    if (inner == data->end()) return std::nullopt;
    if (inner->is_string()) return positiveWhole(QString::fromStdString(inner->get<std::string>()));
    return positiveTruncated(*inner);
  }
  if (json->is_number()) return positiveTruncated(*json);
  if (json->is_string()) return positiveWhole(QString::fromStdString(json->get<std::string>()));
  return std::nullopt;
}

QByteArray configDocument(const ProvisionArguments& args) {
  OrderedJson doc = OrderedJson::object();
  doc["wifiSSID"] = args.wifiSsid.toStdString();
  doc["wifiPassword"] = args.wifiPass.toStdString();
  // The Wi-Fi password goes out under two keys, as does the token further down; the device type is
  // sent in lower case under one key and as given under the other.
  doc["password"] = args.wifiPass.toStdString();
  doc["deviceName"] = args.deviceName.toStdString();
  doc["deviceId"] = args.deviceId.toStdString();
  doc["deviceToken"] = args.deviceToken.toStdString();
  doc["deviceType"] = args.deviceType.toLower().toStdString();
  doc["DeviceType"] = args.deviceType.toStdString();
  doc["Token"] = args.deviceToken.toStdString();
  return OrderedJsonIo::toBytes(doc);
}

bool mayPostOn(const std::optional<QString>& wifiName) {
  if (!wifiName || wifiName->isEmpty()) return true;
  return wifiName->startsWith(QLatin1String("halvix"), Qt::CaseInsensitive);
}

}  // namespace HotspotSetup
