#pragma once

// The module of the energy page: the routes, where a user enters each, and the
// screens the window registers.

#include "core/di/app_modules.h"

class EnergyModule {
public:
  static void install(AppModules::Module& app);
};
