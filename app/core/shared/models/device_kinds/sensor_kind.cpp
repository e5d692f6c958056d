#include "core/shared/models/device_kinds/sensor_kind.h"

#include "core/shared/models/device_kinds/device_kind_table.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/utils/json_read.h"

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
    {SensorKind::hub, u"hub", u"Hub", &AppLocalizations::sensorKindHub},
    {SensorKind::irrigation, u"irrigation", u"Irrigation", &AppLocalizations::sensorKindIrrigation},
    {SensorKind::waterFlow, u"waterFlow", u"WaterFlow", &AppLocalizations::sensorKindWaterFlow},
    {SensorKind::wallSwitch, u"wallSwitch", u"WallSwitch", &AppLocalizations::sensorKindWallSwitch},
    {SensorKind::probeThermometer, u"probeThermometer", u"ProbeThermometer",
     &AppLocalizations::sensorKindProbeThermometer},
    {SensorKind::sceneButton, u"sceneButton", u"SceneButton", &AppLocalizations::sensorKindSceneButton},
    {SensorKind::dimmer, u"dimmer", u"Dimmer", &AppLocalizations::sensorKindDimmer},
    {SensorKind::airQuality, u"airQuality", u"AirQuality", &AppLocalizations::sensorKindAirQuality},
    {SensorKind::gardenTap, u"gardenTap", u"GardenTap", &AppLocalizations::sensorKindGardenTap},
    {SensorKind::dinRelay, u"dinRelay", u"DinRelay", &AppLocalizations::sensorKindDinRelay},
    {SensorKind::presenceSensor, u"presenceSensor", u"PresenceSensor", &AppLocalizations::sensorKindPresenceSensor},
    {SensorKind::smartBulb, u"smartBulb", u"SmartBulb", &AppLocalizations::sensorKindSmartBulb},
    {SensorKind::einkDisplay, u"einkDisplay", u"EinkDisplay", &AppLocalizations::sensorKindEinkDisplay},
    {SensorKind::gpsTracker, u"gpsTracker", u"GpsTracker", &AppLocalizations::sensorKindGpsTracker},
    {SensorKind::carController, u"carController", u"CarController", &AppLocalizations::sensorKindCarController},
    {SensorKind::plantWatering, u"plantWatering", u"PlantWatering", &AppLocalizations::sensorKindPlantWatering},
    {SensorKind::agriWeather, u"agriWeather", u"AgriWeather", &AppLocalizations::sensorKindAgriWeather},
    {SensorKind::soilProbe, u"soilProbe", u"SoilProbe", &AppLocalizations::sensorKindSoilProbe},
    {SensorKind::multiZoneIrrigation, u"multiZoneIrrigation", u"MultiZoneIrrigation",
     &AppLocalizations::sensorKindMultiZoneIrrigation},
    {SensorKind::greenhouseClimate, u"greenhouseClimate", u"GreenhouseClimate",
     &AppLocalizations::sensorKindGreenhouseClimate},
    {SensorKind::waterTankLevel, u"waterTankLevel", u"WaterTankLevel", &AppLocalizations::sensorKindWaterTankLevel},
    {SensorKind::frostAlarm, u"frostAlarm", u"FrostAlarm", &AppLocalizations::sensorKindFrostAlarm},
    {SensorKind::fertigation, u"fertigation", u"Fertigation", &AppLocalizations::sensorKindFertigation},
    {SensorKind::loraGateway, u"loraGateway", u"LoraGateway", &AppLocalizations::sensorKindLoraGateway},
    {SensorKind::siloMonitor, u"siloMonitor", u"SiloMonitor", &AppLocalizations::sensorKindSiloMonitor},
    {SensorKind::livestockCollar, u"livestockCollar", u"LivestockCollar",
     &AppLocalizations::sensorKindLivestockCollar},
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

QString label(SensorKind kind, const AppLocalizations& l10n) { return (l10n.*sensorRow(kind).label)(); }

QCoro::Task<QList<QJsonObject>> fetchByUser(SensorKind kind, QString userId) {
  return ApiClient::getCoversByUser(userId, controller(kind), listKey(kind));
}

}  // namespace SensorKindX
