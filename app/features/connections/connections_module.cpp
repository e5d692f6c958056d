/*
 * Adds three routes for two screens and hands the app a callback that registers both.
 */
#include "features/connections/connections_module.h"

#include "features/connections/presentation/screens/connections_screen.h"
#include "features/connections/presentation/screens/contacts_screen.h"

void ConnectionsModule::install(AppModules::Module& app) {
  using E = RouteEntrance;
  app.route("/dashboard/contacts", "ContactsScreen", {E::menu()});
  app.route("/dashboard/connections", "ConnectionsScreen", {E::menu()});
  // Opens the same screen as /dashboard/contacts, but with an empty entrance list.
  app.route("/contacts", "ContactsScreen", {});
  app.screens([] {
    ConnectionsScreen::registerRoute();
    ContactsScreen::registerRoute();
  });
}
