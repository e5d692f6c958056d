/*
 * Registers the reminders path as a menu entrance and its screen's builder, joined by the name
 * "RemindersScreen".
 */
#include "features/reminders/reminders_module.h"

#include "features/reminders/presentation/screens/reminders_screen.h"

void RemindersModule::install(AppModules::Module& app) {
  using E = RouteEntrance;
  app.route("/dashboard/reminders", "RemindersScreen", {E::menu()});
  app.screens([] {
    RemindersScreen::registerRoute();
  });
}
