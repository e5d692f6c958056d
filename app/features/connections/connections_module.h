#pragma once

// The module of connections and contacts: the routes, where a user enters each, and the
// screens the window registers.

#include "core/di/app_modules.h"

class ConnectionsModule {
public:
  static void install(AppModules::Module& app);
};
