#pragma once

// The module of sharing, the home's family and access to it: the routes, where a user enters each, and the
// screens the window registers.

#include "core/di/app_modules.h"

class SharingModule {
public:
  static void install(AppModules::Module& app);
};
