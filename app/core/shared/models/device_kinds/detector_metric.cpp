#include "core/shared/models/device_kinds/detector_metric.h"

#include "core/shared/models/device_kinds/device_kind_table.h"
#include "core/shared/models/device_kinds/reading_value.h"
#include "core/shared/utils/json_read.h"

#include <QStringView>

#include <array>
#include <cmath>

namespace {

struct LabelRow {
  const char16_t* english;
  DeviceKindTable::Getter text;
};

const std::array<LabelRow, 22> kMetricLabels{{
    {u"IR level", &AppLocalizations::devicesMetricIrLevel},
    {u"Temp", &AppLocalizations::devicesMetricTemp},
    {u"Rise", &AppLocalizations::devicesMetricRise},
    {u"Flame", &AppLocalizations::devicesMetricFlame},
    {u"Buzzer", &AppLocalizations::devicesMetricBuzzer},
    {u"Relay", &AppLocalizations::devicesMetricRelay},
    {u"LPG", &AppLocalizations::devicesMetricLpg},
    {u"CO", &AppLocalizations::devicesMetricCo},
    {u"Gas", &AppLocalizations::devicesMetricGas},
    {u"CO alarm", &AppLocalizations::devicesMetricCoAlarm},
    {u"Smoke", &AppLocalizations::devicesMetricSmoke},
    {u"Interconnect", &AppLocalizations::devicesMetricInterconnect},
    {u"Hush", &AppLocalizations::devicesMetricHush},
    {u"Detected", &AppLocalizations::devicesMetricDetected},
    {u"Battery", &AppLocalizations::devicesMetricBattery},
    {u"Children", &AppLocalizations::devicesMetricChildren},
    {u"Level", &AppLocalizations::devicesMetricLevel},
    {u"Brightness", &AppLocalizations::devicesMetricBrightness},
    {u"On", &AppLocalizations::devicesMetricOn},
    {u"Valve", &AppLocalizations::devicesMetricValve},
    {u"Obscuration", &AppLocalizations::devicesMetricObscuration},
    {u"Sounder", &AppLocalizations::devicesMetricSounder},
}};

const std::array<LabelRow, 38> kOptionLabels{{
    {u"Alarm", &AppLocalizations::devicesMetricOptAlarm},
    {u"Flame detected", &AppLocalizations::devicesMetricOptFlameDetected},
    {u"IR level", &AppLocalizations::devicesMetricIrLevel},
    {u"Temperature (°C)", &AppLocalizations::devicesMetricOptTempC},
    {u"Rise (°C/min)", &AppLocalizations::devicesMetricOptRiseCPerMin},
    {u"Gas detected", &AppLocalizations::devicesMetricOptGasDetected},
    {u"CO alarm", &AppLocalizations::devicesMetricCoAlarm},
    {u"LPG (ppm)", &AppLocalizations::devicesMetricOptLpgPpm},
    {u"CO (ppm)", &AppLocalizations::devicesMetricOptCoPpm},
    {u"Smoke detected", &AppLocalizations::devicesMetricOptSmokeDetected},
    {u"Interconnect alarm", &AppLocalizations::devicesMetricOptInterconnectAlarm},
    {u"Obscuration (%/ft)", &AppLocalizations::devicesMetricOptObscurationPctFt},
    {u"Reading available", &AppLocalizations::devicesMetricOptReadingAvailable},
    {u"Frost alarm", &AppLocalizations::devicesMetricOptFrostAlarm},
    {u"Frost detected", &AppLocalizations::devicesMetricOptFrostDetected},
    {u"Soil temp (°C)", &AppLocalizations::devicesMetricOptSoilTempC},
    {u"Switch activated", &AppLocalizations::devicesMetricOptSwitchActivated},
    {u"Button pressed", &AppLocalizations::devicesMetricOptButtonPressed},
    {u"Relay activated", &AppLocalizations::devicesMetricOptRelayActivated},
    {u"Bulb on", &AppLocalizations::devicesMetricOptBulbOn},
    {u"Brightness level", &AppLocalizations::devicesMetricOptBrightnessLevel},
    {u"Dimmer active", &AppLocalizations::devicesMetricOptDimmerActive},
    {u"Dimmer level", &AppLocalizations::devicesMetricOptDimmerLevel},
    {u"Presence detected", &AppLocalizations::devicesMetricOptPresenceDetected},
    {u"GPS fix available", &AppLocalizations::devicesMetricOptGpsFixAvailable},
    {u"Battery (%)", &AppLocalizations::devicesMetricOptBatteryPct},
    {u"Collar active", &AppLocalizations::devicesMetricOptCollarActive},
    {u"Irrigation active", &AppLocalizations::devicesMetricOptIrrigationActive},
    {u"Flow detected", &AppLocalizations::devicesMetricOptFlowDetected},
    {u"Tap open", &AppLocalizations::devicesMetricOptTapOpen},
    {u"Watering active", &AppLocalizations::devicesMetricOptWateringActive},
    {u"Zone active", &AppLocalizations::devicesMetricOptZoneActive},
    {u"Fertigation active", &AppLocalizations::devicesMetricOptFertigationActive},
    {u"Level reading", &AppLocalizations::devicesMetricOptLevelReading},
    {u"Poor air quality", &AppLocalizations::devicesMetricOptPoorAirQuality},
    {u"Display active", &AppLocalizations::devicesMetricOptDisplayActive},
    {u"Controller active", &AppLocalizations::devicesMetricOptControllerActive},
    {u"Gateway online", &AppLocalizations::devicesMetricOptGatewayOnline},
}};

// A label the table does not know is shown as it stands.
template <std::size_t N>
QString localised(const AppLocalizations& l10n, const std::array<LabelRow, N>& table, const QString& english) {
  for (const LabelRow& row : table)
    if (english == QStringView(row.english)) return (l10n.*row.text)();
  return english;
}

}  // namespace

std::optional<QJsonValue> DetectorMetric::raw(const QJsonObject& reading) const {
  return ReadingValue::first(reading, keys);
}

std::optional<QString> detectorMetricValue(const AppLocalizations& l10n, const DetectorMetric& metric,
                                           const QJsonObject& reading) {
  const std::optional<QJsonValue> raw = metric.raw(reading);
  if (!raw) return std::nullopt;
  if (metric.isBool) return ReadingValue::isTrue(raw) ? l10n.commonYes() : l10n.commonNo();

  double number = 0;
  if (raw->isDouble()) {
    number = raw->toDouble();
    if (!std::isfinite(number)) return std::nullopt;
  } else {
    const std::optional<QString> text = JsonRead::optString(*raw);
    if (!text) return std::nullopt;
    bool ok = false;
    number = text->toDouble(&ok);
    // "NaN" and "Infinity" parse, but no digits can stand for them.
    if (!ok || !std::isfinite(number)) return *text;
  }
  return QString::number(number, 'f', metric.decimals) + metric.unit;
}

QString detectorMetricLabel(const AppLocalizations& l10n, const DetectorMetric& metric) {
  return localised(l10n, kMetricLabels, metric.label);
}

QString detectorMetricOptionLabel(const AppLocalizations& l10n, const DetectorMetricOption& option) {
  return localised(l10n, kOptionLabels, option.label);
}

bool readAlarm(const QJsonObject& reading) {
  return ReadingValue::isTrue(ReadingValue::first(reading, {QStringLiteral("alarm"), QStringLiteral("Alarm")}));
}
