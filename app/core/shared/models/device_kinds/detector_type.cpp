#include "core/shared/models/device_kinds/detector_type.h"

#include "core/shared/models/device_kinds/detector_kind.h"
#include "core/shared/models/device_kinds/sensor_kind.h"
#include "core/shared/utils/json_read.h"

#include <QStringView>

#include <array>
#include <utility>

namespace {

DetectorMetric numberMetric(const QString& key, const QString& label, const QString& unit, int decimals) {
  return DetectorMetric{{key, JsonRead::pascal(key)}, label, unit, decimals, false};
}

DetectorMetric flagMetric(const QString& key, const QString& label) {
  return DetectorMetric{{key, JsonRead::pascal(key)}, label, QString(), 0, true};
}

DetectorMetricOption flagOption(const QString& key, const QString& label) { return {key, label, true}; }
DetectorMetricOption numberOption(const QString& key, const QString& label) { return {key, label, false}; }

DetectorTypeMeta safetyMeta(DetectorKind kind, const QString& label, QList<DetectorMetricOption> ruleOptions,
                            QList<DetectorMetric> metrics) {
  const QString controller = DetectorKindX::controller(kind);
  const QString camel = JsonRead::camel(controller);
  return DetectorTypeMeta{DetectorKindX::name(kind), controller,           camel + QStringLiteral("Id"),       DetectorKindX::listKey(kind),
                          camel + QStringLiteral("Name"),           label,                std::move(ruleOptions), std::move(metrics)};
}

// The seven values every sensor's log shows; only the detected flag's keys
// depend on the kind.
QList<DetectorMetric> sensorLogMetrics(const QString& controller) {
  return {
      DetectorMetric{{JsonRead::camel(controller) + QStringLiteral("Detected"), JsonRead::pascal(controller) + QStringLiteral("Detected")},
                     QStringLiteral("Detected"),
                     QString(),
                     0,
                     true},
      numberMetric(QStringLiteral("irLevel"), QStringLiteral("IR level"), QString(), 0),
      numberMetric(QStringLiteral("tempC"), QStringLiteral("Temp"), QStringLiteral(" °C"), 1),
      numberMetric(QStringLiteral("riseCPerMin"), QStringLiteral("Rise"), QStringLiteral(" °C/min"), 1),
      flagMetric(QStringLiteral("buzzer"), QStringLiteral("Buzzer")),
      flagMetric(QStringLiteral("relay"), QStringLiteral("Relay")),
      numberMetric(QStringLiteral("batteryPercent"), QStringLiteral("Battery"), QStringLiteral(" %"), 0),
  };
}

QString detectedKey(SensorKind kind) { return JsonRead::camel(SensorKindX::controller(kind)) + QStringLiteral("Detected"); }

struct NumberOptionText {
  const char16_t* key;
  const char16_t* label;
};

// What an alert rule on a sensor may test beyond its alarm and detected flags.
struct SensorActionOverride {
  SensorKind kind;
  const char16_t* detectedLabel;
  QList<NumberOptionText> further;
};

const NumberOptionText kTempC{u"tempC", u"Temperature (°C)"};
const NumberOptionText kRise{u"riseCPerMin", u"Rise (°C/min)"};
const NumberOptionText kBattery{u"batteryPercent", u"Battery (%)"};

DetectorMetricOption numberOption(const NumberOptionText& text) {
  return numberOption(QString::fromUtf16(text.key), QString::fromUtf16(text.label));
}

const std::array<SensorActionOverride, 25>& sensorActionOverrides() {
  static const std::array<SensorActionOverride, 25> overrides{{
      {SensorKind::irrigation, u"Irrigation active", {}},
      {SensorKind::waterFlow, u"Flow detected", {}},
      {SensorKind::wallSwitch, u"Switch activated", {}},
      {SensorKind::probeThermometer, u"Reading available", {kTempC}},
      {SensorKind::sceneButton, u"Button pressed", {}},
      {SensorKind::dimmer, u"Dimmer active", {{u"irLevel", u"Dimmer level"}}},
      {SensorKind::airQuality, u"Poor air quality", {}},
      {SensorKind::gardenTap, u"Tap open", {}},
      {SensorKind::dinRelay, u"Relay activated", {}},
      {SensorKind::presenceSensor, u"Presence detected", {}},
      {SensorKind::smartBulb, u"Bulb on", {{u"irLevel", u"Brightness level"}}},
      {SensorKind::einkDisplay, u"Display active", {}},
      {SensorKind::gpsTracker, u"GPS fix available", {kBattery}},
      {SensorKind::carController, u"Controller active", {}},
      {SensorKind::plantWatering, u"Watering active", {}},
      {SensorKind::agriWeather, u"Reading available", {kTempC, kRise}},
      {SensorKind::soilProbe, u"Reading available", {{u"tempC", u"Soil temp (°C)"}}},
      {SensorKind::multiZoneIrrigation, u"Zone active", {}},
      {SensorKind::greenhouseClimate, u"Reading available", {kTempC, kRise}},
      {SensorKind::waterTankLevel, u"Level reading", {}},
      {SensorKind::frostAlarm, u"Frost detected", {kTempC}},
      {SensorKind::fertigation, u"Fertigation active", {}},
      {SensorKind::loraGateway, u"Gateway online", {}},
      {SensorKind::siloMonitor, u"Reading available", {}},
      {SensorKind::livestockCollar, u"Collar active", {kBattery}},
  }};
  return overrides;
}

QList<DetectorMetricOption> defaultSensorActionMetrics(SensorKind kind, const QString& label) {
  return {
      flagOption(QStringLiteral("alarm"), QStringLiteral("Alarm")),
      flagOption(detectedKey(kind), label + QStringLiteral(" detected")),
      numberOption(QStringLiteral("irLevel"), QStringLiteral("IR level")),
      numberOption(kTempC),
      numberOption(kRise),
  };
}

QList<DetectorMetricOption> sensorRuleOptions(SensorKind kind, const QString& label) {
  for (const SensorActionOverride& o : sensorActionOverrides()) {
    if (o.kind != kind) continue;
    const QString alarm = kind == SensorKind::frostAlarm ? QStringLiteral("Frost alarm") : QStringLiteral("Alarm");
    QList<DetectorMetricOption> out{flagOption(QStringLiteral("alarm"), alarm),
                                    flagOption(detectedKey(kind), QString::fromUtf16(o.detectedLabel))};
    for (const NumberOptionText& f : o.further) out.append(numberOption(f));
    return out;
  }
  return defaultSensorActionMetrics(kind, label);
}

DetectorTypeMeta sensorMeta(SensorKind kind, const QString& label) {
  const QString controller = SensorKindX::controller(kind);
  return DetectorTypeMeta{SensorKindX::name(kind),    controller,
                          SensorKindX::idParam(kind), SensorKindX::listKey(kind),
                          SensorKindX::nameKey(kind), label,
                          sensorRuleOptions(kind, label), sensorLogMetrics(controller)};
}

// English names of the sensor rows, in enumeration order; the hub has no row.
struct SensorLabel {
  SensorKind kind;
  const char16_t* label;
};

const std::array<SensorLabel, 25> kSensorLabels{{
    {SensorKind::irrigation, u"Irrigation"},
    {SensorKind::waterFlow, u"Water Flow Meter"},
    {SensorKind::wallSwitch, u"In-wall Switch"},
    {SensorKind::probeThermometer, u"Probe Thermometer"},
    {SensorKind::sceneButton, u"Scene Button"},
    {SensorKind::dimmer, u"Dimmer"},
    {SensorKind::airQuality, u"Air Quality"},
    {SensorKind::gardenTap, u"Garden Tap"},
    {SensorKind::dinRelay, u"DIN-rail Relay"},
    {SensorKind::presenceSensor, u"Presence Sensor"},
    {SensorKind::smartBulb, u"Smart Bulb"},
    {SensorKind::einkDisplay, u"E-ink Display"},
    {SensorKind::gpsTracker, u"GPS Tracker"},
    {SensorKind::carController, u"Car Controller"},
    {SensorKind::plantWatering, u"Plant Watering"},
    {SensorKind::agriWeather, u"Weather Station"},
    {SensorKind::soilProbe, u"Soil Probe"},
    {SensorKind::multiZoneIrrigation, u"Multi-Zone Irrigation"},
    {SensorKind::greenhouseClimate, u"Greenhouse Climate"},
    {SensorKind::waterTankLevel, u"Tank / Pump Monitor"},
    {SensorKind::frostAlarm, u"Frost Alarm"},
    {SensorKind::fertigation, u"Fertigation"},
    {SensorKind::loraGateway, u"LoRa Gateway"},
    {SensorKind::siloMonitor, u"Silo Monitor"},
    {SensorKind::livestockCollar, u"Livestock Collar"},
}};

QList<DetectorTypeMeta> buildTable() {
  const QString alarm = QStringLiteral("Alarm");
  QList<DetectorTypeMeta> rows{
      safetyMeta(DetectorKind::smoke, QStringLiteral("Smoke Detector"),
                 {flagOption(QStringLiteral("alarm"), alarm),
                  flagOption(QStringLiteral("smokeDetected"), QStringLiteral("Smoke detected")),
                  flagOption(QStringLiteral("interconnectAlarm"), QStringLiteral("Interconnect alarm")),
                  numberOption(QStringLiteral("smokePctObsc"), QStringLiteral("Obscuration (%/ft)"))},
                 {numberMetric(QStringLiteral("smokePctObsc"), QStringLiteral("Obscuration"), QStringLiteral(" %/ft"), 1),
                  flagMetric(QStringLiteral("smokeDetected"), QStringLiteral("Smoke")),
                  flagMetric(QStringLiteral("sounder"), QStringLiteral("Sounder")),
                  flagMetric(QStringLiteral("interconnectAlarm"), QStringLiteral("Interconnect")),
                  flagMetric(QStringLiteral("hush"), QStringLiteral("Hush"))}),
      safetyMeta(DetectorKind::gas, QStringLiteral("Gas Detector"),
                 {flagOption(QStringLiteral("alarm"), alarm),
                  flagOption(QStringLiteral("gasDetected"), QStringLiteral("Gas detected")),
                  flagOption(QStringLiteral("coAlarm"), QStringLiteral("CO alarm")),
                  numberOption(QStringLiteral("lpgPpm"), QStringLiteral("LPG (ppm)")),
                  numberOption(QStringLiteral("coPpm"), QStringLiteral("CO (ppm)"))},
                 {numberMetric(QStringLiteral("lpgPpm"), QStringLiteral("LPG"), QStringLiteral(" ppm"), 0),
                  numberMetric(QStringLiteral("coPpm"), QStringLiteral("CO"), QStringLiteral(" ppm"), 0),
                  flagMetric(QStringLiteral("gasDetected"), QStringLiteral("Gas")),
                  flagMetric(QStringLiteral("coAlarm"), QStringLiteral("CO alarm")),
                  flagMetric(QStringLiteral("valve"), QStringLiteral("Valve")),
                  flagMetric(QStringLiteral("buzzer"), QStringLiteral("Buzzer"))}),
      safetyMeta(DetectorKind::flame, QStringLiteral("Flame Detector"),
                 {flagOption(QStringLiteral("alarm"), alarm),
                  flagOption(QStringLiteral("flameDetected"), QStringLiteral("Flame detected")),
                  numberOption(QStringLiteral("irLevel"), QStringLiteral("IR level")),
                  numberOption(kTempC),
                  numberOption(kRise)},
                 {numberMetric(QStringLiteral("irLevel"), QStringLiteral("IR level"), QString(), 0),
                  numberMetric(QStringLiteral("tempC"), QStringLiteral("Temp"), QStringLiteral(" °C"), 1),
                  numberMetric(QStringLiteral("riseCPerMin"), QStringLiteral("Rise"), QStringLiteral(" °C/min"), 1),
                  flagMetric(QStringLiteral("flameDetected"), QStringLiteral("Flame")),
                  flagMetric(QStringLiteral("buzzer"), QStringLiteral("Buzzer")),
                  flagMetric(QStringLiteral("relay"), QStringLiteral("Relay"))}),
  };
  for (const SensorLabel& s : kSensorLabels) rows.append(sensorMeta(s.kind, QString::fromUtf16(s.label)));
  return rows;
}

// Lower case letters and digits only.
QString normalisedArg(const QString& text) {
  QString out;
  for (const QChar c : text.trimmed().toLower())
    if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) out.append(c);
  return out;
}

}  // namespace

