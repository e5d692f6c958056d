// The registry of device kinds, pinned row by row: the sensor, detector and
// cover kinds with their derived keys, the detector type table, the delete
// routes, and how readings and loosely written kinds are read.

#include "core/shared/models/device_kinds/cover_kind.h"
#include "core/shared/models/device_kinds/detector_kind.h"
#include "core/shared/models/device_kinds/detector_metric.h"
#include "core/shared/models/device_kinds/detector_type.h"
#include "core/shared/models/device_kinds/device_delete_routes.h"
#include "core/shared/models/device_kinds/sensor_kind.h"
#include "core/i18n/app_locale.h"
#include "l10n/keys/common.h"
#include "l10n/keys/devices.h"
#include "l10n/keys/sensor.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <QVariant>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Labels in this language are compared with literal text, while German ones are compared with
// entries of the catalogue.
const AppLocalizationsEn kEnglish;

// The caller owns the catalogue and must hold the pointer for as long as it uses it. Expected
// German texts are fetched by key, so rewording a translation does not break these tests.
std::unique_ptr<AppLocalizations> german() { return lookupAppLocalizations(AppLocale(QStringLiteral("de"))); }

// Flattens an option to one line, such as "coAlarm|CO alarm|bool", so a whole list compares in one
// check and a mismatch prints as readable text.
QStringList optionTexts(const QList<DetectorMetricOption>& options) {
  QStringList out;
  for (const DetectorMetricOption& o : options) out << o.key + u'|' + o.label + (o.isBool ? "|bool" : "|number");
  return out;
}

// The same for metrics, with five fields: keys joined by a slash, label, unit, decimals and type.
// The unit carries its own leading blank, as in "tempC/TempC|Temp| °C|1|number", and an empty unit
// leaves two bars side by side.
QStringList metricTexts(const QList<DetectorMetric>& metrics) {
  QStringList out;
  for (const DetectorMetric& m : metrics)
    out << m.keys.join(u'/') + u'|' + m.label + u'|' + m.unit + u'|' + QString::number(m.decimals) +
               (m.isBool ? "|bool" : "|number");
  return out;
}

// The seven values every sensor row shows; only the detected flag depends on the kind.
QStringList sensorMetricTexts(const QString& controller) {
  // Only the first letter is lowered, so WaterFlow gives "waterFlowDetected/WaterFlowDetected" as
  // the two spellings of the flag.
  const QString camel = controller.left(1).toLower() + controller.mid(1);
  return {camel + "Detected/" + controller + "Detected|Detected||0|bool",
          "irLevel/IrLevel|IR level||0|number",
          "tempC/TempC|Temp| °C|1|number",
          "riseCPerMin/RiseCPerMin|Rise| °C/min|1|number",
          "buzzer/Buzzer|Buzzer||0|bool",
          "relay/Relay|Relay||0|bool",
          "batteryPercent/BatteryPercent|Battery| %|0|number"};
}

