#include "core/shared/models/device_type.h"

#include "l10n/keys/devices.h"
#include "l10n/keys/settings.h"

#include <array>
#include <utility>

namespace {

struct DeviceTypeRow {
  DeviceType type;
  const char* name;
  tx::Key<> label;
};

const std::array<DeviceTypeRow, 15>& deviceTypeRows() {
  static const std::array<DeviceTypeRow, 15> rows{{
      {DeviceType::extension, "Extension", tx::devicesTypeExtension},
      {DeviceType::temperature, "Temperature", tx::devicesTypeTemperature},
      {DeviceType::hub, "Hub", tx::settingsDeviceTypeHub},
      {DeviceType::camera, "Camera", tx::settingsDeviceTypeCamera},
      {DeviceType::flameDetector, "FlameDetector", tx::devicesTypeFlameDetector},
      {DeviceType::gasDetector, "GasDetector", tx::devicesTypeGasDetector},
      {DeviceType::smokeDetector, "SmokeDetector", tx::devicesTypeSmokeDetector},
      {DeviceType::curtain, "Curtain", tx::settingsDeviceTypeCurtain},
      {DeviceType::garageDoor, "GarageDoor", tx::devicesTypeGarageDoor},
      {DeviceType::window, "Window", tx::settingsDeviceTypeWindow},
      {DeviceType::doorRail, "DoorRail", tx::devicesTypeDoorRail},
      {DeviceType::blind, "Blind", tx::settingsDeviceTypeBlind},
      {DeviceType::voiceHub, "VoiceHub", tx::devicesTypeVoiceHub},
      {DeviceType::irrigation, "Irrigation", tx::devicesTypeIrrigation},
      {DeviceType::waterFlow, "WaterFlow", tx::devicesTypeWaterFlow},
  }};
  return rows;
}

const DeviceTypeRow& rowOf(DeviceType type) {
  for (const DeviceTypeRow& row : deviceTypeRows())
    if (row.type == type) return row;
  return deviceTypeRows().front();
}

}  // namespace

namespace DeviceTypes {

const QList<DeviceType>& all() {
  static const QList<DeviceType> types = [] {
    QList<DeviceType> out;
    for (const DeviceTypeRow& row : deviceTypeRows()) out.append(row.type);
    return out;
  }();
  return types;
}

QString name(DeviceType type) { return QString::fromLatin1(rowOf(type).name); }

std::optional<DeviceType> fromLowerWord(const QString& word) {
  for (const DeviceTypeRow& row : deviceTypeRows())
    if (QString::fromLatin1(row.name).toLower() == word) return row.type;
  return std::nullopt;
}

QString label(DeviceType type, const AppLocalizations& t) { return t.text(rowOf(type).label); }

}  // namespace DeviceTypes
