/*
 * Gets the dashboard's process-wide state from the current app root.
 */
#include "features/dashboard/dashboard_process_state.h"

DashboardProcessState::DashboardProcessState(AppRoot::Key) {}

DashboardProcessState& DashboardProcessState::instance() { return AppRoot::current().get<DashboardProcessState>(); }
