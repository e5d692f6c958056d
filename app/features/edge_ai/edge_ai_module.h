#pragma once

// The module of voice control of the devices: the routes, where a user enters each, and the
// screens the window registers.

#include "core/di/app_modules.h"

class EdgeAiModule {
public:
  static void install(AppModules::Module& app);
};
