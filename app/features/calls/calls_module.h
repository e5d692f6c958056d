#pragma once

// The module of calls, which adds no route of its own.

#include "core/di/app_modules.h"

class CallsModule {
public:
  static void install(AppModules::Module& app);
};
