#pragma once

// The module of presence, which adds no route of its own.

#include "core/di/app_modules.h"

class PresenceModule {
public:
  static void install(AppModules::Module& app);
};
