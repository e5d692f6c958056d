#pragma once

// The module of the location map: the routes, where a user enters each, and the
// screens the window registers.

#include "core/di/app_modules.h"

class LocationModule {
public:
  static void install(AppModules::Module& app);
};
