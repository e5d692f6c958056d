#pragma once

// The module of the cameras tab and camera pages: the routes, where a user enters each, and the
// screens the window registers.

#include "core/di/app_modules.h"

class CamerasModule {
public:
  static void install(AppModules::Module& app);
};
