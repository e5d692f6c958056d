/*
 * Hooks the two device pages into the app: each route names its screen and its entry page,
 * discovery behind the add-device page and diagnostics behind discovery, and the callback
 * registers both screens.
 */
#include "features/provisioning/provisioning_module.h"

#include "features/provisioning/presentation/screens/device_diagnostics_screen.h"
#include "features/provisioning/presentation/screens/discover_devices_screen.h"

void ProvisioningModule::install(AppModules::Module& app) {
  using E = RouteEntrance;
  app.route("/dashboard/discover", "DiscoverDevicesScreen", {E::screen("/dashboard/adddevice")});
  app.route("/dashboard/diagnostics", "DeviceDiagnosticsScreen", {E::screen("/dashboard/discover")});
  app.screens([] {
    DeviceDiagnosticsScreen::registerRoute();
    DiscoverDevicesScreen::registerRoute();
  });
}