TEST(SensorKinds, EveryKindWithItsDerivedKeysInOrder) {
  struct Row {
    SensorKind kind;
    QString name, controller, idParam, listKey, nameKey, english;
  };
  // Three columns follow from the name: the name plus Id, plus a bare s, and plus Name. The list
  // keys therefore include wallSwitchs and airQualitys; they are matched as written, and a tidier
  // plural would fail here. The English label is not derived, as "Water Flow Meter" for waterFlow
  // shows.
  const std::vector<Row> rows{
      {SensorKind::hub, "hub", "Hub", "hubId", "hubs", "hubName", "Hub"},
      {SensorKind::irrigation, "irrigation", "Irrigation", "irrigationId", "irrigations", "irrigationName", "Irrigation"},
      {SensorKind::waterFlow, "waterFlow", "WaterFlow", "waterFlowId", "waterFlows", "waterFlowName", "Water Flow Meter"},
      {SensorKind::wallSwitch, "wallSwitch", "WallSwitch", "wallSwitchId", "wallSwitchs", "wallSwitchName", "In-wall Switch"},
      {SensorKind::probeThermometer, "probeThermometer", "ProbeThermometer", "probeThermometerId", "probeThermometers",
       "probeThermometerName", "Probe Thermometer"},
      {SensorKind::sceneButton, "sceneButton", "SceneButton", "sceneButtonId", "sceneButtons", "sceneButtonName", "Scene Button"},
      {SensorKind::dimmer, "dimmer", "Dimmer", "dimmerId", "dimmers", "dimmerName", "Dimmer"},
      {SensorKind::airQuality, "airQuality", "AirQuality", "airQualityId", "airQualitys", "airQualityName", "Air Quality"},
      {SensorKind::gardenTap, "gardenTap", "GardenTap", "gardenTapId", "gardenTaps", "gardenTapName", "Garden Tap"},
      {SensorKind::dinRelay, "dinRelay", "DinRelay", "dinRelayId", "dinRelays", "dinRelayName", "DIN-rail Relay"},
      {SensorKind::presenceSensor, "presenceSensor", "PresenceSensor", "presenceSensorId", "presenceSensors",
       "presenceSensorName", "Presence Sensor"},
      {SensorKind::smartBulb, "smartBulb", "SmartBulb", "smartBulbId", "smartBulbs", "smartBulbName", "Smart Bulb"},
      {SensorKind::einkDisplay, "einkDisplay", "EinkDisplay", "einkDisplayId", "einkDisplays", "einkDisplayName", "E-ink Display"},
      {SensorKind::gpsTracker, "gpsTracker", "GpsTracker", "gpsTrackerId", "gpsTrackers", "gpsTrackerName", "GPS Tracker"},
      {SensorKind::carController, "carController", "CarController", "carControllerId", "carControllers",
       "carControllerName", "Car Controller"},
      {SensorKind::plantWatering, "plantWatering", "PlantWatering", "plantWateringId", "plantWaterings",
       "plantWateringName", "Plant Watering"},
      {SensorKind::agriWeather, "agriWeather", "AgriWeather", "agriWeatherId", "agriWeathers", "agriWeatherName",
       "Weather Station"},
      {SensorKind::soilProbe, "soilProbe", "SoilProbe", "soilProbeId", "soilProbes", "soilProbeName", "Soil Probe"},
      {SensorKind::multiZoneIrrigation, "multiZoneIrrigation", "MultiZoneIrrigation", "multiZoneIrrigationId",
       "multiZoneIrrigations", "multiZoneIrrigationName", "Multi-Zone Irrigation"},
      {SensorKind::greenhouseClimate, "greenhouseClimate", "GreenhouseClimate", "greenhouseClimateId",
       "greenhouseClimates", "greenhouseClimateName", "Greenhouse Climate"},
      {SensorKind::waterTankLevel, "waterTankLevel", "WaterTankLevel", "waterTankLevelId", "waterTankLevels",
       "waterTankLevelName", "Tank / Pump Monitor"},
      {SensorKind::frostAlarm, "frostAlarm", "FrostAlarm", "frostAlarmId", "frostAlarms", "frostAlarmName", "Frost Alarm"},
      {SensorKind::fertigation, "fertigation", "Fertigation", "fertigationId", "fertigations", "fertigationName", "Fertigation"},
      {SensorKind::loraGateway, "loraGateway", "LoraGateway", "loraGatewayId", "loraGateways", "loraGatewayName", "LoRa Gateway"},
      {SensorKind::siloMonitor, "siloMonitor", "SiloMonitor", "siloMonitorId", "siloMonitors", "siloMonitorName", "Silo Monitor"},
      {SensorKind::livestockCollar, "livestockCollar", "LivestockCollar", "livestockCollarId", "livestockCollars",
       "livestockCollarName", "Livestock Collar"},
  };
  // The loop indexes all() by row number, so unequal lengths have to stop the test before it reads
  // out of range.
  ASSERT_EQ(SensorKindX::all().size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.name.toStdString());
    EXPECT_EQ(SensorKindX::all()[i], r.kind);
    // The enum value must equal the position in all(): hub is 0, irrigation 1 and livestockCollar
    // 25. A kind added in the middle shifts the ones after it in both places.
    EXPECT_EQ(static_cast<std::size_t>(r.kind), i);
    EXPECT_EQ(SensorKindX::name(r.kind), r.name);
    // byName must undo name, so a kind survives being turned into text and back.
    EXPECT_EQ(SensorKindX::byName(r.name), r.kind);
    EXPECT_EQ(SensorKindX::controller(r.kind), r.controller);
    EXPECT_EQ(SensorKindX::idParam(r.kind), r.idParam);
    EXPECT_EQ(SensorKindX::listKey(r.kind), r.listKey);
    EXPECT_EQ(SensorKindX::nameKey(r.kind), r.nameKey);
    EXPECT_EQ(SensorKindX::label(r.kind, kEnglish), r.english);
  }
  // byName wants the exact name, so the controller's spelling finds nothing. A name that belongs
  // to DetectorKind, as on the next line, is unknown here too.
  EXPECT_EQ(SensorKindX::byName(u"WaterFlow"), std::nullopt);
  EXPECT_EQ(SensorKindX::byName(u"smoke"), std::nullopt);
}

// The controller is the capitalised name plus Detector. The order is flame, gas, smoke, the
// reverse of the first three rows of kDetectorTypes(), so an index into one list must not be used
// on the other.
TEST(DetectorKinds, TheThreeSafetyDetectors) {
  struct Row {
    DetectorKind kind;
    QString name, controller, listKey, english;
  };
  const std::vector<Row> rows{
      {DetectorKind::flame, "flame", "FlameDetector", "flameDetectors", "Flame detector"},
      {DetectorKind::gas, "gas", "GasDetector", "gasDetectors", "Gas detector"},
      {DetectorKind::smoke, "smoke", "SmokeDetector", "smokeDetectors", "Smoke detector"},
  };
  ASSERT_EQ(DetectorKindX::all().size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.name.toStdString());
    EXPECT_EQ(DetectorKindX::all()[i], r.kind);
    EXPECT_EQ(DetectorKindX::name(r.kind), r.name);
    EXPECT_EQ(DetectorKindX::byName(r.name), r.kind);
    EXPECT_EQ(DetectorKindX::controller(r.kind), r.controller);
    EXPECT_EQ(DetectorKindX::listKey(r.kind), r.listKey);
    // This label has a small "detector", while the type row for the same device is labelled "Flame
    // Detector". They are separate texts, and changing one does not change the other.
    EXPECT_EQ(DetectorKindX::label(r.kind, kEnglish), r.english);
  }
}

