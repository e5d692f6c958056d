#pragma once

// The page of "/dashboard/socket/add" and "/dashboard/configuration/socket/add":
// one socket of a power strip at a time, with its name, pin and icon.

#include "features/devices/presentation/controller/add_socket_controller.h"

#include <QVariant>
#include <QWidget>

class AddDeviceBody;
class HalvixAppBar;
class QVBoxLayout;

class AddSocketScreen : public QWidget {
  Q_OBJECT
public:
  static void registerRoute();

  explicit AddSocketScreen(const QVariant& routeArguments, AddSocketPorts ports = {}, QWidget* parent = nullptr);
  ~AddSocketScreen() override;

  AddSocketController* controller() const { return m_controller; }

private:
  void build(QVBoxLayout* column);
  void restyle();

  AddSocketController* m_controller = nullptr;
  AddDeviceBody* m_body = nullptr;
  QVBoxLayout* m_layout = nullptr;
  HalvixAppBar* m_bar = nullptr;
};
