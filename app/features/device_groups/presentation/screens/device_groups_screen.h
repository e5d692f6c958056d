#pragma once

// The page of the device groups ("/dashboard/device-groups"): the dashboard
// frame around a standalone groups manager that reloads when pulled.

#include <QWidget>

#include <memory>

class DeviceGroupsManager;
class DeviceGroupsPrompt;

class DeviceGroupsScreen : public QWidget {
  Q_OBJECT
public:
  static void registerRoute();

  explicit DeviceGroupsScreen(std::shared_ptr<DeviceGroupsPrompt> prompt = nullptr, QWidget* parent = nullptr);

  DeviceGroupsManager* manager() const { return m_manager; }

private:
  DeviceGroupsManager* m_manager = nullptr;
};
