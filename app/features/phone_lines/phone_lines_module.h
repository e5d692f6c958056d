#pragma once

// The module of the phone lines page: the routes, where a user enters each, and the
// screens the window registers.

#include "core/di/app_modules.h"

class PhoneLinesModule {
public:
  static void install(AppModules::Module& app);
};