TEST(DetectorTypes, EveryRowWithItsRuleOptionsAndMetrics) {
  // The two lists hold the flattened lines that optionTexts and metricTexts produce, so an
  // expected entry must follow their format exactly.
  struct Row {
    QString id, controller, idParam, listKey, nameKey, label;
    QStringList options;
    QStringList metrics;  // empty: the sensor metrics of `controller`
  };
  // Smoke, gas and flame spell out their own metrics; the 25 rows after them follow the order of
  // SensorKind without hub and leave that column empty. The options start with alarm, then the id
  // plus Detected. In the sensor rows anything further is a number, such as tempC for soilProbe.
  const std::vector<Row> rows{
      {"smoke", "SmokeDetector", "smokeDetectorId", "smokeDetectors", "smokeDetectorName", "Smoke Detector",
       {"alarm|Alarm|bool", "smokeDetected|Smoke detected|bool", "interconnectAlarm|Interconnect alarm|bool",
        "smokePctObsc|Obscuration (%/ft)|number"},
       {"smokePctObsc/SmokePctObsc|Obscuration| %/ft|1|number", "smokeDetected/SmokeDetected|Smoke||0|bool",
        "sounder/Sounder|Sounder||0|bool", "interconnectAlarm/InterconnectAlarm|Interconnect||0|bool",
        "hush/Hush|Hush||0|bool"}},
      {"gas", "GasDetector", "gasDetectorId", "gasDetectors", "gasDetectorName", "Gas Detector",
       {"alarm|Alarm|bool", "gasDetected|Gas detected|bool", "coAlarm|CO alarm|bool", "lpgPpm|LPG (ppm)|number",
        "coPpm|CO (ppm)|number"},
       {"lpgPpm/LpgPpm|LPG| ppm|0|number", "coPpm/CoPpm|CO| ppm|0|number", "gasDetected/GasDetected|Gas||0|bool",
        "coAlarm/CoAlarm|CO alarm||0|bool", "valve/Valve|Valve||0|bool", "buzzer/Buzzer|Buzzer||0|bool"}},
      {"flame", "FlameDetector", "flameDetectorId", "flameDetectors", "flameDetectorName", "Flame Detector",
       {"alarm|Alarm|bool", "flameDetected|Flame detected|bool", "irLevel|IR level|number",
        "tempC|Temperature (°C)|number", "riseCPerMin|Rise (°C/min)|number"},
       {"irLevel/IrLevel|IR level||0|number", "tempC/TempC|Temp| °C|1|number",
        "riseCPerMin/RiseCPerMin|Rise| °C/min|1|number", "flameDetected/FlameDetected|Flame||0|bool",
        "buzzer/Buzzer|Buzzer||0|bool", "relay/Relay|Relay||0|bool"}},
      {"irrigation", "Irrigation", "irrigationId", "irrigations", "irrigationName", "Irrigation", {"alarm|Alarm|bool", "irrigationDetected|Irrigation active|bool"}, {}},
      {"waterFlow", "WaterFlow", "waterFlowId", "waterFlows", "waterFlowName", "Water Flow Meter", {"alarm|Alarm|bool", "waterFlowDetected|Flow detected|bool"}, {}},
      {"wallSwitch", "WallSwitch", "wallSwitchId", "wallSwitchs", "wallSwitchName", "In-wall Switch", {"alarm|Alarm|bool", "wallSwitchDetected|Switch activated|bool"}, {}},
      {"probeThermometer", "ProbeThermometer", "probeThermometerId", "probeThermometers", "probeThermometerName", "Probe Thermometer", {"alarm|Alarm|bool", "probeThermometerDetected|Reading available|bool", "tempC|Temperature (°C)|number"}, {}},
      {"sceneButton", "SceneButton", "sceneButtonId", "sceneButtons", "sceneButtonName", "Scene Button", {"alarm|Alarm|bool", "sceneButtonDetected|Button pressed|bool"}, {}},
      {"dimmer", "Dimmer", "dimmerId", "dimmers", "dimmerName", "Dimmer", {"alarm|Alarm|bool", "dimmerDetected|Dimmer active|bool", "irLevel|Dimmer level|number"}, {}},
      {"airQuality", "AirQuality", "airQualityId", "airQualitys", "airQualityName", "Air Quality", {"alarm|Alarm|bool", "airQualityDetected|Poor air quality|bool"}, {}},
      {"gardenTap", "GardenTap", "gardenTapId", "gardenTaps", "gardenTapName", "Garden Tap", {"alarm|Alarm|bool", "gardenTapDetected|Tap open|bool"}, {}},
      {"dinRelay", "DinRelay", "dinRelayId", "dinRelays", "dinRelayName", "DIN-rail Relay", {"alarm|Alarm|bool", "dinRelayDetected|Relay activated|bool"}, {}},
      {"presenceSensor", "PresenceSensor", "presenceSensorId", "presenceSensors", "presenceSensorName", "Presence Sensor", {"alarm|Alarm|bool", "presenceSensorDetected|Presence detected|bool"}, {}},
      {"smartBulb", "SmartBulb", "smartBulbId", "smartBulbs", "smartBulbName", "Smart Bulb", {"alarm|Alarm|bool", "smartBulbDetected|Bulb on|bool", "irLevel|Brightness level|number"}, {}},
      {"einkDisplay", "EinkDisplay", "einkDisplayId", "einkDisplays", "einkDisplayName", "E-ink Display", {"alarm|Alarm|bool", "einkDisplayDetected|Display active|bool"}, {}},
      {"gpsTracker", "GpsTracker", "gpsTrackerId", "gpsTrackers", "gpsTrackerName", "GPS Tracker", {"alarm|Alarm|bool", "gpsTrackerDetected|GPS fix available|bool", "batteryPercent|Battery (%)|number"}, {}},
      {"carController", "CarController", "carControllerId", "carControllers", "carControllerName", "Car Controller", {"alarm|Alarm|bool", "carControllerDetected|Controller active|bool"}, {}},
      {"plantWatering", "PlantWatering", "plantWateringId", "plantWaterings", "plantWateringName", "Plant Watering", {"alarm|Alarm|bool", "plantWateringDetected|Watering active|bool"}, {}},
      {"agriWeather", "AgriWeather", "agriWeatherId", "agriWeathers", "agriWeatherName", "Weather Station", {"alarm|Alarm|bool", "agriWeatherDetected|Reading available|bool", "tempC|Temperature (°C)|number", "riseCPerMin|Rise (°C/min)|number"}, {}},
      {"soilProbe", "SoilProbe", "soilProbeId", "soilProbes", "soilProbeName", "Soil Probe", {"alarm|Alarm|bool", "soilProbeDetected|Reading available|bool", "tempC|Soil temp (°C)|number"}, {}},
      {"multiZoneIrrigation", "MultiZoneIrrigation", "multiZoneIrrigationId", "multiZoneIrrigations", "multiZoneIrrigationName", "Multi-Zone Irrigation", {"alarm|Alarm|bool", "multiZoneIrrigationDetected|Zone active|bool"}, {}},
      {"greenhouseClimate", "GreenhouseClimate", "greenhouseClimateId", "greenhouseClimates", "greenhouseClimateName", "Greenhouse Climate", {"alarm|Alarm|bool", "greenhouseClimateDetected|Reading available|bool", "tempC|Temperature (°C)|number", "riseCPerMin|Rise (°C/min)|number"}, {}},
      {"waterTankLevel", "WaterTankLevel", "waterTankLevelId", "waterTankLevels", "waterTankLevelName", "Tank / Pump Monitor", {"alarm|Alarm|bool", "waterTankLevelDetected|Level reading|bool"}, {}},
      {"frostAlarm", "FrostAlarm", "frostAlarmId", "frostAlarms", "frostAlarmName", "Frost Alarm", {"alarm|Frost alarm|bool", "frostAlarmDetected|Frost detected|bool", "tempC|Temperature (°C)|number"}, {}},
      {"fertigation", "Fertigation", "fertigationId", "fertigations", "fertigationName", "Fertigation", {"alarm|Alarm|bool", "fertigationDetected|Fertigation active|bool"}, {}},
      {"loraGateway", "LoraGateway", "loraGatewayId", "loraGateways", "loraGatewayName", "LoRa Gateway", {"alarm|Alarm|bool", "loraGatewayDetected|Gateway online|bool"}, {}},
      {"siloMonitor", "SiloMonitor", "siloMonitorId", "siloMonitors", "siloMonitorName", "Silo Monitor", {"alarm|Alarm|bool", "siloMonitorDetected|Reading available|bool"}, {}},
      {"livestockCollar", "LivestockCollar", "livestockCollarId", "livestockCollars", "livestockCollarName", "Livestock Collar", {"alarm|Alarm|bool", "livestockCollarDetected|Collar active|bool", "batteryPercent|Battery (%)|number"}, {}},
  };
  const QList<DetectorTypeMeta>& table = kDetectorTypes();
  // Both sizes are checked because the loop counts over the table but also indexes rows. The 28
  // are three detectors and 25 sensors.
  ASSERT_EQ(table.size(), 28);
  ASSERT_EQ(rows.size(), 28u);
  for (int i = 0; i < table.size(); ++i) {
    const Row& r = rows[static_cast<std::size_t>(i)];
    const DetectorTypeMeta& t = table[i];
    SCOPED_TRACE(r.id.toStdString());
    EXPECT_EQ(t.id, r.id);
    EXPECT_EQ(t.controller, r.controller);
    EXPECT_EQ(t.idParam, r.idParam);
    EXPECT_EQ(t.listKey, r.listKey);
    EXPECT_EQ(t.nameKey, r.nameKey);
    EXPECT_EQ(t.label, r.label);
    EXPECT_EQ(optionTexts(t.ruleOptions), r.options);
    // For Irrigation the column is empty, so seven lines are built from the controller, the first
    // being "irrigationDetected/IrrigationDetected|Detected||0|bool".
    EXPECT_EQ(metricTexts(t.metrics), r.metrics.isEmpty() ? sensorMetricTexts(r.controller) : r.metrics);
    // This compares addresses, not contents: the lookup must return the row inside the table, so
    // pointers from separate lookups can be compared with each other.
    EXPECT_EQ(&t, detectorTypeById(r.id)) << "one table, built once";
  }
  // A second call must give the same object, or pointers to rows taken earlier would belong to a
  // different table.
  EXPECT_EQ(&kDetectorTypes(), &table);
}

