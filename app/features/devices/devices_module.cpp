#include "features/devices/devices_module.h"

#include "core/di/page_sections.h"
#include "core/shared/navigation/route_names.h"
#include "features/devices/presentation/screens/add_device_provision_screen.h"
#include "features/devices/presentation/screens/add_device_screen.h"
#include "features/devices/presentation/screens/add_socket_screen.h"
#include "features/devices/presentation/screens/cover_control_screen.h"
#include "features/devices/presentation/screens/cover_logs_screen.h"
#include "features/devices/presentation/screens/detector_actions_screen.h"
#include "features/devices/presentation/screens/detector_logs_screen.h"
#include "features/devices/presentation/screens/device_actions_screen.h"
#include "features/devices/presentation/screens/device_config_screen.h"
#include "features/devices/presentation/screens/devices_screen.h"
#include "features/devices/presentation/screens/hub_logs_screen.h"
#include "features/devices/presentation/screens/ir_actions_screen.h"
#include "features/devices/presentation/screens/ir_device_settings_screen.h"
#include "features/devices/presentation/screens/ir_devices_screen.h"
#include "features/devices/presentation/screens/ir_logs_screen.h"
#include "features/devices/presentation/screens/temperature_actions_screen.h"
#include "features/devices/presentation/screens/temperature_logs_screen.h"
#include "features/devices/presentation/screens/voice_hub_actions_screen.h"
#include "features/devices/presentation/screens/voice_hub_logs_screen.h"

#include <QVariantMap>

void DevicesModule::install(AppModules::Module& app) {
  PageSections::provide(PageSections::camerasDeviceForm, [](QWidget* parent) -> QWidget* {
    return new AddDeviceScreen(DeviceType::camera, true, true, {}, {}, parent);
  });
  using E = RouteEntrance;
  app.tab("/dashboard/devices", {E::menu()});
  app.route("/dashboard/adddevice", "AddDeviceScreen", {E::screen("/dashboard/devices"), E::screen("/dashboard/configuration")});
  app.route("/dashboard/adddevice/provision", "AddDeviceProvisionScreen", {E::screen("/dashboard/adddevice")});
  app.route("/dashboard/temperature-logs", "TemperatureLogsScreen", {E::menu(), E::screen("/dashboard/device-config")});
  app.route("/dashboard/hub-logs", "HubLogsScreen", {E::screen("/dashboard/device-config")});
  app.route("/dashboard/ir-logs", "IRLogsScreen", {E::menu(), E::screen("/dashboard/ir-settings")});
  app.route("/dashboard/ir-actions", "IRActionsScreen", {E::screen("/dashboard/ir"), E::screen("/dashboard/ir-settings")});
  app.route("/dashboard/ir-settings", "IRDeviceSettingsScreen", {E::screen("/dashboard/ir"), E::screen("/dashboard")});
  // A link opens the list of remotes; the app reaches each remote from its hub.
  app.route("/dashboard/ir", "IRDevicesScreen", {E::outside()});
  app.route("/dashboard/device-config", "DeviceConfigScreen", {E::screen("/dashboard/configuration"), E::screen("/dashboard")});
  app.route("/dashboard/socket/add", "AddSocketScreen", {E::screen("/dashboard/device-config"), E::screen("/dashboard/adddevice/provision")});
  app.route("/dashboard/configuration/socket/add", "AddSocketScreen", {});
  app.route("/dashboard/device-actions", "DeviceActionsScreen", {E::screen("/dashboard/devices")});
  app.route("/dashboard/actions", "DeviceActionsScreen", {});
  app.route("/dashboard/temperature-actions", "TemperatureActionsScreen", {E::screen("/dashboard/device-config")});
  app.route("/dashboard/voicehub-logs", "VoiceHubLogsScreen", {E::screen("/dashboard/device-config"), E::screen("/dashboard")});
  app.route("/dashboard/voicehub-actions", "VoiceHubActionsScreen", {E::screen("/dashboard/device-config")});
  app.route("/dashboard/detector-logs", "DetectorLogsScreen", {E::screen("/dashboard/device-config")});
  app.route("/dashboard/detector-actions", "DetectorActionsScreen", {E::screen("/dashboard/device-config")});
  app.route("/dashboard/cover-control", "CoverControlScreen", {E::screen("/dashboard")});
  app.route("/dashboard/cover-logs", "CoverLogsScreen", {E::screen("/dashboard/device-config"), E::screen("/dashboard/cover-control")});
  app.route("/add-device", "AddDeviceScreen", {});
  app.rule("/dashboard/ir/<id>", "IRDeviceSettingsScreen", {},
           [](const RouteSettings& settings) -> std::optional<RouteTarget> {
        const auto id = RouteNames::dashboardId(settings.name, "ir");
        if (!id) return std::nullopt;
        return RouteNames::page("IRDeviceSettingsScreen", RouteSettings{settings.name, QVariantMap{{"irId", *id}}});
      });
  app.screens([] {
    CoverControlScreen::registerRoute();
    IRDevicesScreen::registerRoute();
    IRDeviceSettingsScreen::registerRoute();
    DeviceActionsScreen::registerRoute();
    IRActionsScreen::registerRoute();
    DetectorActionsScreen::registerRoute();
    TemperatureActionsScreen::registerRoute();
    VoiceHubActionsScreen::registerRoute();
    HubLogsScreen::registerRoute();
    IRLogsScreen::registerRoute();
    DetectorLogsScreen::registerRoute();
    CoverLogsScreen::registerRoute();
    VoiceHubLogsScreen::registerRoute();
    TemperatureLogsScreen::registerRoute();
    DeviceConfigScreen::registerRoute();
    AddDeviceScreen::registerRoute();
    AddDeviceProvisionScreen::registerRoute();
    AddSocketScreen::registerRoute();
    DevicesScreen::registerTab();
  });
}
