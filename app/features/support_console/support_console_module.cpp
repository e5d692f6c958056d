#include "features/support_console/support_console_module.h"

#include "features/support_console/presentation/screens/support_console_screen.h"
#include "features/support_console/services/support_staff_check.h"

void SupportConsoleModule::install(AppModules::Module& app) {
  using E = RouteEntrance;
  app.route("/dashboard/support-console", "SupportConsoleScreen", {E::menu()});
  app.screens([] {
    SupportConsoleScreen::registerRoute();
  });
  app.accountService<SupportStaffCheck>();
}
