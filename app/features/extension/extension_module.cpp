/*
 * Registers the extension page under its plain path and under a path that carries an id. Both lead
 * to the same screen, whose builder is registered through app.screens.
 */
#include "features/extension/extension_module.h"

#include "core/shared/navigation/route_names.h"
#include "features/extension/presentation/screens/extension_detail_screen.h"

#include <QVariantMap>

void ExtensionModule::install(AppModules::Module& app) {
  using E = RouteEntrance;
  app.route("/dashboard/extension", "ExtensionDetailScreen", {E::screen("/dashboard/device-config")});
  app.rule("/dashboard/extension/<id>", "ExtensionDetailScreen", {},
           [](const RouteSettings& settings) -> std::optional<RouteTarget> {
        const auto id = RouteNames::dashboardId(settings.name, "extension");
        if (!id) return std::nullopt;
        // The id travels as the "deviceId" argument, the key the controller reads: an id of "42"
        // opens the page for device "42".
        return RouteNames::page("ExtensionDetailScreen", RouteSettings{settings.name, QVariantMap{{"deviceId", *id}}});
      });
  app.screens([] {
    ExtensionDetailScreen::registerRoute();
  });
}
