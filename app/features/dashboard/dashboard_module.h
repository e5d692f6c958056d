#pragma once

// The module of the home tab: the routes, where a user enters each, and the
// screens the window registers.

#include "core/di/app_modules.h"

class DashboardModule {
public:
  static void install(AppModules::Module& app);
};
