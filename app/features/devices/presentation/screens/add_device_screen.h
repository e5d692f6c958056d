#pragma once

// The page on which a user registers a new device: the page of
// "/dashboard/adddevice" (and "/add-device"), or the bare form where another
// page embeds it.

#include "core/shared/models/device_type.h"
#include "features/devices/presentation/controller/add_device_controller.h"

#include <QVariant>
#include <QWidget>

#include <optional>

class AddDeviceBody;

class AddDeviceScreen : public QWidget {
  Q_OBJECT
public:
  static void registerRoute();

  // The route passes no type, unlocked, with its frame; `routeArguments`
  // may pick and lock the type.
  explicit AddDeviceScreen(std::optional<DeviceType> initialType = std::nullopt, bool lockType = false,
                           bool embedded = false, QVariant routeArguments = {}, AddDevicePorts ports = {},
                           QWidget* parent = nullptr);
  ~AddDeviceScreen() override;

  AddDeviceController* controller() const { return m_controller; }

protected:
  void showEvent(QShowEvent* event) override;

private:
  void build(class QVBoxLayout* column);

  AddDeviceController* m_controller = nullptr;
  AddDeviceBody* m_body = nullptr;
  QVariant m_arguments;
  bool m_started = false;
};
