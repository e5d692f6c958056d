#pragma once

// The module of the on-device AI pages: the routes, where a user enters each, and the
// screens the window registers.

#include "core/di/app_modules.h"

class LocalAiModule {
public:
  static void install(AppModules::Module& app);
};
