#pragma once

// The saved Wi-Fi networks page ("/dashboard/saved-networks"): the networks
// whose passwords this computer keeps for setting devices up, with adding,
// editing, revealing and removing them.

#include "features/settings/presentation/controller/saved_networks_controller.h"

#include <QWidget>

class DashboardScaffold;
class QScrollArea;
class QStackedWidget;

class SavedNetworksScreen final : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* route = "/dashboard/saved-networks";
  static void registerRoute();

  // Ports left unset ask through the design system's dialogs and tell in snack bars.
  explicit SavedNetworksScreen(SavedNetworksPorts ports = {}, QWidget* parent = nullptr);
  ~SavedNetworksScreen() override;

  SavedNetworksController* controller() const { return m_controller; }
  DashboardScaffold* scaffold() const { return m_scaffold; }

  // The add or edit dialog's content, its fields named "saved-network-ssid"
  // and "saved-network-password" and its eye "saved-network-eye". `answer`
  // follows what is typed.
  static QWidget* buildEditor(const std::optional<SavedNetwork>& existing, std::shared_ptr<SavedNetworkEntry> answer,
                              const QWidget* context);

private:
  void rebuild();
  QWidget* buildList();
  QWidget* buildEmpty();
  QWidget* networkTile(const SavedNetwork& network, int index);

  SavedNetworksController* m_controller = nullptr;
  DashboardScaffold* m_scaffold = nullptr;
  QStackedWidget* m_body = nullptr;
  QWidget* m_spinner = nullptr;
  QScrollArea* m_list = nullptr;
};
