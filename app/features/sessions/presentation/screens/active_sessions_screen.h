#pragma once

// The sessions page ("/dashboard/sessions"): everywhere the account is
// signed in, with signing one session or all others out. It loads when it
// opens, on a pull to refresh, from Retry and after a sign-out.

#include "features/sessions/presentation/controller/active_sessions_controller.h"

#include <QPointer>
#include <QWidget>

class DashboardScaffold;
class HalvixButton;
class HalvixPageState;
class QScrollArea;

class ActiveSessionsScreen final : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* route = "/dashboard/sessions";
  static void registerRoute();

  // Without ports the design system's dialog asks and snack bars tell.
  explicit ActiveSessionsScreen(ActiveSessionsPorts ports = {}, QWidget* parent = nullptr);
  ~ActiveSessionsScreen() override;

  ActiveSessionsController* controller() const { return m_controller; }
  DashboardScaffold* scaffold() const { return m_scaffold; }

private:
  void rebuild();
  QWidget* buildList();
  QWidget* sessionTile(const SessionInfo& session, int index);

  ActiveSessionsController* m_controller = nullptr;
  DashboardScaffold* m_scaffold = nullptr;
  HalvixButton* m_logoutAll = nullptr;
  HalvixPageState* m_body = nullptr;
  QScrollArea* m_list = nullptr;
};