const QList<DetectorTypeMeta>& kDetectorTypes() {
  static const QList<DetectorTypeMeta> table = buildTable();
  return table;
}

const DetectorTypeMeta* detectorTypeById(const std::optional<QString>& id) {
  if (!id) return nullptr;
  for (const DetectorTypeMeta& row : kDetectorTypes())
    if (row.id == *id) return &row;
  return nullptr;
}

const DetectorTypeMeta* detectorTypeFromArg(const QVariant& arg) {
  const QString wanted = normalisedArg(arg.isValid() ? arg.toString() : QString());
  if (wanted.isEmpty()) return nullptr;
  for (const DetectorTypeMeta& row : kDetectorTypes()) {
    const QString id = row.id.toLower();
    if (wanted == id || wanted == row.controller.toLower() || wanted == id + QStringLiteral("detector")) return &row;
  }
  return nullptr;
}

const DetectorTypeMeta& defaultDetectorType() {
  const DetectorTypeMeta* flame = detectorTypeById(QStringLiteral("flame"));
  return flame ? *flame : kDetectorTypes().first();
}

QString detectorTypeLabel(const AppLocalizations& l10n, const DetectorTypeMeta& type) {
  if (const std::optional<DetectorKind> kind = DetectorKindX::byName(type.id)) return DetectorKindX::label(*kind, l10n);
  if (const std::optional<SensorKind> kind = SensorKindX::byName(type.id)) return SensorKindX::label(*kind, l10n);
  return type.label;
}
