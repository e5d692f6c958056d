#include "core/shared/models/device_kinds/detector_type.h"

#include "core/shared/models/device_kinds/detector_kind.h"
#include "core/shared/models/device_kinds/sensor_kind.h"
#include "core/shared/utils/json_read.h"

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

DetectorTypeMeta safetyMeta(DetectorKind kind, QList<DetectorMetricOption> ruleOptions, QList<DetectorMetric> metrics) {
  const QString controller = DetectorKindX::controller(kind);
  const QString camel = JsonRead::camel(controller);
  return DetectorTypeMeta{DetectorKindX::name(kind), controller,           camel + QStringLiteral("Id"),       DetectorKindX::listKey(kind),
                          camel + QStringLiteral("Name"),           DetectorKindX::englishLabel(kind),                std::move(ruleOptions), std::move(metrics)};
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

const DetectorMetricOption kTempC = numberOption(QStringLiteral("tempC"), QStringLiteral("Temperature (°C)"));
const DetectorMetricOption kRise = numberOption(QStringLiteral("riseCPerMin"), QStringLiteral("Rise (°C/min)"));

// The alarm and detected flags, then the numbers the kind's row names.
QList<DetectorMetricOption> sensorRuleOptions(SensorKind kind) {
  const std::optional<SensorRuleTexts> texts = SensorKindX::ruleTexts(kind);
  if (!texts) return {};
  QList<DetectorMetricOption> out{flagOption(QStringLiteral("alarm"), texts->alarm), flagOption(detectedKey(kind), texts->detected)};
  for (const auto& [key, label] : texts->numbers) out.append(numberOption(key, label));
  return out;
}

DetectorTypeMeta sensorMeta(SensorKind kind) {
  const QString controller = SensorKindX::controller(kind);
  return DetectorTypeMeta{SensorKindX::name(kind),    controller,
                          SensorKindX::idParam(kind), SensorKindX::listKey(kind),
                          SensorKindX::nameKey(kind), SensorKindX::englishLabel(kind),
                          sensorRuleOptions(kind),    sensorLogMetrics(controller)};
}

QList<DetectorTypeMeta> buildTable() {
  const QString alarm = QStringLiteral("Alarm");
  QList<DetectorTypeMeta> rows{
      safetyMeta(DetectorKind::smoke,
                 {flagOption(QStringLiteral("alarm"), alarm),
                  flagOption(QStringLiteral("smokeDetected"), QStringLiteral("Smoke detected")),
                  flagOption(QStringLiteral("interconnectAlarm"), QStringLiteral("Interconnect alarm")),
                  numberOption(QStringLiteral("smokePctObsc"), QStringLiteral("Obscuration (%/ft)"))},
                 {numberMetric(QStringLiteral("smokePctObsc"), QStringLiteral("Obscuration"), QStringLiteral(" %/ft"), 1),
                  flagMetric(QStringLiteral("smokeDetected"), QStringLiteral("Smoke")),
                  flagMetric(QStringLiteral("sounder"), QStringLiteral("Sounder")),
                  flagMetric(QStringLiteral("interconnectAlarm"), QStringLiteral("Interconnect")),
                  flagMetric(QStringLiteral("hush"), QStringLiteral("Hush"))}),
      safetyMeta(DetectorKind::gas,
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
      safetyMeta(DetectorKind::flame,
                 {flagOption(QStringLiteral("alarm"), alarm),
                  flagOption(QStringLiteral("flameDetected"), QStringLiteral("Flame detected")),
                  numberOption(QStringLiteral("irLevel"), QStringLiteral("IR level")),
                  kTempC,
                  kRise},
                 {numberMetric(QStringLiteral("irLevel"), QStringLiteral("IR level"), QString(), 0),
                  numberMetric(QStringLiteral("tempC"), QStringLiteral("Temp"), QStringLiteral(" °C"), 1),
                  numberMetric(QStringLiteral("riseCPerMin"), QStringLiteral("Rise"), QStringLiteral(" °C/min"), 1),
                  flagMetric(QStringLiteral("flameDetected"), QStringLiteral("Flame")),
                  flagMetric(QStringLiteral("buzzer"), QStringLiteral("Buzzer")),
                  flagMetric(QStringLiteral("relay"), QStringLiteral("Relay"))}),
  };
  for (const SensorKind kind : SensorKindX::all())
    if (SensorKindX::raisesAlerts(kind)) rows.append(sensorMeta(kind));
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
