/*
 * Keeps what the app knows about a sensor kind as one compile-time row per enumeration value, and
 * answers the lookups of SensorKindX by reading fields of that row. sensorRow() is the single
 * source: the count, the list of kinds, the search by name and the alert texts all go through it.
 * The keys for ids, lists and names are not stored but built from the row's resource name. There
 * is no mutable state, so the lookups may be called in any order.
 */
#include "core/shared/models/device_kinds/sensor_kind.h"

#include "core/shared/models/device_kinds/device_kind_table.h"
#include "core/shared/utils/json_read.h"
#include "l10n/app_localizations.h"
#include "l10n/keys/sensor.h"

#include <cstddef>

namespace {

// A number an alert rule may compare with a threshold.
struct RuleNumber {
  // A null key marks an unused slot; ruleTexts() leaves such slots out.
  const char16_t* key = nullptr;
  const char16_t* label = nullptr;
};

// Shared by the rows that test the same key under the same label. A row that needs another label
// for the key, as soilProbe does for tempC, spells out its own pair.
constexpr RuleNumber kRuleTempC{u"tempC", u"Temperature (°C)"};
constexpr RuleNumber kRuleRise{u"riseCPerMin", u"Rise (°C/min)"};
constexpr RuleNumber kRuleBattery{u"batteryPercent", u"Battery (%)"};

// Filled by position in sensorRow(). Most of the fields are plain text pointers of one type, so
// two texts in the wrong order still compile; a new field has to go in at the same place in the
// rows.
struct SensorKindRow {
  // Null only in the empty row past the last kind, which is where countOf() stops counting. A real
  // row with a null name would cut off the kinds after it.
  const char16_t* name = nullptr;
  // The backend resource; every other key of the kind is derived from it.
  const char16_t* controller = nullptr;
  // Its English text is also the name an unnamed device of the kind is given.
  DeviceKindTable::Getter label;
  // How the device's live topics begin, lower case, and another beginning
  // some devices use.
  const char16_t* topic = nullptr;
  // Null when the kind has a single beginning; topicPrefixes() tests for that.
  const char16_t* topicAlias = nullptr;
  // The label of the kind's detected flag in an alert rule; none for a kind
  // that raises no alerts.
  const char16_t* detected = nullptr;
  // What a rule may test besides the alarm and detected flags.
  std::array<RuleNumber, 2> numbers{};
  const char16_t* alarm = u"Alarm";
};

// One case per kind and no default: a kind without its row does not build.
constexpr SensorKindRow sensorRow(SensorKind kind) {
  // Has to stay usable in a constant expression, since the count and the list of kinds are
  // computed from it while compiling.
  switch (kind) {
    case SensorKind::hub:
      // The null before the numbers is the detected text. It alone makes raisesAlerts() false and
      // ruleTexts() empty for the hub, even though the row has an alarm text.
      return {u"hub", u"Hub", tx::sensorKindHub, u"hub", nullptr, nullptr, {{{}, {}}}, u"Alarm"};
    case SensorKind::irrigation:
      return {u"irrigation", u"Irrigation", tx::sensorKindIrrigation, u"irrigation", nullptr, u"Irrigation active", {{{}, {}}}, u"Alarm"};
    case SensorKind::waterFlow:
      return {u"waterFlow", u"WaterFlow", tx::sensorKindWaterFlow, u"waterflow", nullptr, u"Flow detected", {{{}, {}}}, u"Alarm"};
    case SensorKind::wallSwitch:
      return {u"wallSwitch", u"WallSwitch", tx::sensorKindWallSwitch, u"wallswitch", nullptr, u"Switch activated", {{{}, {}}}, u"Alarm"};
    case SensorKind::probeThermometer:
      // The only row with a second beginning: topicPrefixes() returns "probethermometer", then
      // "probetemp".
      return {u"probeThermometer", u"ProbeThermometer", tx::sensorKindProbeThermometer, u"probethermometer", u"probetemp", u"Reading available", {{kRuleTempC, {}}}, u"Alarm"};
    case SensorKind::sceneButton:
      return {u"sceneButton", u"SceneButton", tx::sensorKindSceneButton, u"scenebutton", nullptr, u"Button pressed", {{{}, {}}}, u"Alarm"};
    case SensorKind::dimmer:
      // The key irLevel is shared with smartBulb, but the label differs, so the pair is written
      // out in both rows.
      return {u"dimmer", u"Dimmer", tx::sensorKindDimmer, u"dimmer", nullptr, u"Dimmer active", {{{u"irLevel", u"Dimmer level"}, {}}}, u"Alarm"};
    case SensorKind::airQuality:
      return {u"airQuality", u"AirQuality", tx::sensorKindAirQuality, u"airquality", nullptr, u"Poor air quality", {{{}, {}}}, u"Alarm"};
    case SensorKind::gardenTap:
      return {u"gardenTap", u"GardenTap", tx::sensorKindGardenTap, u"gardentap", nullptr, u"Tap open", {{{}, {}}}, u"Alarm"};
    case SensorKind::dinRelay:
      return {u"dinRelay", u"DinRelay", tx::sensorKindDinRelay, u"dinrelay", nullptr, u"Relay activated", {{{}, {}}}, u"Alarm"};
    case SensorKind::presenceSensor:
      // The topic is not always the resource name in lower case: here it is "presence", not
      // "presencesensor". That is why it is stored and not derived; multiZoneIrrigation,
      // greenhouseClimate and waterTankLevel differ as well.
      return {u"presenceSensor", u"PresenceSensor", tx::sensorKindPresenceSensor, u"presence", nullptr, u"Presence detected", {{{}, {}}}, u"Alarm"};
    case SensorKind::smartBulb:
      return {u"smartBulb", u"SmartBulb", tx::sensorKindSmartBulb, u"smartbulb", nullptr, u"Bulb on", {{{u"irLevel", u"Brightness level"}, {}}}, u"Alarm"};
    case SensorKind::einkDisplay:
      return {u"einkDisplay", u"EinkDisplay", tx::sensorKindEinkDisplay, u"einkdisplay", nullptr, u"Display active", {{{}, {}}}, u"Alarm"};
    case SensorKind::gpsTracker:
      return {u"gpsTracker", u"GpsTracker", tx::sensorKindGpsTracker, u"gpstracker", nullptr, u"GPS fix available", {{kRuleBattery, {}}}, u"Alarm"};
    case SensorKind::carController:
      return {u"carController", u"CarController", tx::sensorKindCarController, u"carcontroller", nullptr, u"Controller active", {{{}, {}}}, u"Alarm"};
    case SensorKind::plantWatering:
      return {u"plantWatering", u"PlantWatering", tx::sensorKindPlantWatering, u"plantwatering", nullptr, u"Watering active", {{{}, {}}}, u"Alarm"};
    case SensorKind::agriWeather:
      // Both slots are taken. A kind with a third number needs a larger array in SensorKindRow.
      return {u"agriWeather", u"AgriWeather", tx::sensorKindAgriWeather, u"agriweather", nullptr, u"Reading available", {{kRuleTempC, kRuleRise}}, u"Alarm"};
    case SensorKind::soilProbe:
      return {u"soilProbe", u"SoilProbe", tx::sensorKindSoilProbe, u"soilprobe", nullptr, u"Reading available", {{{u"tempC", u"Soil temp (°C)"}, {}}}, u"Alarm"};
    case SensorKind::multiZoneIrrigation:
      return {u"multiZoneIrrigation", u"MultiZoneIrrigation", tx::sensorKindMultiZoneIrrigation, u"multizoneirrig", nullptr, u"Zone active", {{{}, {}}}, u"Alarm"};
    case SensorKind::greenhouseClimate:
      return {u"greenhouseClimate", u"GreenhouseClimate", tx::sensorKindGreenhouseClimate, u"greenhouse", nullptr, u"Reading available", {{kRuleTempC, kRuleRise}}, u"Alarm"};
    case SensorKind::waterTankLevel:
      return {u"waterTankLevel", u"WaterTankLevel", tx::sensorKindWaterTankLevel, u"watertank", nullptr, u"Level reading", {{{}, {}}}, u"Alarm"};
    case SensorKind::frostAlarm:
      // The only row whose alarm text is not the plain "Alarm".
      return {u"frostAlarm", u"FrostAlarm", tx::sensorKindFrostAlarm, u"frostalarm", nullptr, u"Frost detected", {{kRuleTempC, {}}}, u"Frost alarm"};
    case SensorKind::fertigation:
      return {u"fertigation", u"Fertigation", tx::sensorKindFertigation, u"fertigation", nullptr, u"Fertigation active", {{{}, {}}}, u"Alarm"};
    case SensorKind::loraGateway:
      return {u"loraGateway", u"LoraGateway", tx::sensorKindLoraGateway, u"loragateway", nullptr, u"Gateway online", {{{}, {}}}, u"Alarm"};
    case SensorKind::siloMonitor:
      return {u"siloMonitor", u"SiloMonitor", tx::sensorKindSiloMonitor, u"silomonitor", nullptr, u"Reading available", {{{}, {}}}, u"Alarm"};
    case SensorKind::livestockCollar:
      return {u"livestockCollar", u"LivestockCollar", tx::sensorKindLivestockCollar, u"livestockcollar", nullptr, u"Collar active", {{kRuleBattery, {}}}, u"Alarm"};
  }
  // Past the last kind.
  return {};
}

// Counts from hub at 0 to livestockCollar at 25; value 26 falls out of the switch and gets the
// empty row, so the count is 26.
constexpr std::size_t kSensorKindCount = DeviceKindTable::countOf<SensorKind>(sensorRow);
// decltype only looks at the return type and does not call all(). A new kind means changing the 26
// in the header and in both places in all() below.
static_assert(kSensorKindCount == DeviceKindTable::sizeOf<decltype(SensorKindX::all())>, "SensorKindX::all() holds every kind");

// Lowers the start of the resource name, "WallSwitch" to "wallSwitch". The three keys built on it
// differ only in their ending, so renaming a resource changes them together.
QString lowerController(SensorKind kind) { return JsonRead::camel(QString::fromUtf16(sensorRow(kind).controller)); }

}  // namespace

