#include "features/device_groups/device_groups_module.h"

#include "features/device_groups/presentation/screens/device_groups_screen.h"

void DeviceGroupsModule::install(AppModules::Module& app) {
  using E = RouteEntrance;
  app.route("/dashboard/device-groups", "DeviceGroupsScreen", {E::screen("/dashboard")});
  app.screens([] {
    DeviceGroupsScreen::registerRoute();
  });
}
