#include "core/shared/models/device_kinds/sensor_kind.h"

#include "core/shared/models/device_kinds/device_kind_table.h"
#include "core/shared/utils/json_read.h"
#include "l10n/keys/sensor.h"

#include <cstddef>

namespace {

struct SensorKindRow {
  SensorKind kind;
  const char16_t* name;
  const char16_t* controller;
  DeviceKindTable::Getter label;
};

// In enumeration order.
const std::array<SensorKindRow, 26> kSensorRows{{
    {SensorKind::hub, u"hub", u"Hub", tx::sensorKindHub},
    {SensorKind::irrigation, u"irrigation", u"Irrigation", tx::sensorKindIrrigation},
    {SensorKind::waterFlow, u"waterFlow", u"WaterFlow", tx::sensorKindWaterFlow},
    {SensorKind::wallSwitch, u"wallSwitch", u"WallSwitch", tx::sensorKindWallSwitch},
    {SensorKind::probeThermometer, u"probeThermometer", u"ProbeThermometer",
     tx::sensorKindProbeThermometer},
    {SensorKind::sceneButton, u"sceneButton", u"SceneButton", tx::sensorKindSceneButton},
    {SensorKind::dimmer, u"dimmer", u"Dimmer", tx::sensorKindDimmer},
    {SensorKind::airQuality, u"airQuality", u"AirQuality", tx::sensorKindAirQuality},
    {SensorKind::gardenTap, u"gardenTap", u"GardenTap", tx::sensorKindGardenTap},
    {SensorKind::dinRelay, u"dinRelay", u"DinRelay", tx::sensorKindDinRelay},
    {SensorKind::presenceSensor, u"presenceSensor", u"PresenceSensor", tx::sensorKindPresenceSensor},
    {SensorKind::smartBulb, u"smartBulb", u"SmartBulb", tx::sensorKindSmartBulb},
    {SensorKind::einkDisplay, u"einkDisplay", u"EinkDisplay", tx::sensorKindEinkDisplay},
    {SensorKind::gpsTracker, u"gpsTracker", u"GpsTracker", tx::sensorKindGpsTracker},
    {SensorKind::carController, u"carController", u"CarController", tx::sensorKindCarController},
    {SensorKind::plantWatering, u"plantWatering", u"PlantWatering", tx::sensorKindPlantWatering},
    {SensorKind::agriWeather, u"agriWeather", u"AgriWeather", tx::sensorKindAgriWeather},
    {SensorKind::soilProbe, u"soilProbe", u"SoilProbe", tx::sensorKindSoilProbe},
    {SensorKind::multiZoneIrrigation, u"multiZoneIrrigation", u"MultiZoneIrrigation",
     tx::sensorKindMultiZoneIrrigation},
    {SensorKind::greenhouseClimate, u"greenhouseClimate", u"GreenhouseClimate",
     tx::sensorKindGreenhouseClimate},
    {SensorKind::waterTankLevel, u"waterTankLevel", u"WaterTankLevel", tx::sensorKindWaterTankLevel},
    {SensorKind::frostAlarm, u"frostAlarm", u"FrostAlarm", tx::sensorKindFrostAlarm},
    {SensorKind::fertigation, u"fertigation", u"Fertigation", tx::sensorKindFertigation},
    {SensorKind::loraGateway, u"loraGateway", u"LoraGateway", tx::sensorKindLoraGateway},
    {SensorKind::siloMonitor, u"siloMonitor", u"SiloMonitor", tx::sensorKindSiloMonitor},
    {SensorKind::livestockCollar, u"livestockCollar", u"LivestockCollar",
     tx::sensorKindLivestockCollar},
}};

const SensorKindRow& sensorRow(SensorKind kind) { return kSensorRows.at(static_cast<std::size_t>(kind)); }

QString lowerController(SensorKind kind) { return JsonRead::camel(sensorRow(kind).controller); }

}  // namespace

namespace SensorKindX {

const std::array<SensorKind, 26>& all() {
  static const std::array<SensorKind, 26> kinds = DeviceKindTable::kindsOf(kSensorRows);
  return kinds;
}

QString name(SensorKind kind) { return QString::fromUtf16(sensorRow(kind).name); }

std::optional<SensorKind> byName(QStringView name) { return DeviceKindTable::byName(kSensorRows, name); }

QString controller(SensorKind kind) { return QString::fromUtf16(sensorRow(kind).controller); }
QString idParam(SensorKind kind) { return lowerController(kind) + QStringLiteral("Id"); }
QString listKey(SensorKind kind) { return lowerController(kind) + u's'; }
QString nameKey(SensorKind kind) { return lowerController(kind) + QStringLiteral("Name"); }

QString label(SensorKind kind, const AppLocalizations& l10n) { return l10n.text(sensorRow(kind).label); }

}  // namespace SensorKindX
