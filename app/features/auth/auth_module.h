#pragma once

// The module of sign-in, sign-up and sign-out: the routes, where a user enters each, and the
// screens the window registers.

#include "core/di/app_modules.h"

class AuthModule {
public:
  static void install(AppModules::Module& app);
};
