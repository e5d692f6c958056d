#pragma once

// The module of the products pages: the routes, where a user enters each, and the
// screens the window registers.

#include "core/di/app_modules.h"

class ProductsModule {
public:
  static void install(AppModules::Module& app);
};
