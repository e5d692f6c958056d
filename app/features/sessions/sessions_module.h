#pragma once

// The module of the active sessions page: the routes, where a user enters each, and the
// screens the window registers.

#include "core/di/app_modules.h"

class SessionsModule {
public:
  static void install(AppModules::Module& app);
};
