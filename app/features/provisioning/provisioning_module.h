#pragma once

// The module of finding and checking devices on the network: the routes, where a user enters each, and the
// screens the window registers.

#include "core/di/app_modules.h"

class ProvisioningModule {
public:
  static void install(AppModules::Module& app);
};
