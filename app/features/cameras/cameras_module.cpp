/*
 * Wires the cameras feature into the app. It registers the cameras screen's image cache functions,
 * then the tab and the fixed routes, a rule for camera paths that carry an id, and a callback that
 * registers the three screens.
 */
#include "features/cameras/cameras_module.h"

#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route_names.h"
#include "core/shared/services/picture_caches.h"
#include "features/cameras/presentation/screens/camera_viewer_screen.h"
#include "features/cameras/presentation/screens/cameras_add_screen.h"
#include "features/cameras/presentation/screens/cameras_screen.h"

#include <QVariantMap>

void CamerasModule::install(AppModules::Module& app) {
  PictureCaches::add(QStringLiteral("cameras"), &CamerasScreen::imageCacheBytes, &CamerasScreen::clearImageCaches);
  using E = RouteEntrance;
  app.tab("/dashboard/cameras", {E::screen("/dashboard/product")}, "CamerasScreen");
  app.route("/dashboard/camera", "CameraViewerScreen", {E::screen("/dashboard/cameras")});
  app.route("/dashboard/cameras/addcamera", "AddCameraScreen", {E::screen("/dashboard/cameras")});
  app.route("/cameras", "CamerasScreen", {});
  app.route("/camera", "CameraViewerScreen", {});
  // For a name such as "/dashboard/camera/7", the id read from the path reaches the viewer screen
  // as its "cameraId" argument. A name that yields no id gives no target.
  app.rule("/dashboard/camera/<id>", "CameraViewerScreen", {},
           [](const RouteSettings& settings) -> std::optional<RouteTarget> {
        const auto id = RouteNames::dashboardId(settings.name, "camera");
        if (!id) return std::nullopt;
        return RouteNames::page("CameraViewerScreen", RouteSettings{settings.name, QVariantMap{{"cameraId", *id}}});
      });
  app.screens([] {
    CamerasScreen::registerRoutes();
    CameraViewerPage::registerRoutes();
    AddCameraScreen::registerRoutes();
  });
}
