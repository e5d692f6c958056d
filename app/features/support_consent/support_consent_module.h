#pragma once

// The module of the member's support access page: the routes, where a user enters each, and the
// screens the window registers.

#include "core/di/app_modules.h"

class SupportConsentModule {
public:
  static void install(AppModules::Module& app);
};
