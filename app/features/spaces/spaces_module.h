#pragma once

// The module of the company's spaces, which adds no route of its own.

#include "core/di/app_modules.h"

class SpacesModule {
public:
  static void install(AppModules::Module& app);
};
