#pragma once

// The module of help, support access and support calls: the routes, where a user enters each, and the
// screens the window registers.

#include "core/di/app_modules.h"

class SupportModule {
public:
  static void install(AppModules::Module& app);
};
