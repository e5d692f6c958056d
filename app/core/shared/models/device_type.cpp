#include "core/shared/models/device_type.h"

#include "core/shared/models/device_kinds/cover_kind.h"
#include "core/shared/models/device_kinds/detector_kind.h"
#include "core/shared/models/device_kinds/sensor_kind.h"
#include "core/shared/utils/json_read.h"
#include "l10n/keys/devices.h"
#include "l10n/keys/settings.h"

#include <QLatin1Char>

namespace {

struct DeviceTypeRow {
  QString name;
  tx::Key<> label;
  // The DELETE endpoint: the query key of the device's id, and the resource.
  QString deleteIdParam;
  QString deleteResource;
};

// A type that is a backend resource of its own, deleted by "<resource>Id".
DeviceTypeRow resourceRow(const QString& resource, tx::Key<> label) {
  return {resource, label, JsonRead::camel(resource) + QStringLiteral("Id"), resource};
}

// One case per type and no default: a type without its row does not build.
// The detector, cover and sensor types take their names from their kinds.
// The power strip's resource starts in lower case, the camera's is plural and
// the hub's id key is the bare "id": the backend's own spellings.
DeviceTypeRow deviceTypeRow(DeviceType type) {
  switch (type) {
    case DeviceType::extension:
      return {QStringLiteral("Extension"), tx::devicesTypeExtension, QStringLiteral("deviceId"), QStringLiteral("extension")};
    case DeviceType::temperature:
      return resourceRow(QStringLiteral("Temperature"), tx::devicesTypeTemperature);
    case DeviceType::hub:
      return {SensorKindX::controller(SensorKind::hub), tx::settingsDeviceTypeHub, QStringLiteral("id"),
              SensorKindX::controller(SensorKind::hub)};
    case DeviceType::camera:
      return {QStringLiteral("Camera"), tx::settingsDeviceTypeCamera, QStringLiteral("cameraId"), QStringLiteral("Cameras")};
    case DeviceType::flameDetector:
      return resourceRow(DetectorKindX::controller(DetectorKind::flame), tx::devicesTypeFlameDetector);
    case DeviceType::gasDetector:
      return resourceRow(DetectorKindX::controller(DetectorKind::gas), tx::devicesTypeGasDetector);
    case DeviceType::smokeDetector:
      return resourceRow(DetectorKindX::controller(DetectorKind::smoke), tx::devicesTypeSmokeDetector);
    case DeviceType::curtain:
      return resourceRow(CoverKindX::controller(CoverKind::curtain), tx::settingsDeviceTypeCurtain);
    case DeviceType::garageDoor:
      return resourceRow(CoverKindX::controller(CoverKind::garageDoor), tx::devicesTypeGarageDoor);
    case DeviceType::window:
      return resourceRow(CoverKindX::controller(CoverKind::window), tx::settingsDeviceTypeWindow);
    case DeviceType::doorRail:
      return resourceRow(CoverKindX::controller(CoverKind::doorRail), tx::devicesTypeDoorRail);
    case DeviceType::blind:
      return resourceRow(CoverKindX::controller(CoverKind::blind), tx::settingsDeviceTypeBlind);
    case DeviceType::voiceHub:
      return resourceRow(QStringLiteral("VoiceHub"), tx::devicesTypeVoiceHub);
    case DeviceType::irrigation:
      return resourceRow(SensorKindX::controller(SensorKind::irrigation), tx::devicesTypeIrrigation);
    case DeviceType::waterFlow:
      return resourceRow(SensorKindX::controller(SensorKind::waterFlow), tx::devicesTypeWaterFlow);
  }
  // Past the last type.
  return {};
}

}  // namespace

namespace DeviceTypes {

// The types run from 0 to the first value without a row.
const QList<DeviceType>& all() {
  static const QList<DeviceType> types = [] {
    QList<DeviceType> out;
    for (int i = 0; !deviceTypeRow(static_cast<DeviceType>(i)).name.isEmpty(); ++i) out.append(static_cast<DeviceType>(i));
    return out;
  }();
  return types;
}

QString name(DeviceType type) { return deviceTypeRow(type).name; }

std::optional<DeviceType> fromLowerWord(const QString& word) {
  for (const DeviceType type : all())
    if (deviceTypeRow(type).name.toLower() == word) return type;
  return std::nullopt;
}

QString label(DeviceType type, const AppLocalizations& t) { return t.text(deviceTypeRow(type).label); }

DeviceDeleteRoute deleteRoute(DeviceType type) {
  const DeviceTypeRow row = deviceTypeRow(type);
  return {row.deleteIdParam, QLatin1Char('/') + row.deleteResource + QStringLiteral("/delete")};
}

}  // namespace DeviceTypes
