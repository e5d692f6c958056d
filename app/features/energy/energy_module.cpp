/*
 * Registers the energy page's route, entered from the dashboard, and the builder for its screen.
 */
#include "features/energy/energy_module.h"

#include "features/energy/presentation/screens/energy_screen.h"

void EnergyModule::install(AppModules::Module& app) {
  using E = RouteEntrance;
  app.route("/dashboard/energy", "EnergyScreen", {E::screen("/dashboard")});
  app.screens([] {
    EnergyScreen::registerRoute();
  });
}
