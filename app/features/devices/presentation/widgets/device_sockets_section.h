#pragma once

// The sockets of a power strip on its configuration page: one tile per
// socket in the record's order (icon box that switches, name and state,
// the switch, and for the owner the way into the edit sheet), or the
// empty panel when the strip has none yet.

#include <QWidget>

class DeviceConfigController;
struct SocketModel;

class DeviceSocketsSection : public QWidget {
  Q_OBJECT
public:
  explicit DeviceSocketsSection(DeviceConfigController* controller, QWidget* parent = nullptr);

private:
  QWidget* tile(const SocketModel& socket);
  DeviceConfigController* m_controller;
};
