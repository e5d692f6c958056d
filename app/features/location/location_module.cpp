/*
 * Registers the location map's path with its settings entrance, and a callback that registers the
 * map screen's route.
 */
#include "features/location/location_module.h"

#include "features/location/presentation/screens/user_location_map_screen.h"

void LocationModule::install(AppModules::Module& app) {
  using E = RouteEntrance;
  app.route("/dashboard/location-tracking", "UserLocationMapScreen", {E::settingsRow("location-history")});
  app.screens([] {
    UserLocationMapScreen::registerRoute();
  });
}
