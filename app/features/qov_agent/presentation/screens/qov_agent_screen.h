#pragma once

// The personal agent's page ("/dashboard/qov-agent"): a spinner while it
// loads, then the offer to create the agent, or the agent with its tabs
// Overview, Activity, Hosts, Schedule, Tasks and AI provider. It owns the
// controller every tab reads, and loads once when it opens.

#include <QPointer>
#include <QWidget>

class DashboardScaffold;
class HalvixSegmented;
class QStackedWidget;
class QVBoxLayout;

namespace qov_agent {

class QovAgentController;
class QovTabPage;

class QovAgentScreen final : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* route = "/dashboard/qov-agent";
  static constexpr int tabCount = 6;
  static void registerRoute();

  explicit QovAgentScreen(int initialTab = 0, QWidget* parent = nullptr);
  ~QovAgentScreen() override;

  QovAgentController* controller() const { return m_controller; }
  int selectedTab() const { return m_tab; }
  void selectTab(int index);

  static void openAiProvider(QWidget* from);
  static void openAiSubscription(QWidget* from);

private:
  void rebuild();
  QWidget* buildCreateView();
  QWidget* buildHeader();
  // Sample data are shown: all of it (no runtime), or live with stand-ins.
  bool shownAsSample() const;
  QWidget* buildBanner();
  QWidget* buildTabBar();
  QWidget* buildTabBody();
  void placeTabHandles();

  QovAgentController* m_controller = nullptr;
  DashboardScaffold* m_scaffold = nullptr;
  QStackedWidget* m_body = nullptr;
  QWidget* m_spinner = nullptr;
  QWidget* m_page = nullptr;
  QVBoxLayout* m_pageColumn = nullptr;
  QPointer<HalvixSegmented> m_tabs;
  QPointer<QovTabPage> m_tabPage;
  QPointer<QWidget> m_tabWidget;
  int m_tab = 0;
  int m_builtTab = -1;
  bool m_builtAgentView = false;
  bool m_builtPreview = false;
  bool m_builtLive = false;  // the banner built says live data stand in part
};

}  // namespace qov_agent
