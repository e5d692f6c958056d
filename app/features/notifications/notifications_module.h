#pragma once

// The module of the notification page: the routes, where a user enters each, and the
// screens the window registers.

#include "core/di/app_modules.h"

class NotificationsModule {
public:
  static void install(AppModules::Module& app);
};
