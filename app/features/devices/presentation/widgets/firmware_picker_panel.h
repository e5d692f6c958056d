#pragma once

// The firmware version picker of the device page: the installed version, a
// drop-down of the offered versions and the Cancel and Update buttons.

#include "core/design_system/hv_surface.h"
#include "features/devices/presentation/controller/firmware_update_controller.h"

#include <QString>

#include <functional>
#include <optional>

class HalvixDropdown;

class FirmwarePickerPanel : public HvSurface {
  Q_OBJECT
public:
  // `close` ends the dialog with the choice, or nothing for Cancel.
  FirmwarePickerPanel(FirmwarePickerModel model, std::function<void(std::optional<QString>)> close,
                      QWidget* parent = nullptr);
  QString choice() const;

  // Shows the picker as a dialog over `host`'s window.
  static FirmwareUpdateController::Picker dialogOver(QWidget* host);

private:
  FirmwarePickerModel m_model;
  int m_choice = 0;
  HalvixDropdown* m_dropdown = nullptr;
};
