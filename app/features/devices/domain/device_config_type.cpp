/*
 * Builds one table row per device type, giving its name, route words, backend list and icon, and
 * serves lookups from it. Small builders fill the rows, each for a family of devices, and a switch
 * picks the builder for a type. The table is made once, on first use, and is indexed by the type's
 * number, so its order has to match the enumeration. Route text is turned into a type by searching
 * the rows' words, and the route's argument map is read separately, with defaults for what is
 * missing.
 */
#include "features/devices/domain/device_config_type.h"

#include "core/shared/models/device_kinds/cover_kind.h"
#include "core/shared/models/device_kinds/detector_kind.h"
#include "core/shared/models/device_kinds/sensor_kind.h"
#include "core/shared/utils/json_read.h"

#include <QLatin1String>
#include <QVariantMap>

#include <utility>

namespace {

// With listsByUser the list path and keys follow from the resource name: "Temperature" gives
// "/Temperature/getByUserId" and looks for the list under the camel form plus "s", then under
// "Temperatures". A type whose answer does not fit that pattern passes false and sets both itself,
// or leaves them empty when it has no list.
DeviceConfigKind configKind(DeviceConfigType type, const QString& name, QStringList words, const QString& resource,
                            const QString& iconAsset, bool listsByUser = true) {
  DeviceConfigKind k{type, name, std::move(words), {}, {}, resource, iconAsset};
  if (listsByUser) {
    k.listPath = u'/' + resource + QStringLiteral("/getByUserId");
    k.listKeys = {JsonRead::camel(resource) + u's', resource + u's'};
  }
  return k;
}

QString icon(const char* name) { return QStringLiteral("assets/icons/%1.svg").arg(QLatin1String(name)); }

// A detector is configured as its resource: "flameDetector", routed by "flamedetector".
DeviceConfigKind detectorKind(DeviceConfigType type, DetectorKind kind) {
  const QString resource = DetectorKindX::controller(kind);
  return configKind(type, JsonRead::camel(resource), {resource.toLower()}, resource,
                    QStringLiteral("assets/icons/%1.svg").arg(DetectorKindX::name(kind)));
}

DeviceConfigKind coverKind(DeviceConfigType type, CoverKind kind) {
  return configKind(type, CoverKindX::name(kind), {CoverKindX::name(kind).toLower()}, CoverKindX::controller(kind),
                    CoverKindX::iconAsset(kind));
}

// One case per type and no default: a type without its row does not build.
DeviceConfigKind deviceConfigRow(DeviceConfigType type) {
  // Row names must not be empty, because deviceConfigKinds() takes an empty name as the end of the
  // table.
  switch (type) {
    case DeviceConfigType::extension:
      // No route word selects this row; deviceTypeFromArg() falls back to it when no other row
      // matches.
      return configKind(type, QStringLiteral("extension"), {}, QStringLiteral("Extension"), icon("socket"), false);
    case DeviceConfigType::temperature:
      return configKind(type, QStringLiteral("temperature"), {QStringLiteral("temperature")}, QStringLiteral("Temperature"),
                        icon("temperature"));
    case DeviceConfigType::camera: {
      DeviceConfigKind camera = configKind(type, QStringLiteral("camera"), {QStringLiteral("camera"), QStringLiteral("cameras")},
                                           QStringLiteral("Cameras"), icon("camera"), false);
      camera.listPath = QStringLiteral("/cameras");
      camera.listKeys = {QStringLiteral("cameras"), QStringLiteral("Cameras")};
      return camera;
    }
    case DeviceConfigType::flameDetector:
      return detectorKind(type, DetectorKind::flame);
    case DeviceConfigType::gasDetector:
      return detectorKind(type, DetectorKind::gas);
    case DeviceConfigType::smokeDetector:
      return detectorKind(type, DetectorKind::smoke);
    case DeviceConfigType::curtain:
      return coverKind(type, CoverKind::curtain);
    case DeviceConfigType::garageDoor:
      return coverKind(type, CoverKind::garageDoor);
    case DeviceConfigType::window:
      return coverKind(type, CoverKind::window);
    case DeviceConfigType::doorRail:
      return coverKind(type, CoverKind::doorRail);
    case DeviceConfigType::blind:
      return coverKind(type, CoverKind::blind);
    case DeviceConfigType::voiceHub:
      return configKind(type, QStringLiteral("voiceHub"), {QStringLiteral("voicehub")}, QStringLiteral("VoiceHub"), icon("mic"));
    case DeviceConfigType::hub: {
      // The path has the usual form, but the list may also sit under "value", so path and keys are
      // written out here.
      DeviceConfigKind hub = configKind(type, SensorKindX::name(SensorKind::hub),
                                        {QStringLiteral("hub"), QStringLiteral("hublite"), QStringLiteral("mainhub"),
                                         QStringLiteral("raspberryhub"), QStringLiteral("maincontroller"),
                                         QStringLiteral("maincontrollerhub")},
                                        SensorKindX::controller(SensorKind::hub), icon("hub"), false);
      hub.listPath = QStringLiteral("/Hub/getByUserId");
      hub.listKeys = {QStringLiteral("Hubs"), QStringLiteral("hubs"), QStringLiteral("value")};
      return hub;
    }
  }
  // Past the last type.
  return {};
}

}  // namespace