TEST(DetectorTypes, LookupsByIdAndDefault) {
  EXPECT_EQ(detectorTypeById(QStringLiteral("smoke")), &kDetectorTypes()[0]);
  // This lookup is exact in case; loosely written text is the work of detectorTypeFromArg.
  EXPECT_EQ(detectorTypeById(QStringLiteral("Smoke")), nullptr);
  // hub is a SensorKind but has no row in this table, so code that goes from a sensor kind to a
  // type row must be ready for null.
  EXPECT_EQ(detectorTypeById(QStringLiteral("hub")), nullptr);
  // An absent id is valid input and gives null. It does not fall back to the default row, which
  // has to be asked for by its own call.
  EXPECT_EQ(detectorTypeById(std::nullopt), nullptr);
  // The default is pinned by position and by id, so moving the flame row fails here even if the
  // default still has the right id.
  EXPECT_EQ(&defaultDetectorType(), &kDetectorTypes()[2]);
  EXPECT_EQ(defaultDetectorType().id, "flame");
}

TEST(DetectorTypes, LooselyWrittenRouteArguments) {
  // The argument is a QVariant because it may be missing altogether or hold something other than
  // text, as the last case with a number does.
  struct Case {
    QVariant arg;
    QString id;  // empty: none
  };
  // Case, outer blanks and marks such as dash, underscore and exclamation mark do not count. A
  // trailing Detector is accepted even where the controller has none, so wallswitchdetector gives
  // wallSwitch. What is left must match in full: "flames" and "flame detectors" find nothing, and
  // neither does text made only of such marks.
  const std::vector<Case> cases{
      {QString("smoke"), "smoke"},
      {QString("Smoke"), "smoke"},
      {QString("SmokeDetector"), "smoke"},
      {QString("smoke-detector"), "smoke"},
      {QString("Smoke Detector"), "smoke"},
      {QString("GasDetector"), "gas"},
      {QString("gas_detector"), "gas"},
      {QString("  GAS  "), "gas"},
      {QString("water_flow"), "waterFlow"},
      {QString("WATERFLOW"), "waterFlow"},
      {QString("Frost-Alarm!"), "frostAlarm"},
      {QString("livestockcollar"), "livestockCollar"},
      {QString("wallswitchdetector"), "wallSwitch"},
      {QString(""), ""},
      {QString("   "), ""},
      {QString("-_ !?"), ""},
      {QVariant(), ""},
      {QString("hub"), ""},
      {QString("HubDetector"), ""},
      {QString("flames"), ""},
      {QString("flame detectors"), ""},
      {QString("smöke"), ""},
      {QVariant(42), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg.toString().toStdString());
    const DetectorTypeMeta* row = detectorTypeFromArg(c.arg);
    // A missing row becomes a null QString, which Qt treats as equal to the empty id in the case
    // list.
    EXPECT_EQ(row ? row->id : QString(), c.id);
  }
}