namespace SensorKindX {

const std::array<SensorKind, 26>& all() {
  // Built while compiling and kept for the whole run, so the returned reference stays valid for
  // callers that hold on to it.
  static constexpr std::array<SensorKind, 26> kinds = DeviceKindTable::valuesOf<SensorKind, kSensorKindCount>();
  return kinds;
}

// Tries the rows in enumeration order and compares case too: "waterFlow" is found, the resource
// name "WaterFlow" is not.
std::optional<SensorKind> byName(QStringView name) { return DeviceKindTable::byName<SensorKind, kSensorKindCount>(sensorRow, name); }

QString name(SensorKind kind) { return QString::fromUtf16(sensorRow(kind).name); }
QString controller(SensorKind kind) { return QString::fromUtf16(sensorRow(kind).controller); }
QString idParam(SensorKind kind) { return lowerController(kind) + QStringLiteral("Id"); }
QString listKey(SensorKind kind) { return lowerController(kind) + u's'; }
QString nameKey(SensorKind kind) { return lowerController(kind) + QStringLiteral("Name"); }

QString englishLabel(SensorKind kind) {
  // Created on the first call and then reused, so the English text does not depend on the language
  // the user has chosen.
  static const AppLocalizationsEn english;
  return label(kind, english);
}
QString label(SensorKind kind, const AppLocalizations& l10n) { return l10n.text(sensorRow(kind).label); }

QStringList topicPrefixes(SensorKind kind) {
  const SensorKindRow row = sensorRow(kind);
  QStringList out{QString::fromUtf16(row.topic)};
  // Appended second, so the first entry is the main beginning for any kind.
  if (row.topicAlias) out.append(QString::fromUtf16(row.topicAlias));
  return out;
}

// Tests the same field as ruleTexts(), so the two agree on which kinds have rules.
bool raisesAlerts(SensorKind kind) { return sensorRow(kind).detected != nullptr; }

std::optional<SensorRuleTexts> ruleTexts(SensorKind kind) {
  const SensorKindRow row = sensorRow(kind);
  if (!row.detected) return std::nullopt;
  // Alarm comes first, then detected, as SensorRuleTexts declares them; both are QString, so the
  // compiler would not notice a swap.
  SensorRuleTexts out{QString::fromUtf16(row.alarm), QString::fromUtf16(row.detected), {}};
  // Keeps the order of the row. For frostAlarm the result is "Frost alarm", "Frost detected" and
  // the one pair tempC with "Temperature (°C)"; for irrigation the list stays empty.
  for (const RuleNumber& n : row.numbers)
    if (n.key) out.numbers.append({QString::fromUtf16(n.key), QString::fromUtf16(n.label)});
  return out;
}

}  // namespace SensorKindX
