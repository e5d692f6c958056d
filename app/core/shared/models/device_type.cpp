#include "core/shared/models/device_type.h"

#include "l10n/app_localizations.h"

#include <array>
#include <utility>

namespace {

struct DeviceTypeRow {
  DeviceType type;
  const char* name;
  QString (AppLocalizations::*label)() const;
};

const std::array<DeviceTypeRow, 15>& deviceTypeRows() {
  static const std::array<DeviceTypeRow, 15> rows{{
      {DeviceType::extension, "Extension", &AppLocalizations::devicesTypeExtension},
      {DeviceType::temperature, "Temperature", &AppLocalizations::devicesTypeTemperature},
      {DeviceType::hub, "Hub", &AppLocalizations::settingsDeviceTypeHub},
      {DeviceType::camera, "Camera", &AppLocalizations::settingsDeviceTypeCamera},
      {DeviceType::flameDetector, "FlameDetector", &AppLocalizations::devicesTypeFlameDetector},
      {DeviceType::gasDetector, "GasDetector", &AppLocalizations::devicesTypeGasDetector},
      {DeviceType::smokeDetector, "SmokeDetector", &AppLocalizations::devicesTypeSmokeDetector},
      {DeviceType::curtain, "Curtain", &AppLocalizations::settingsDeviceTypeCurtain},
      {DeviceType::garageDoor, "GarageDoor", &AppLocalizations::devicesTypeGarageDoor},
      {DeviceType::window, "Window", &AppLocalizations::settingsDeviceTypeWindow},
      {DeviceType::doorRail, "DoorRail", &AppLocalizations::devicesTypeDoorRail},
      {DeviceType::blind, "Blind", &AppLocalizations::settingsDeviceTypeBlind},
      {DeviceType::voiceHub, "VoiceHub", &AppLocalizations::devicesTypeVoiceHub},
      {DeviceType::irrigation, "Irrigation", &AppLocalizations::devicesTypeIrrigation},
      {DeviceType::waterFlow, "WaterFlow", &AppLocalizations::devicesTypeWaterFlow},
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

QString label(DeviceType type, const AppLocalizations& t) { return (t.*rowOf(type).label)(); }

}  // namespace DeviceTypes
