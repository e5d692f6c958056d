#pragma once

// The module of the support console: the routes, where a user enters each, and the
// screens the window registers.

#include "core/di/app_modules.h"

class SupportConsoleModule {
public:
  static void install(AppModules::Module& app);
};
