/*
 * Turns the raw JSON records of each device family into ConfigDevice rows and joins them into one
 * ordered list. The readers work alike: id, type and name first, a fallback name built from the
 * id, then isActive, and last configCommon, which reads the isActive already set. merge runs the
 * readers over a ConfigFamilies, drops rows by each family's own rule and removes some duplicate
 * ids. The detector and kind lists carry no family name, so they are matched by position with
 * detectorFamilies() and sensorKinds(). Those two tables are the only shared state, and they do
 * not change once built.
 */
#include "features/settings/data/configuration_devices.h"

#include "core/shared/models/device_json.h"
#include "core/shared/models/device_kinds/cover_kind.h"
#include "core/shared/models/device_kinds/detector_kind.h"
#include "core/shared/utils/json_number.h"

#include <QJsonValue>
#include <QSet>

#include <initializer_list>

namespace {

using Keys = std::initializer_list<QStringView>;

// Any value as text: numbers without a fraction as whole numbers, a list or
// a map as nothing.
QString configText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  if (v.isDouble()) return JsonNumber::text(v);
  return {};
}

QString configField(const QJsonObject& map, Keys keys) { return configText(DeviceJson::firstPresent(map, keys)); }

// Only the boolean true of the first present key counts ("true" does not).
bool configActive(const QJsonObject& map, Keys keys) {
  const QJsonValue v = DeviceJson::firstPresent(map, keys);
  return v.isBool() && v.toBool();
}

// Takes run-time strings, unlike configField, because a family's name key comes from its registry.
// A null value moves on to the next key, but an empty text, a list or a map ends the search with
// an empty result, and the caller then builds the fallback name.
QString configName(const QJsonObject& map, const QStringList& keys) {
  for (const QString& key : keys) {
    const QJsonValue v = map.value(key);
    if (!v.isUndefined() && !v.isNull()) return configText(v);
  }
  return {};
}

// After isActive is set: the record's own alive flag, else its active one.
void configCommon(ConfigDevice& d, const QJsonObject& map) {
  d.isAlive = DeviceJson::aliveOr(map, d.isActive);
  d.localIP = configField(map, {u"localIP", u"LocalIP"});
  d.userId = configField(map, {u"userId", u"UserId"});
}

// "Extension 1A2B3C", or the bare label without an id.
QString configFallback(const QString& label, const QString& id) {
  return id.isEmpty() ? label : label + QLatin1Char(' ') + ConfigurationDevices::shortId(id);
}


}  // namespace

ConfigDevice ConfigDevice::fromMap(const QJsonObject& map) {
  ConfigDevice d;
  d.id = configField(map, {u"deviceId", u"Id"});
  d.type = QStringLiteral("Extension");
  d.name = configField(map, {u"deviceName", u"DeviceName"});
  if (d.name.isEmpty()) d.name = configFallback(QStringLiteral("Extension"), d.id);
  d.isActive = configActive(map, {u"isActive", u"IsActive", u"IsAlive"});
  configCommon(d, map);
  const QJsonValue count = DeviceJson::firstPresent(map, {u"socketCount", u"SocketCount"});
  bool ok = false;
  // Going through text lets both 4 and "4" give 4. A missing count, a fraction such as 2.5 or a
  // word fails the conversion, and socketCount then stays unset instead of becoming 0.
  const int n = configText(count).trimmed().toInt(&ok);
  if (ok) d.socketCount = n;
  return d;
}

