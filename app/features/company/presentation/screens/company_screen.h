#pragma once

// The company page ("/dashboard/company"): one controller per visit, a
// spinner while it loads, then the invitation to create a company (for a
// user without one), the company's header, the sample-data notice, the tab
// row and the selected tab.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class CompanyController;
class CreateCompanyPrompt;
class DashboardScaffold;
class HalvixSegmented;
class QEvent;
class QStackedWidget;
class QVBoxLayout;

enum class CompanyTab { overview = 0, team = 1, servers = 2, voip = 3 };

// The views of the team, servers and VoIP tabs, set by the code that builds
// them; a tab without one shows a plain "coming soon" view.
class CompanyTabs {
public:
  using Builder = std::function<QWidget*(CompanyController* controller)>;
  static void setBuilder(CompanyTab tab, Builder builder);
  static Builder builder(CompanyTab tab);
};

class CompanyScreen : public QWidget {
  Q_OBJECT
public:
  static void registerRoute();
  // The screen owns `controller` (made here when none is given) and starts
  // its load unless told not to (a controller that was loaded already).
  explicit CompanyScreen(CompanyController* controller = nullptr, QWidget* parent = nullptr, bool startLoad = true);
  ~CompanyScreen() override;

  CompanyController* controller() const { return m_controller; }
  int selectedTab() const { return m_selected; }
  void selectTab(int tab);
  // The header's title and subtitle as shown.
  static QString titleCase(const QString& text);
  // Whether the VoIP tab is offered: no view of the company yet, or a company.
  bool showVoip() const;

protected:
  bool event(QEvent* event) override;

private:
  void ensureBuilt();
  void rebuild();
  bool bannerFirst() const;
  void showTab();
  QWidget* buildHeader();
  QWidget* buildTabView(int tab);

  CompanyController* m_controller;
  DashboardScaffold* m_scaffold = nullptr;
  QStackedWidget* m_body = nullptr;
  QWidget* m_spinner = nullptr;
  QWidget* m_page = nullptr;
  QVBoxLayout* m_chrome = nullptr;
  QWidget* m_header = nullptr;
  QWidget* m_banner = nullptr;
  // The notice stands above the header (the whole company is the sample
  // under the offer to create one) as of the last rebuild.
  bool m_bannerFirst = false;
  QPointer<CreateCompanyPrompt> m_prompt;
  HalvixSegmented* m_tabs = nullptr;
  QWidget* m_tabHolder = nullptr;
  QWidget* m_tabView = nullptr;
  int m_selected = 0;
  int m_shownTab = -1;
  bool m_built = false;
};
