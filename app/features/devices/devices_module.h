#pragma once

// The module of the devices tab and the pages of each kind of device: the routes, where a user enters each, and the
// screens the window registers.

#include "core/di/app_modules.h"

class DevicesModule {
public:
  static void install(AppModules::Module& app);
};
