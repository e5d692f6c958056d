#pragma once

// The kinds of device a user can add. A kind's name ("FlameDetector") is the
// word the backend and the device are told; its lower-case form is what a
// route may carry.

#include "core/shared/models/device_kinds/device_delete_routes.h"

#include <QList>
#include <QString>

#include <optional>

class AppLocalizations;

enum class DeviceType {
  extension,
  temperature,
  hub,
  camera,
  flameDetector,
  gasDetector,
  smokeDetector,
  curtain,
  garageDoor,
  window,
  doorRail,
  blind,
  voiceHub,
  irrigation,
  waterFlow,
};

namespace DeviceTypes {

// In the order the type choice lists them.
const QList<DeviceType>& all();
QString name(DeviceType type);
// Compared exactly with the lower-case names.
std::optional<DeviceType> fromLowerWord(const QString& word);
QString label(DeviceType type, const AppLocalizations& t);
// Every type can be deleted on its own.
DeviceDeleteRoute deleteRoute(DeviceType type);

}  // namespace DeviceTypes
