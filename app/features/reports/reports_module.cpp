#include "features/reports/reports_module.h"

#include "features/reports/presentation/screens/reports_screen.h"

void ReportsModule::install(AppModules::Module& app) {
  using E = RouteEntrance;
  app.route("/dashboard/reports", "ReportsScreen", {E::menu()});
  app.screens([] {
    ReportsScreen::registerRoute();
  });
}
