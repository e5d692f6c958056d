#pragma once

// The agent relay page ("/dashboard/agent-relay"): ask the agent to relay a
// message to a connection, set per person what each side may relay, and
// read what was relayed by thread. Opened from the menus without
// arguments, and from a relayed message's "Open" with its thread and
// person, which opens Received on that conversation. Owns the controller.

#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class AgentRelayController;
class DashboardScaffold;
class HalvixSegmented;
class QVBoxLayout;

class AgentRelayScreen final : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* route = "/dashboard/agent-relay";
  enum Tab { relayTab = 0, permissionsTab = 1, receivedTab = 2 };
  static void registerRoute();

  explicit AgentRelayScreen(QVariantMap routeArguments = {}, QWidget* parent = nullptr);
  ~AgentRelayScreen() override;

  AgentRelayController* controller() const { return m_controller; }
  int selectedTab() const { return m_tab; }
  void selectTab(int tab);
  const std::optional<QString>& focusedThread() const { return m_focusedThread; }

private:
  void readArguments(const QVariantMap& arguments);
  void rebuild();
  void rebuildTab();

  AgentRelayController* m_controller = nullptr;
  DashboardScaffold* m_scaffold = nullptr;
  QWidget* m_page = nullptr;
  QVBoxLayout* m_column = nullptr;
  QVBoxLayout* m_top = nullptr;
  QVBoxLayout* m_tabHost = nullptr;
  QPointer<QWidget> m_tabWidget;
  int m_tab = relayTab;
  int m_builtTab = -1;
  bool m_builtLoading = false;
  std::optional<QString> m_focusedThread;
  std::optional<QString> m_focusedPerson;
};
