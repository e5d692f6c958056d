/*
 * Registers the device groups in two places: as an embedded manager for a section of the
 * configuration page, and as a screen with its own route, entered from the dashboard and built
 * through registerRoute().
 */
#include "features/device_groups/device_groups_module.h"

#include "core/di/page_sections.h"

#include "features/device_groups/presentation/screens/device_groups_screen.h"
#include "features/device_groups/presentation/widgets/device_groups_manager.h"

void DeviceGroupsModule::install(AppModules::Module& app) {
  PageSections::provide(PageSections::configurationDeviceGroups,
                        [](QWidget* parent) -> QWidget* { return new DeviceGroupsManager(false, nullptr, parent); });
  using E = RouteEntrance;
  app.route("/dashboard/device-groups", "DeviceGroupsScreen", {E::screen("/dashboard")});
  app.screens([] {
    DeviceGroupsScreen::registerRoute();
  });
}
