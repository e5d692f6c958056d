/*
 * Adds the page's route and a callback registering its builder, both under the screen name
 * "PhoneLinesScreen".
 */
#include "features/phone_lines/phone_lines_module.h"

#include "features/phone_lines/presentation/screens/phone_lines_screen.h"

void PhoneLinesModule::install(AppModules::Module& app) {
  using E = RouteEntrance;
  app.route("/dashboard/phone-lines", "PhoneLinesScreen", {E::settingsRow("phone-lines")});
  app.screens([] {
    PhoneLinesScreen::registerRoute();
  });
}
