#include "features/company/company_module.h"

#include "features/company/presentation/screens/company_screen.h"

void CompanyModule::install(AppModules::Module& app) {
  using E = RouteEntrance;
  app.route("/dashboard/company", "CompanyScreen", {E::settingsRow("company")});
  app.screens([] {
    CompanyScreen::registerRoute();
  });
}
