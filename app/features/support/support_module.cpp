#include "features/support/support_module.h"

#include "features/support/presentation/screens/support_access_code_screen.h"
#include "features/support/presentation/screens/support_screen.h"

void SupportModule::install(AppModules::Module& app) {
  using E = RouteEntrance;
  app.route("/dashboard/support", "SupportScreen", {E::menu()});
  app.route("/dashboard/support-code", "SupportAccessCodeScreen", {});
  app.route("/dashboard/support-call", "SupportCallLauncher", {});
  app.screens([] {
    SupportScreen::registerRoute();
    SupportAccessCodeScreen::registerRoute();
  });
}
