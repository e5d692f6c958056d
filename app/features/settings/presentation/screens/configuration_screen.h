#pragma once

// The configuration page ("/dashboard/configuration"): every device of the
// user in one list with its reach, the device groups above it, a menu with
// the factory reset over a device's set-up Wi-Fi, and "Add Device".

#include "features/settings/presentation/controller/configuration_controller.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class ConfigurationDeviceRow;
class DashboardScaffold;
class QMenu;
class QScrollArea;
class QStackedWidget;
class QToolButton;

class ConfigurationScreen final : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* route = "/dashboard/configuration";
  static void registerRoute();

  // Ports left unset ask through the design system's dialogs, tell in snack
  // bars and navigate with the page's navigator. `startLoad` false leaves
  // the first load to the caller.
  explicit ConfigurationScreen(ConfigurationPorts ports = {}, bool startLoad = true, QWidget* parent = nullptr);
  ~ConfigurationScreen() override;

  ConfigurationController* controller() const { return m_controller; }
  DashboardScaffold* scaffold() const { return m_scaffold; }
  QMenu* resetMenu() const { return m_menu; }
  // Shows ping outcomes on the rows without building them again.
  void applyPingResults(const QHash<QString, bool>& results);

  // The row's type label and icon asset for a device type (any case).
  static QString typeLabel(const ConfigDevice& device, const AppLocalizations& t);
  static QString typeIcon(const QString& type);

private:
  void rebuild();
  void updateMenu();
  QWidget* buildList();
  QWidget* buildError(const QString& message);
  QWidget* deviceRow(const ConfigDevice& device, int index);

  ConfigurationController* m_controller = nullptr;
  DashboardScaffold* m_scaffold = nullptr;
  QToolButton* m_menuButton = nullptr;
  QMenu* m_menu = nullptr;
  QStackedWidget* m_body = nullptr;
  QWidget* m_spinner = nullptr;
  QScrollArea* m_list = nullptr;
  QPointer<QWidget> m_error;
  // The rows by device id, for the ping marks.
  QHash<QString, ConfigurationDeviceRow*> m_rows;
};
