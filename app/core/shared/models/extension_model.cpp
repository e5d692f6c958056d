/*
 * Converts a device record between JSON and ExtensionModel. fromMap() looks up each field under
 * several spellings and puts a default where nothing usable is found; toMap() writes one spelling
 * per field, which has to remain among those fromMap() reads. Sockets and capabilities are handed
 * to their own types in both directions.
 */
#include "core/shared/models/extension_model.h"

#include "core/shared/models/device_json.h"
#include "core/shared/utils/display_names.h"
#include "core/shared/utils/json_read.h"

#include <QJsonArray>

#include <algorithm>

// Pulls an hour outside the day to the nearest end: 27 gives 23 and -1 gives 0. Only a value that
// is no number at all gives nullopt, which lets the caller choose the default.
std::optional<int> ExtensionModel::coerceHour(const QJsonValue& value) {
  const std::optional<int> hour = DeviceJson::coerceInt(value);
  if (!hour) return std::nullopt;
  return std::clamp(*hour, 0, 23);
}

ExtensionModel ExtensionModel::fromMap(const QJsonObject& map) {
  using DeviceJson::firstPresent;
  ExtensionModel e;
  e.deviceId = cleanNameOr(firstPresent(map, {u"deviceId", u"id", u"DeviceId", u"Id"}));
  // Records of different device kinds carry the name under a key of their own, so these are listed
  // between deviceName and the general "name".
  e.deviceName = cleanNameOr(firstPresent(
      map, {u"deviceName",    u"DeviceName",        u"TemperatureName",   u"temperatureName",   u"CameraName",
            u"cameraName",    u"flameDetectorName", u"FlameDetectorName", u"gasDetectorName",   u"GasDetectorName",
            u"smokeDetectorName", u"SmokeDetectorName", u"curtainName",   u"CurtainName",       u"garageDoorName",
            u"GarageDoorName", u"windowName",       u"WindowName",        u"doorRailName",      u"DoorRailName",
            u"blindName",     u"BlindName",         u"Name",              u"name"}));
  e.isActive = coerceBool(firstPresent(map, {u"isActive", u"IsActive"}));
  // Takes isActive as an input, so it must come after the line that sets it.
  e.isAlive = DeviceJson::aliveOr(map, e.isActive);
  e.localIP = JsonRead::optString(firstPresent(map, {u"localIP", u"LocalIP"}));
  e.hubLocalIp = JsonRead::optString(firstPresent(map, {u"hubLocalIp", u"HubLocalIp"}));
  e.fingerprint = JsonRead::optString(firstPresent(map, {u"fingerprint", u"Fingerprint", u"CertificateFingerprint"}));
  const QJsonValue sockets = firstPresent(map, {u"sockets", u"Sockets"});
  // Anything but an array leaves the list empty, and entries that are not objects are skipped; the
  // rest keep their order.
  if (sockets.isArray())
    for (const QJsonValue& s : sockets.toArray())
      if (s.isObject()) e.sockets.append(SocketModel::fromMap(s.toObject()));
  const QJsonValue autoUpdate = firstPresent(map, {u"autoUpdateEnabled", u"AutoUpdateEnabled"});
  // A missing setting means automatic updates are on, so absence is tested before the value is
  // converted.
  e.autoUpdateEnabled = autoUpdate.isUndefined() || coerceBool(autoUpdate);
  // The default applies only without a readable hour; 0 is a valid hour and stays 0.
  e.autoUpdateHour =
      coerceHour(firstPresent(map, {u"autoUpdateHour", u"AutoUpdateHour"})).value_or(defaultAutoUpdateHour);
  // Stays optional, so an offset of 0 can be told from one that was not given.
  e.timeZoneOffsetMinutes = DeviceJson::coerceInt(firstPresent(map, {u"timeZoneOffsetMinutes", u"TimeZoneOffsetMinutes"}));
  e.capabilities =
      DeviceCapabilities::fromMap(firstPresent(map, {u"capabilities", u"Capabilities", u"features", u"Features"}));
  return e;
}

OrderedJson ExtensionModel::toMap() const {
  OrderedJson j = OrderedJson::object();
  j["deviceId"] = deviceId.toStdString();
  j["deviceName"] = deviceName.toStdString();
  j["isActive"] = isActive;
  j["isAlive"] = isAlive;
  if (localIP) j["localIP"] = localIP->toStdString();
  if (hubLocalIp) j["hubLocalIp"] = hubLocalIp->toStdString();
  if (fingerprint) j["fingerprint"] = fingerprint->toStdString();
  // Written even when empty, unlike the optional fields above.
  OrderedJson list = OrderedJson::array();
  for (const SocketModel& s : sockets) list.push_back(s.toMap());
  j["sockets"] = std::move(list);
  // Must be written when false too, because fromMap() reads a missing key as true.
  j["autoUpdateEnabled"] = autoUpdateEnabled;
  j["autoUpdateHour"] = autoUpdateHour;
  if (timeZoneOffsetMinutes) j["timeZoneOffsetMinutes"] = *timeZoneOffsetMinutes;
  if (capabilities) j["capabilities"] = capabilities->toMap();
  return j;
}