TEST(DetectorTypes, LocalisedNamesAndRuleOptions) {
  const auto de = german();
  ASSERT_TRUE(de);
  // These three lookups are dereferenced without a check, so their ids must exist in the table;
  // renaming one would crash the test instead of failing it.
  const DetectorTypeMeta& smoke = *detectorTypeById(QStringLiteral("smoke"));
  const DetectorTypeMeta& soil = *detectorTypeById(QStringLiteral("soilProbe"));
  const DetectorTypeMeta& frost = *detectorTypeById(QStringLiteral("frostAlarm"));
  // The name of the smoke row comes from a devices key and that of the soil probe from a sensor
  // key, so both groups of texts are covered.
  EXPECT_EQ(detectorTypeLabel(*de, smoke), de->text(tx::devicesDetectorKindSmoke));
  EXPECT_EQ(detectorTypeLabel(*de, soil), de->text(tx::sensorKindSoilProbe));
  EXPECT_EQ(detectorTypeLabel(kEnglish, soil), "Soil Probe");
  // A copy is changed so that the shared table stays as it is. Its id has no translated name, so
  // the row's own label is shown even in German.
  DetectorTypeMeta custom = smoke;
  custom.id = QStringLiteral("custom");
  custom.label = QStringLiteral("Custom Sensor");
  EXPECT_EQ(detectorTypeLabel(*de, custom), "Custom Sensor");

  // The same option key can carry different wording: tempC is "Temperature (°C)" in the flame row
  // but "Soil temp (°C)" here, and alarm reads "Frost alarm" in the frost row. The key alone does
  // not settle the text. The indexes 2 and 0 rely on the option order of those rows.
  EXPECT_EQ(detectorMetricOptionLabel(kEnglish, soil.ruleOptions[2]), "Soil temp (°C)");
  EXPECT_EQ(detectorMetricOptionLabel(kEnglish, frost.ruleOptions[0]), "Frost alarm");
  EXPECT_EQ(detectorMetricOptionLabel(*de, soil.ruleOptions[2]), de->text(tx::devicesMetricOptSoilTempC));
  EXPECT_EQ(detectorMetricOptionLabel(*de, frost.ruleOptions[0]), de->text(tx::devicesMetricOptFrostAlarm));
  EXPECT_EQ(detectorMetricOptionLabel(*de, {"irLevel", "IR level", false}), de->text(tx::devicesMetricIrLevel));
  EXPECT_EQ(detectorMetricOptionLabel(*de, {"coAlarm", "CO alarm", true}), de->text(tx::devicesMetricCoAlarm));
  // An option without a translation falls back to its own label, so the English words appear under
  // German.
  EXPECT_EQ(detectorMetricOptionLabel(*de, {"hubDetected", "Hub detected", true}), "Hub detected");

  // Every option and metric of the table has its text in the catalogue.
  for (const DetectorTypeMeta& row : kDetectorTypes()) {
    SCOPED_TRACE(row.id.toStdString());
    for (const DetectorMetricOption& o : row.ruleOptions) EXPECT_EQ(detectorMetricOptionLabel(kEnglish, o), o.label);
    for (const DetectorMetric& m : row.metrics) EXPECT_EQ(detectorMetricLabel(kEnglish, m), m.label);
  }
  // Index 2 is the sounder, after smokePctObsc and smokeDetected; reordering the smoke metrics
  // would break this line.
  EXPECT_EQ(detectorMetricLabel(*de, smoke.metrics[2]), de->text(tx::devicesMetricSounder));
  // Metrics have the same fallback as options: a label without a translation is shown as it
  // stands.
  EXPECT_EQ(detectorMetricLabel(*de, {{"x"}, "Not a label", "", 0, false}), "Not a label");
}

