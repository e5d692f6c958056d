#include "core/shared/models/device_kinds/detector_metric.h"

#include "core/shared/models/device_kinds/device_kind_table.h"
#include "core/shared/models/device_kinds/reading_value.h"
#include "core/shared/utils/json_read.h"
#include "l10n/keys/common.h"
#include "l10n/keys/devices.h"

#include <QStringView>

#include <array>
#include <cmath>

namespace {

struct LabelRow {
  const char16_t* english;
  DeviceKindTable::Getter text;
};

const std::array<LabelRow, 22> kMetricLabels{{
    {u"IR level", tx::devicesMetricIrLevel},
    {u"Temp", tx::devicesMetricTemp},
    {u"Rise", tx::devicesMetricRise},
    {u"Flame", tx::devicesMetricFlame},
    {u"Buzzer", tx::devicesMetricBuzzer},
    {u"Relay", tx::devicesMetricRelay},
    {u"LPG", tx::devicesMetricLpg},
    {u"CO", tx::devicesMetricCo},
    {u"Gas", tx::devicesMetricGas},
    {u"CO alarm", tx::devicesMetricCoAlarm},
    {u"Smoke", tx::devicesMetricSmoke},
    {u"Interconnect", tx::devicesMetricInterconnect},
    {u"Hush", tx::devicesMetricHush},
    {u"Detected", tx::devicesMetricDetected},
    {u"Battery", tx::devicesMetricBattery},
    {u"Children", tx::devicesMetricChildren},
    {u"Level", tx::devicesMetricLevel},
    {u"Brightness", tx::devicesMetricBrightness},
    {u"On", tx::devicesMetricOn},
    {u"Valve", tx::devicesMetricValve},
    {u"Obscuration", tx::devicesMetricObscuration},
    {u"Sounder", tx::devicesMetricSounder},
}};

const std::array<LabelRow, 38> kOptionLabels{{
    {u"Alarm", tx::devicesMetricOptAlarm},
    {u"Flame detected", tx::devicesMetricOptFlameDetected},
    {u"IR level", tx::devicesMetricIrLevel},
    {u"Temperature (°C)", tx::devicesMetricOptTempC},
    {u"Rise (°C/min)", tx::devicesMetricOptRiseCPerMin},
    {u"Gas detected", tx::devicesMetricOptGasDetected},
    {u"CO alarm", tx::devicesMetricCoAlarm},
    {u"LPG (ppm)", tx::devicesMetricOptLpgPpm},
    {u"CO (ppm)", tx::devicesMetricOptCoPpm},
    {u"Smoke detected", tx::devicesMetricOptSmokeDetected},
    {u"Interconnect alarm", tx::devicesMetricOptInterconnectAlarm},
    {u"Obscuration (%/ft)", tx::devicesMetricOptObscurationPctFt},
    {u"Reading available", tx::devicesMetricOptReadingAvailable},
    {u"Frost alarm", tx::devicesMetricOptFrostAlarm},
    {u"Frost detected", tx::devicesMetricOptFrostDetected},
    {u"Soil temp (°C)", tx::devicesMetricOptSoilTempC},
    {u"Switch activated", tx::devicesMetricOptSwitchActivated},
    {u"Button pressed", tx::devicesMetricOptButtonPressed},
    {u"Relay activated", tx::devicesMetricOptRelayActivated},
    {u"Bulb on", tx::devicesMetricOptBulbOn},
    {u"Brightness level", tx::devicesMetricOptBrightnessLevel},
    {u"Dimmer active", tx::devicesMetricOptDimmerActive},
    {u"Dimmer level", tx::devicesMetricOptDimmerLevel},
    {u"Presence detected", tx::devicesMetricOptPresenceDetected},
    {u"GPS fix available", tx::devicesMetricOptGpsFixAvailable},
    {u"Battery (%)", tx::devicesMetricOptBatteryPct},
    {u"Collar active", tx::devicesMetricOptCollarActive},
    {u"Irrigation active", tx::devicesMetricOptIrrigationActive},
    {u"Flow detected", tx::devicesMetricOptFlowDetected},
    {u"Tap open", tx::devicesMetricOptTapOpen},
    {u"Watering active", tx::devicesMetricOptWateringActive},
    {u"Zone active", tx::devicesMetricOptZoneActive},
    {u"Fertigation active", tx::devicesMetricOptFertigationActive},
    {u"Level reading", tx::devicesMetricOptLevelReading},
    {u"Poor air quality", tx::devicesMetricOptPoorAirQuality},
    {u"Display active", tx::devicesMetricOptDisplayActive},
    {u"Controller active", tx::devicesMetricOptControllerActive},
    {u"Gateway online", tx::devicesMetricOptGatewayOnline},
}};

// A label the table does not know is shown as it stands.
template <std::size_t N>
QString localised(const AppLocalizations& l10n, const std::array<LabelRow, N>& table, const QString& english) {
  for (const LabelRow& row : table)
    if (english == QStringView(row.english)) return l10n.text(row.text);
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
  if (metric.isBool) return ReadingValue::isTrue(raw) ? l10n.text(tx::commonYes) : l10n.text(tx::commonNo);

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
