#pragma once

// What the process keeps for the dashboard: how the shell builds its cards. Listed in the app root's services; each
// state is made on first use and goes with the root.

#include "core/runtime/lazy_state.h"
#include "core/runtime/service_owner.h"
#include "features/dashboard/presentation/screens/dashboard_screen.h"

class DashboardProcessState {
public:
  explicit DashboardProcessState(AppRoot::Key);
  static DashboardProcessState& instance();

  // How the dashboard builds a card, set by the shell once at start.
  LazyState<DashboardScreen::UserCardBuilder> aiBoxBuilder;
  // How the dashboard builds a card, set by the shell once at start.
  LazyState<DashboardScreen::UserCardBuilder> chartsBuilder;
};
