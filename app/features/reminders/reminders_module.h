#pragma once

// The module of the reminders page: the routes, where a user enters each, and the
// screens the window registers.

#include "core/di/app_modules.h"

class RemindersModule {
public:
  static void install(AppModules::Module& app);
};
