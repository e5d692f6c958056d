#pragma once

// The staff screen of the support console: it opens the console session,
// waits for the staff identity, turns away accounts without a support role
// and otherwise shows who is signed in above the console's tabs.

#include <QPointer>
#include <QWidget>

class DashboardScaffold;
class HalvixPageState;
class QLabel;
class QStackedWidget;
class QTabBar;
class SupportConsoleSession;

class SupportConsoleScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* route = "/dashboard/support-console";
  static void registerRoute();

  explicit SupportConsoleScreen(QWidget* parent = nullptr);
  ~SupportConsoleScreen() override;

  SupportConsoleSession* session() const { return m_session; }
  // "loading", "notStaff", "identityFailed" or "signedIn".
  QString shownState() const;
  void selectTab(int index);

private:
  void scheduleRebuild();
  void rebuild();
  QWidget* buildSignedIn();

  SupportConsoleSession* m_session = nullptr;
  DashboardScaffold* m_scaffold = nullptr;
  HalvixPageState* m_body = nullptr;
  QWidget* m_signedIn = nullptr;
  QLabel* m_signedInAs = nullptr;
  QTabBar* m_tabBar = nullptr;
  QStackedWidget* m_tabs = nullptr;
  bool m_rebuildPending = false;
};
