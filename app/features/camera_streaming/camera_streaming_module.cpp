#include "features/camera_streaming/camera_streaming_module.h"

void CameraStreamingModule::install(AppModules::Module&) {}