namespace ConfigurationDevices {

// The detectors, then the covers, each in its kind's order.
const std::vector<ConfigDetectorFamily>& detectorFamilies() {
  // Built once on first use, so the returned reference stays valid for the whole run. The position
  // of an entry is also its index in ConfigFamilies::detectors, so the order decides which rules a
  // list is read by.
  static const std::vector<ConfigDetectorFamily> families = [] {
    std::vector<ConfigDetectorFamily> out;
    for (const DetectorKind k : DetectorKindX::all())
      out.push_back({DetectorKindX::controller(k), DetectorKindX::listKey(k), DetectorKindX::nameKey(k),
                     DetectorKindX::englishLabel(k)});
    for (const CoverKind k : CoverKindX::all())
      out.push_back({CoverKindX::controller(k), CoverKindX::listKey(k), CoverKindX::nameKey(k), CoverKindX::englishLabel(k)});
    return out;
  }();
  return families;
}

const std::vector<SensorKind>& sensorKinds() {
  // Keeps the registry's order and takes just the kinds for which raisesAlerts holds. The loader
  // and merge both index by this list, so a change to the filter reaches both at once.
  static const std::vector<SensorKind> kinds = [] {
    std::vector<SensorKind> out;
    for (SensorKind k : SensorKindX::all())
      if (SensorKindX::raisesAlerts(k)) out.push_back(k);
    return out;
  }();
  return kinds;
}

// A seven-character id such as "X1A2B3C" gives "1A2B3C", while "1A2B3C" itself and an empty id
// come back unchanged.
QString shortId(const QString& id) { return id.size() < 7 ? id : id.right(6); }

ConfigDevice temperatureFrom(const QJsonObject& map) {
  ConfigDevice d;
  d.id = configField(map, {u"id", u"Id", u"deviceId"});
  d.type = QStringLiteral("Temperature");
  d.name = configField(map, {u"temperatureName", u"TemperatureName", u"deviceName", u"DeviceName"});
  if (d.name.isEmpty()) d.name = configFallback(QStringLiteral("Temperature"), d.id);
  d.isActive = configActive(map, {u"isActive", u"IsActive", u"IsAlive"});
  configCommon(d, map);
  return d;
}

ConfigDevice hubFrom(const QJsonObject& map) {
  ConfigDevice d;
  d.id = configField(map, {u"deviceId", u"Id"});
  d.type = QStringLiteral("Hub");
  d.name = configField(map, {u"deviceName", u"DeviceName"});
  if (d.name.isEmpty()) d.name = configFallback(QStringLiteral("Hub"), d.id);
  // Hubs are listed whatever their record says about being active. configCommon also falls back to
  // this value, so a hub without an alive flag of its own reads as online.
  d.isActive = true;
  configCommon(d, map);
  return d;
}

// The same steps as temperatureFrom, with the type, the name key and the fallback label taken from
// the family's table entry.
ConfigDevice detectorFrom(const QJsonObject& map, const ConfigDetectorFamily& family) {
  ConfigDevice d;
  d.id = configField(map, {u"id", u"Id", u"deviceId"});
  d.type = family.restType;
  d.name = configName(map, {family.nameKey, QStringLiteral("deviceName"), QStringLiteral("DeviceName")});
  // An empty id would leave the label with a trailing space here, which configFallback avoids for
  // the other families; merge drops detectors without an id, so such a name is not listed.
  if (d.name.isEmpty()) d.name = family.fallbackLabel + QLatin1Char(' ') + shortId(d.id);
  d.isActive = configActive(map, {u"isActive", u"IsActive", u"IsAlive"});
  configCommon(d, map);
  return d;
}

ConfigDevice kindFrom(const QJsonObject& map, SensorKind kind) {
  ConfigDevice d;
  d.id = configField(map, {u"id", u"Id", u"deviceId"});
  d.type = SensorKindX::controller(kind);
  // The kind's own name key goes first, so it wins over the general deviceName when a record holds
  // both.
  d.name = configName(map, {SensorKindX::nameKey(kind), QStringLiteral("deviceName"), QStringLiteral("DeviceName")});
  if (d.name.isEmpty()) d.name = SensorKindX::englishLabel(kind) + QLatin1Char(' ') + shortId(d.id);
  d.isActive = configActive(map, {u"isActive", u"IsActive", u"IsAlive"});
  configCommon(d, map);
  return d;
}

ConfigDevice voiceHubFrom(const QJsonObject& map, const QString& signedInUserId) {
  ConfigDevice d;
  d.id = configField(map, {u"id", u"Id", u"deviceId", u"DeviceId"});
  d.type = QStringLiteral("VoiceHub");
  d.name = configField(map, {u"voiceHubName", u"VoiceHubName", u"deviceName", u"DeviceName"});
  if (d.name.isEmpty()) d.name = QStringLiteral("Voice Hub ") + shortId(d.id);
  d.isActive = configActive(map, {u"isActive", u"IsActive", u"IsAlive", u"isOnline"});
  configCommon(d, map);
  // The signed-in user stands in only when the record has no user key. A key that is there with an
  // empty text keeps the empty userId.
  if (DeviceJson::firstPresent(map, {u"userId", u"UserId"}).isUndefined()) d.userId = signedInUserId;
  return d;
}

ConfigDevice cameraFrom(const QJsonObject& map, const QString& signedInUserId) {
  ConfigDevice d;
  // A camera record names itself by "cameraId"; its "deviceId" is the
  // webcam's own id on the computer that hosts it, never the camera's.
  d.id = configField(map, {u"cameraId", u"CameraId", u"id", u"Id"});
  // A last resort for a record whose camera keys gave no text: merge drops a camera without an id,
  // so this keeps it on the page.
  if (d.id.isEmpty()) d.id = configField(map, {u"deviceId", u"DeviceId"});
  d.type = QStringLiteral("Camera");
  d.name = configField(map, {u"cameraName", u"CameraName", u"deviceName", u"DeviceName", u"name", u"Name"});
  if (d.name.isEmpty()) d.name = QStringLiteral("Camera ") + shortId(d.id);
  d.isActive = configActive(map, {u"isActive", u"IsActive", u"IsAlive", u"isOnline"});
  configCommon(d, map);
  if (DeviceJson::firstPresent(map, {u"userId", u"UserId"}).isUndefined()) d.userId = signedInUserId;
  return d;
}

// Each family gets a list of its own first, because later families are checked against the ids of
// earlier ones. The blocks therefore have to run in this order: strips, temperatures, hubs and
// detectors before the kinds, and all of those before the user hubs.
QList<ConfigDevice> merge(const ConfigFamilies& f, const QString& signedInUserId) {
  QList<ConfigDevice> strips;
  for (const QJsonObject& m : f.strips) {
    ConfigDevice d = ConfigDevice::fromMap(m);
    // An inactive strip leaves no trace: its id does not enter the sets below, so it does not
    // block a later record with the same id.
    if (d.isActive) strips.append(std::move(d));
  }
  QList<ConfigDevice> temperatures;
  for (const QJsonObject& m : f.temperatures) {
    ConfigDevice d = temperatureFrom(m);
    if (d.isActive) temperatures.append(std::move(d));
  }
  QList<ConfigDevice> hubs;
  // No filter here, since hubFrom marks each hub active. A hub without an id is kept too.
  for (const QJsonObject& m : f.hubs) hubs.append(hubFrom(m));

  QList<ConfigDevice> detectors;
  const auto& families = detectorFamilies();
  // The double bound keeps the index valid for both lists. With fewer lists than families the rest
  // count as having no devices, and surplus lists are ignored.
  for (qsizetype i = 0; i < f.detectors.size() && i < qsizetype(families.size()); ++i)
    for (const QJsonObject& m : f.detectors[i]) {
      ConfigDevice d = detectorFrom(m, families[size_t(i)]);
      if (!d.id.isEmpty()) detectors.append(std::move(d));
    }

  // Ids already listed, so that a device answered by both an older family and a sensor kind gives
  // one row. With "A1" among the detectors, a kind record "A1" is skipped and the detector's row
  // stays.
  QSet<QString> seen;
  for (const QList<ConfigDevice>* list : {&strips, &temperatures, &hubs, &detectors})
    for (const ConfigDevice& d : *list) seen.insert(d.id);
  const auto& kinds = sensorKinds();
  for (qsizetype i = 0; i < f.kinds.size() && i < qsizetype(kinds.size()); ++i)
    for (const QJsonObject& m : f.kinds[i]) {
      ConfigDevice d = kindFrom(m, kinds[size_t(i)]);
      if (d.id.isEmpty() || seen.contains(d.id)) continue;
      // Recording the id at once also stops a second record with the same id within the kinds, in
      // this list or a later one.
      seen.insert(d.id);
      detectors.append(std::move(d));
    }

  // Against the families so far only: two entries of the device list with one id both stay.
  QSet<QString> listed;
  // Collected afresh after the kinds were added to detectors, so a hub of the device list is also
  // checked against them.
  for (const QList<ConfigDevice>* list : {&strips, &temperatures, &hubs, &detectors})
    for (const ConfigDevice& d : *list) listed.insert(d.id);
  QList<ConfigDevice> userHubs;
  for (const ConfigFamilies::UserHub& h : f.userHubs) {
    if (listed.contains(h.id)) continue;
    ConfigDevice d;
    d.id = h.id;
    d.type = QStringLiteral("Hub");
    d.name = h.name.isEmpty() ? QStringLiteral("Hub ") + shortId(h.id) : h.name;
    // The device list gives one online flag, which fills both fields. There is no address in it,
    // so localIP stays empty.
    d.isActive = h.online;
    d.isAlive = h.online;
    d.userId = signedInUserId;
    userHubs.append(std::move(d));
  }

  // Voice hubs and cameras are not compared with the ids above; only a missing id keeps one out.
  QList<ConfigDevice> voiceHubs;
  for (const QJsonObject& m : f.voiceHubs) {
    ConfigDevice d = voiceHubFrom(m, signedInUserId);
    if (!d.id.isEmpty()) voiceHubs.append(std::move(d));
  }
  QList<ConfigDevice> cameras;
  for (const QJsonObject& m : f.cameras) {
    ConfigDevice d = cameraFrom(m, signedInUserId);
    if (!d.id.isEmpty()) cameras.append(std::move(d));
  }

  QList<ConfigDevice> out;
  out.reserve(strips.size() + temperatures.size() + hubs.size() + detectors.size() + userHubs.size() +
              voiceHubs.size() + cameras.size());
  // The lists are moved out in page order, so they must not be read after this loop. The pointers
  // are non-const for that reason.
  for (QList<ConfigDevice>* list : {&strips, &temperatures, &hubs, &detectors, &userHubs, &voiceHubs, &cameras})
    out.append(std::move(*list));
  return out;
}

}  // namespace ConfigurationDevices
