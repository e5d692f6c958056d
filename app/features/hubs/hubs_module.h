#pragma once

// The module of the hub switcher: the routes, where a user enters each, and the
// screens the window registers.

#include "core/di/app_modules.h"

class HubsModule {
public:
  static void install(AppModules::Module& app);
};
