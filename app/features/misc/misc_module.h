#pragma once

// The module of uploads, device editing and the fixed pages: the routes, where a user enters each, and the
// screens the window registers.

#include "core/di/app_modules.h"

class MiscModule {
public:
  static void install(AppModules::Module& app);
};