TEST(DeleteRoutes, FifteenKindsAndTheirSpellings) {
  struct Row {
    QString kind, idParam, path;
  };
  // Three rows break the pattern of the others: extension sends deviceId to a lower-case path, hub
  // sends plain id where SensorKindX::idParam gives hubId, and camera goes to the plural Cameras.
  // Working these routes out from the kind's name would get them wrong.
  const std::vector<Row> rows{
      {"extension", "deviceId", "/extension/delete"},
      {"temperature", "temperatureId", "/Temperature/delete"},
      {"hub", "id", "/Hub/delete"},
      {"camera", "cameraId", "/Cameras/delete"},
      {"flamedetector", "flameDetectorId", "/FlameDetector/delete"},
      {"gasdetector", "gasDetectorId", "/GasDetector/delete"},
      {"smokedetector", "smokeDetectorId", "/SmokeDetector/delete"},
      {"curtain", "curtainId", "/Curtain/delete"},
      {"garagedoor", "garageDoorId", "/GarageDoor/delete"},
      {"window", "windowId", "/Window/delete"},
      {"doorrail", "doorRailId", "/DoorRail/delete"},
      {"blind", "blindId", "/Blind/delete"},
      {"voicehub", "voiceHubId", "/VoiceHub/delete"},
      {"irrigation", "irrigationId", "/Irrigation/delete"},
      {"waterflow", "waterFlowId", "/WaterFlow/delete"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind.toStdString());
    // Comparing the whole route checks the parameter and the path together. A kind without a route
    // gives an empty optional, which fails as well.
    EXPECT_EQ(deviceDeleteRouteFor(r.kind), (DeviceDeleteRoute{r.idParam, r.path}));
  }
  struct Spelling {
    QString kind;
    QString path;  // empty: none
  };
  // Outer blanks and case are ignored, but unlike in detectorTypeFromArg an underscore counts, so
  // flame_detector has no route. The short name flame has none either, nor has wallSwitch although
  // it is a sensor kind. The word cameras occurs in a path but is not a kind.
  const std::vector<Spelling> spellings{
      {" Camera ", "/Cameras/delete"}, {"FlameDetector", "/FlameDetector/delete"}, {"\tHUB\n", "/Hub/delete"},
      {"flame_detector", ""}, {"flame", ""}, {"wallSwitch", ""}, {"cameras", ""}, {"", ""}, {"extension/x", ""},
  };
  for (const Spelling& s : spellings) {
    SCOPED_TRACE(s.kind.toStdString());
    const auto route = deviceDeleteRouteFor(s.kind);
    EXPECT_EQ(route ? route->path : QString(), s.path);
  }
}

TEST(DetectorMetrics, RawValueTakesTheFirstKeyThatHoldsSomething) {
  const DetectorMetric temp{{"tempC", "TempC"}, "Temp", " °C", 1, false};
  // Both spellings hold a value here, and the one listed first in the metric's keys wins.
  EXPECT_EQ(temp.raw(QJsonObject{{"tempC", 1}, {"TempC", 2}}), QJsonValue(1));
  // A JSON null counts as holding nothing, so the search goes on to the next key and does not stop
  // at the first one present.
  EXPECT_EQ(temp.raw(QJsonObject{{"tempC", QJsonValue()}, {"TempC", 20}}), QJsonValue(20));
  // With only a null to find, the result is an empty optional and not a null value, so a caller
  // has one case to test for.
  EXPECT_EQ(temp.raw(QJsonObject{{"tempC", QJsonValue()}}), std::nullopt);
  // Only the listed spellings are tried, and their case matters: tempc is neither tempC nor TempC.
  EXPECT_EQ(temp.raw(QJsonObject{{"tempc", 3}}), std::nullopt);
  // The displayed value goes through the same choice of key: the null is skipped, and 20 is
  // written with the metric's one decimal.
  EXPECT_EQ(detectorMetricValue(kEnglish, temp, QJsonObject{{"tempC", QJsonValue()}, {"TempC", 20}}), "20.0 °C");
}

