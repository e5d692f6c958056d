#include "features/support/support_module.h"

#include "features/support/presentation/screens/support_access_code_screen.h"
#include "features/support/presentation/screens/support_screen.h"

void SupportModule::install(AppModules::Module& app) {
  using E = RouteEntrance;
  app.route("/dashboard/support", "SupportScreen", {E::menu()});
  // Links open an access request's code and start a support call; the support
  // page starts its call itself.
  app.route("/dashboard/support-code", "SupportAccessCodeScreen", {E::outside()});
  app.route("/dashboard/support-call", "SupportCallLauncher", {E::outside()});
  app.screens([] {
    SupportScreen::registerRoute();
    SupportAccessCodeScreen::registerRoute();
  });
}
