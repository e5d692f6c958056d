#pragma once

// The infrared remotes of the user as tiles, each leading to its remote and
// its schedules.

#include <QWidget>

class IRDevicesController;
class DashboardScaffold;
class DeviceTileGrid;

class IRDevicesScreen : public QWidget {
  Q_OBJECT
public:
  static void registerRoute();
  explicit IRDevicesScreen(QWidget* parent = nullptr);

  IRDevicesController* controller() const { return m_controller; }
  DashboardScaffold* scaffold() const { return m_scaffold; }
  // The grid on screen, or null in the other states.
  DeviceTileGrid* grid() const { return m_grid; }
  // Reloads, as pulling the list down does (not while the error shows).
  void refresh();

private:
  void render();
  void open(const QString& route, const QString& irId);
  QWidget* buildTile(const QVariantMap& remote);

  IRDevicesController* m_controller;
  DashboardScaffold* m_scaffold = nullptr;
  QWidget* m_body = nullptr;
  QWidget* m_content = nullptr;
  DeviceTileGrid* m_grid = nullptr;
};