// The types run from 0 to the first value without a row.
const QList<DeviceConfigKind>& deviceConfigKinds() {
  // The static is initialized once, even with several threads, and never changes afterwards, so
  // references into it stay valid until the program ends.
  static const QList<DeviceConfigKind> kinds = [] {
    QList<DeviceConfigKind> out;
    for (int i = 0;; ++i) {
      DeviceConfigKind k = deviceConfigRow(static_cast<DeviceConfigType>(i));
      // The enumeration has int beneath it, so casting a number past the last type is allowed: 0
      // to 12 have rows, 13 matches no case and comes back with an empty name. This needs the
      // values to stay contiguous from 0; a gap would cut off every type after it.
      if (k.name.isEmpty()) return out;
      out.append(std::move(k));
    }
  }();
  return kinds;
}

const DeviceConfigKind& deviceConfigKind(DeviceConfigType type) {
  // The type's number is the position, so extension is row 0 and hub is row 12. A value outside
  // the enumeration has no row to return.
  return deviceConfigKinds().at(static_cast<qsizetype>(type));
}

QString deviceConfigTypeText(DeviceConfigType type) {
  return QStringLiteral("DeviceConfigType.") + deviceConfigKind(type).name;
}

DeviceConfigType deviceTypeFromArg(const QString& text) {
  // The rows hold their words in lower case and are compared exactly, so " Cameras " selects
  // camera while "camera 1" falls through to extension.
  const QString word = text.trimmed().toLower();
  for (const DeviceConfigKind& k : deviceConfigKinds())
    if (k.words.contains(word)) return k.type;
  return DeviceConfigType::extension;
}

bool rawIsPlugArg(const QString& text) {
  // Stricter than deviceTypeFromArg(): an unknown word such as "lamp" becomes extension there but
  // is no plug here.
  const QString word = text.trimmed().toLower();
  return word.isEmpty() || word == u"extension" || word == u"socket" || word == u"plug";
}

bool DeviceConfigPath::isUsableId(const QString& id) {
  if (id.trimmed().isEmpty()) return false;
  // The id is tested as given, not trimmed. Separators would split it into further path entries or
  // start a query or fragment, and ".." is refused anywhere in it, so "a..b" fails too.
  for (const QChar c : id)
    if (c == u'/' || c == u'\\' || c == u'?' || c == u'#') return false;
  return !id.contains(QStringLiteral(".."));
}

DeviceConfigArgs DeviceConfigArgs::fromRoute(const QVariant& arguments) {
  DeviceConfigArgs a;
  if (arguments.typeId() != QMetaType::QVariantMap) return a;
  const QVariantMap map = arguments.toMap();
  auto text = [&map](const char* key) {
    const QVariant v = map.value(QLatin1String(key));
    return v.isValid() && !v.isNull() ? v.toString() : QString();
  };
  a.deviceId = text("deviceId");
  a.deviceName = text("deviceName");
  a.deviceType = text("deviceType");
  const QVariant owner = map.value(QStringLiteral("isOwner"));
  // The default of true survives only a missing or null value. Text such as "true" or the number 1
  // makes this false, since the type is checked before the value.
  if (owner.isValid() && !owner.isNull()) a.isOwner = owner.typeId() == QMetaType::Bool && owner.toBool();
  return a;
}
