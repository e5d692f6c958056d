/*
 * Registers the sessions route with a menu entrance and, through a deferred callback, the builder
 * of its screen.
 */
#include "features/sessions/sessions_module.h"

#include "features/sessions/presentation/screens/active_sessions_screen.h"

void SessionsModule::install(AppModules::Module& app) {
  using E = RouteEntrance;
  app.route("/dashboard/sessions", "ActiveSessionsScreen", {E::menu()});
  app.screens([] {
    ActiveSessionsScreen::registerRoute();
  });
}
