/*
 * Registers the viewers' shared hubs as a service of the account.
 */
#include "features/camera_streaming/camera_streaming_module.h"

#include "features/camera_streaming/services/camera_viewer_connection.h"

void CameraStreamingModule::install(AppModules::Module& app) {
  app.accountService<CameraViewerHubs>();
}
