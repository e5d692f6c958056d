/*
 * Registers the home tab with the app: its "/dashboard" route entered from the menu, its screen
 * and its process-wide state.
 */
#include "features/dashboard/dashboard_module.h"

#include "features/dashboard/dashboard_process_state.h"
#include "features/dashboard/presentation/screens/dashboard_screen.h"

void DashboardModule::install(AppModules::Module& app) {
  using E = RouteEntrance;
  app.tab("/dashboard", {E::menu()});
  app.screens([] {
    DashboardScreen::registerAsHomeTab();
  });
  app.processService<DashboardProcessState>(AppRanks::areaState);
}
