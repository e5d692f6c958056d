#include "features/cameras/cameras_module.h"

#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route_names.h"
#include "features/cameras/presentation/screens/camera_capture_screen.h"
#include "features/cameras/presentation/screens/camera_viewer_screen.h"
#include "features/cameras/presentation/screens/cameras_add_screen.h"
#include "features/cameras/presentation/screens/cameras_screen.h"
#include "features/misc/presentation/screens/uploads_screen.h"

#include <QVariantMap>

void CamerasModule::install(AppModules::Module& app) {
  using E = RouteEntrance;
  app.tab("/dashboard/cameras", {E::screen("/dashboard/product")});
  app.route("/dashboard/camera", "CameraViewerScreen", {E::screen("/dashboard/cameras")});
  app.route("/dashboard/cameras/addcamera", "AddCameraScreen", {E::screen("/dashboard/cameras")});
  app.route("/cameras", "CamerasScreen", {});
  app.route("/camera", "CameraViewerScreen", {});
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
    // The uploads take their still pictures with the camera page.
    UploadsScreen::setCameraStill([](Navigator& nav) { return CameraCaptureScreen::pick(nav, true); });
  });
}
