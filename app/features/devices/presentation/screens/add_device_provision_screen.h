#pragma once

// The page of "/dashboard/adddevice/provision": it tries to reach the new
// device on its set-up hotspot and hand it the home Wi-Fi. Back, Escape and
// any other attempt to leave run the cancel, which deletes the registration.

#include "features/devices/presentation/controller/add_device_provision_controller.h"

#include <QVariant>
#include <QWidget>

class AddDeviceBody;

class AddDeviceProvisionScreen : public QWidget {
  Q_OBJECT
public:
  static void registerRoute();

  explicit AddDeviceProvisionScreen(const QVariant& routeArguments, AddDeviceProvisionPorts ports = {},
                                    QWidget* parent = nullptr);
  ~AddDeviceProvisionScreen() override;

  AddDeviceProvisionController* controller() const { return m_controller; }
  // What a back press, Escape or a pop asks: the cancel, never a plain close.
  void requestCancel();

protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void build(class QVBoxLayout* column);

  AddDeviceProvisionController* m_controller = nullptr;
  AddDeviceBody* m_body = nullptr;
  bool m_started = false;
};
