/*
 * Registers the hub switcher's screen entry with the app.
 */
#include "features/hubs/hubs_module.h"

#include "features/hubs/presentation/screens/hub_switcher_screen.h"

void HubsModule::install(AppModules::Module& app) {
  app.screens([] {
    HubSwitcherScreen::registerEntry();
  });
}
