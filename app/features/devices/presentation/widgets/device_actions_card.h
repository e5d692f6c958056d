#pragma once

// The card of device actions on the configuration page: what is known of
// the device, links to its reports, rules and log, and the operations on
// the device as a whole, as the controller lists them for the owner and
// the kind. Rows whose operation cannot run now do not react.

#include "core/design_system/hv_surface.h"
#include "features/devices/presentation/controller/device_config_controller.h"

#include <QString>

class DeviceActionsCard : public HvSurface {
  Q_OBJECT
public:
  explicit DeviceActionsCard(DeviceConfigController* controller, QWidget* parent = nullptr);

  // The row's object name ("device-config-row-rename").
  static QString rowName(DeviceActionRow row);

private:
  QWidget* row(DeviceActionRow row, QWidget* parent);
  DeviceConfigController* m_controller;
};