TEST(DetectorMetrics, ValuesAsShown) {
  const DetectorMetric flag{{"hush", "Hush"}, "Hush", "", 0, true};
  const DetectorMetric temp{{"tempC", "TempC"}, "Temp", " °C", 1, false};
  const DetectorMetric ppm{{"coPpm", "CoPpm"}, "CO", " ppm", 0, false};
  // JSON text cannot express NaN, but a QJsonValue built in code can hold it, so the readers have
  // to cope with it.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // metric points at one of the three locals above, which outlive the cases. An empty shown means
  // there is nothing to display, which is different from the word "No".
  struct Case {
    const char* what;
    const DetectorMetric* metric;
    QJsonValue raw;  // under the metric's first key; undefined leaves it out
    std::optional<QString> shown;
  };
  // A flag is Yes only for true or for the text true in any case; 1, "yes" and " true " with
  // blanks are No. Numbers are rounded and padded to the metric's decimals: 21.46 gives 21.5, 7
  // gives 7.0, and with no decimals 6.6 gives 7. Numeric text is trimmed first, so " 12.4 " gives
  // "12 ppm".
  const std::vector<Case> cases{
      {"flag true", &flag, true, "Yes"},
      {"flag text TRUE", &flag, "TRUE", "Yes"},
      {"flag false", &flag, false, "No"},
      {"flag 1", &flag, 1, "No"},
      {"flag text yes", &flag, "yes", "No"},
      {"flag text with blanks", &flag, " true ", "No"},
      {"flag missing", &flag, QJsonValue(QJsonValue::Undefined), std::nullopt},
      {"number rounded", &temp, 21.46, "21.5 °C"},
      {"number padded", &temp, 7, "7.0 °C"},
      {"negative", &temp, -3.04, "-3.0 °C"},
      {"no decimals", &ppm, 7, "7 ppm"},
      {"no decimals rounded", &ppm, 6.6, "7 ppm"},
      {"numeric text", &ppm, " 12.4 ", "12 ppm"},
      {"not a number", &ppm, "n/a", "n/a"},
      {"NaN text", &temp, "NaN", "NaN"},
      {"infinite text", &temp, "inf", "inf"},
      {"NaN number", &temp, nan, std::nullopt},
      {"boolean where a number belongs", &temp, true, "true"},
      {"list", &temp, QJsonArray{1}, std::nullopt},
      {"map", &temp, QJsonObject{{"v", 1}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The unrelated entry keeps the reading from being empty, so "flag missing" is tried on a
    // record that has data but not this key.
    QJsonObject reading{{"other", 1}};
    if (!c.raw.isUndefined()) reading.insert(c.metric->keys[0], c.raw);
    // Text that is no finite number is shown as written and without the unit, as with "n/a", "NaN"
    // and "inf". A numeric NaN, a list or a map shows nothing.
    EXPECT_EQ(detectorMetricValue(kEnglish, *c.metric, reading), c.shown);
  }
  const auto de = german();
  // The value sits under the second key here, and the word must come from the catalogue passed in,
  // not from a fixed "Yes".
  EXPECT_EQ(detectorMetricValue(*de, flag, QJsonObject{{"Hush", true}}), de->text(tx::commonYes));
}

TEST(DetectorMetrics, AlarmFlag) {
  struct Case {
    QJsonObject reading;
    bool set;
  };
  // The first of alarm and Alarm that holds something decides: a false in alarm hides a true in
  // Alarm, while a null lets it through. Only true, or the text true in any case, sets the alarm;
  // 1, "yes" and "on" do not. An empty reading means no alarm.
  const std::vector<Case> cases{
      {{}, false},
      {{{"alarm", true}}, true},
      {{{"Alarm", "True"}}, true},
      {{{"alarm", "TRUE"}}, true},
      {{{"alarm", QJsonValue()}, {"Alarm", true}}, true},
      {{{"alarm", false}, {"Alarm", true}}, false},
      {{{"alarm", 1}}, false},
      {{{"alarm", 0}}, false},
      {{{"alarm", "yes"}}, false},
      {{{"alarm", "on"}}, false},
      {{{"ALARM", true}}, false},
  };
  // The cases have no names, so the reading itself is printed to tell which one failed.
  for (const Case& c : cases)
    EXPECT_EQ(readAlarm(c.reading), c.set) << QJsonDocument(c.reading).toJson(QJsonDocument::Compact).toStdString();
}

TEST(CoverKinds, TheFiveKindsAndTheirKeys) {
  // The label is a catalogue key and is resolved at the comparison, so no German wording has to be
  // repeated in the rows.
  struct Row {
    CoverKind kind;
    QString name, controller, listKey, nameKey, idParam;
    tx::Key<> label;
  };
  // As with the sensors, the list, name and id keys are the kind's name plus s, Name and Id, and
  // the controller is the name with a capital first letter.
  const std::vector<Row> rows{
      {CoverKind::curtain, "curtain", "Curtain", "curtains", "curtainName", "curtainId",
       tx::devicesCoverKindCurtain},
      {CoverKind::garageDoor, "garageDoor", "GarageDoor", "garageDoors", "garageDoorName", "garageDoorId",
       tx::devicesCoverKindGarageDoor},
      {CoverKind::window, "window", "Window", "windows", "windowName", "windowId",
       tx::devicesCoverKindWindow},
      {CoverKind::doorRail, "doorRail", "DoorRail", "doorRails", "doorRailName", "doorRailId",
       tx::devicesCoverKindDoorRail},
      {CoverKind::blind, "blind", "Blind", "blinds", "blindName", "blindId", tx::devicesCoverKindBlind},
  };
  const auto de = german();
  ASSERT_EQ(CoverKindX::all().size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.name.toStdString());
    EXPECT_EQ(CoverKindX::all()[i], r.kind);
    // Value and position must agree, so a kind can serve as an index into all(): curtain is 0 and
    // blind is 4.
    EXPECT_EQ(static_cast<std::size_t>(r.kind), i);
    EXPECT_EQ(CoverKindX::name(r.kind), r.name);
    EXPECT_EQ(CoverKindX::controller(r.kind), r.controller);
    EXPECT_EQ(CoverKindX::listKey(r.kind), r.listKey);
    EXPECT_EQ(CoverKindX::nameKey(r.kind), r.nameKey);
    EXPECT_EQ(CoverKindX::idParam(r.kind), r.idParam);
    EXPECT_EQ(CoverKindX::label(r.kind, *de), (*de).text(r.label));
    // Names such as garageDoor contain a capital, and the parser must still map them back to the
    // same kind, or a route that passes the name would lose its cover.
    EXPECT_EQ(coverKindFromArg(r.name), r.kind) << "a value's name travels in route arguments";
  }
}

TEST(CoverKinds, ArgumentSpellings) {
  struct Case {
    std::optional<QString> arg;
    std::optional<CoverKind> kind;
  };
  // Outer blanks and case are ignored, and garage is accepted as a short form. Separators inside
  // the word do count, so "garage_door" and "door rail" are refused, where detectorTypeFromArg
  // would overlook them. Plurals and a name with the CoverKind prefix are refused as well.
  const std::vector<Case> cases{
      {QString(" GarageDoor "), CoverKind::garageDoor},
      {QString("garage"), CoverKind::garageDoor},
      {QString("GARAGEDOOR"), CoverKind::garageDoor},
      {QString("Curtain"), CoverKind::curtain},
      {QString("window"), CoverKind::window},
      {QString("doorrail"), CoverKind::doorRail},
      {QString("\tBlind\n"), CoverKind::blind},
      {QString("blinds"), std::nullopt},
      {QString("curtains"), std::nullopt},
      {QString("garage_door"), std::nullopt},
      {QString("door rail"), std::nullopt},
      {QString("CoverKind.blind"), std::nullopt},
      {QString(""), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg.value_or("<absent>").toStdString());
    EXPECT_EQ(coverKindFromArg(c.arg), c.kind);
  }
}

TEST(CoverReaders, StatePositionTargetAndFlags) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A record is run through the five readers, so a case also pins what must stay empty or false.
  // The state column is what readState concludes, which need not be stored in the record.
  struct Case {
    const char* what;
    QJsonObject record;
    QString state;
    std::optional<int> position;
    std::optional<int> target;
    bool moving;
    bool obstruction;
  };
  // Without a usable state word the state is worked out from motion first and then from position:
  // 0 is closed, 100 open, anything between stopped, and no position unknown. With an empty
  // lastState, lastMoving "TRUE" and lastPosition 40 the result is "moving", though 40 alone would
  // be "stopped".
  const std::vector<Case> cases{
      {"state word trimmed and lowered", {{"state", "  Opening "}}, "opening", std::nullopt, std::nullopt, false, false},
      {"unknown word passes through", {{"State", "Jammed"}}, "jammed", std::nullopt, std::nullopt, false, false},
      {"empty state falls through to motion",
       {{"lastState", ""}, {"lastMoving", "TRUE"}, {"lastPosition", 40}}, "moving", 40, std::nullopt, true, false},
      {"position 100", {{"position", 100}}, "open", 100, std::nullopt, false, false},
      {"position text 99.6", {{"position", "99.6"}}, "open", 100, std::nullopt, false, false},
      {"position 0.4", {{"Position", 0.4}}, "closed", 0, std::nullopt, false, false},
      {"position 50", {{"LastPosition", 50}}, "stopped", 50, std::nullopt, false, false},
      {"nothing", {}, "unknown", std::nullopt, std::nullopt, false, false},
      {"halves away from zero", {{"position", "42.5"}, {"target", 99.5}}, "stopped", 43, 100, false, false},
      {"below range", {{"position", -5}, {"Target", "-0.4"}}, "closed", 0, 0, false, false},
      {"above range", {{"position", 250}, {"lastTarget", 1e300}}, "open", 100, 100, false, false},
      {"text that is not a number", {{"position", "half"}}, "unknown", std::nullopt, std::nullopt, false, false},
      {"boolean position", {{"position", true}}, "unknown", std::nullopt, std::nullopt, false, false},
      {"NaN text", {{"position", "NaN"}, {"target", "Infinity"}}, "unknown", std::nullopt, std::nullopt, false, false},
      {"NaN number", {{"position", nan}}, "unknown", std::nullopt, std::nullopt, false, false},
      {"list position", {{"position", QJsonArray{50}}}, "unknown", std::nullopt, std::nullopt, false, false},
      {"key priority", {{"position", QJsonValue()}, {"Position", 30}, {"lastPosition", 80}}, "stopped", 30,
       std::nullopt, false, false},
      {"obstruction text True", {{"obstruction", "True"}}, "unknown", std::nullopt, std::nullopt, false, true},
      {"obstruction 1", {{"obstruction", 1}}, "unknown", std::nullopt, std::nullopt, false, false},
      {"Obstruction true", {{"Obstruction", true}}, "unknown", std::nullopt, std::nullopt, false, true},
      {"stored obstruction", {{"LastObstruction", "true"}}, "unknown", std::nullopt, std::nullopt, false, true},
      {"moving 1", {{"moving", 1}, {"position", 10}}, "stopped", 10, std::nullopt, false, false},
      {"moving wins over position", {{"Moving", true}, {"position", 0}}, "moving", 0, std::nullopt, true, false},
      {"numeric state", {{"state", 3}}, "3", std::nullopt, std::nullopt, false, false},
      {"blank state, closed", {{"state", "   "}, {"position", 0}}, "closed", 0, std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The position is rounded before it is judged, so 99.6 counts as 100 and reads "open", and 0.4
    // reads "closed". A state word that is present wins even if it is unknown, like "jammed", and
    // the number 3 becomes "3".
    EXPECT_EQ(readState(c.record), c.state);
    // Halves round away from zero, so 42.5 gives 43, and the result is kept within 0 to 100.
    // Booleans, lists, NaN and text that is no number give no position, which is not the same as
    // 0. A null is skipped, and Position 30 is taken ahead of lastPosition 80.
    EXPECT_EQ(readPosition(c.record), c.position);
    // Targets follow the same rules: 99.5 gives 100 and "-0.4" gives 0. The value 1e300 does not
    // fit an int, and converting it directly is undefined in C++, so the limit has to be applied
    // while it is still a double.
    EXPECT_EQ(readTarget(c.record), c.target);
    // Motion is read from its own flag, not from the state word: "Opening" leaves it false. A 1
    // does not count as true, so with position 10 that cover is "stopped".
    EXPECT_EQ(readMoving(c.record), c.moving);
    // The flag may be stored as obstruction, Obstruction or LastObstruction, and true or the text
    // true sets it. As with motion, a 1 does not.
    EXPECT_EQ(readObstruction(c.record), c.obstruction);
  }
}

TEST(CoverReaders, StateLabelsCompareExactly) {
  struct Case {
    QString state;
    QString english;
  };
  // The label expects the lower-case words that readState returns and does no folding of its own,
  // so "Open" is shown as Unknown. A word that readState passes through, such as "jammed", has no
  // label and ends up as Unknown too, like the empty string.
  const std::vector<Case> cases{
      {"open", "Open"},       {"closed", "Closed"},   {"opening", "Opening"}, {"closing", "Closing"},
      {"stopped", "Stopped"}, {"moving", "Moving"},   {"unknown", "Unknown"}, {"Open", "Unknown"},
      {"jammed", "Unknown"},  {"", "Unknown"},
  };
  for (const Case& c : cases) EXPECT_EQ(coverStateLabel(kEnglish, c.state), c.english) << c.state;
  const auto de = german();
  EXPECT_EQ(coverStateLabel(*de, "closed"), de->text(tx::devicesCoverStateClosed));
}

}  // namespace
