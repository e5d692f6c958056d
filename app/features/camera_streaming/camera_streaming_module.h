#pragma once

// The module of camera streams, which adds no route of its own.

#include "core/di/app_modules.h"

class CameraStreamingModule {
public:
  static void install(AppModules::Module& app);
};
