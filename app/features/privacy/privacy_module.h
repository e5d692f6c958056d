#pragma once

// The module of the privacy pages: the routes, where a user enters each, and the
// screens the window registers.

#include "core/di/app_modules.h"

class PrivacyModule {
public:
  static void install(AppModules::Module& app);
};
