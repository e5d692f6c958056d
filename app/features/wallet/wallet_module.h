#pragma once

// The module of the wallet and billing pages: the routes, where a user enters each, and the
// screens the window registers.

#include "core/di/app_modules.h"

class WalletModule {
public:
  static void install(AppModules::Module& app);
};
