#pragma once

// The module of the messages tab and the conversation pages: the routes, where a user enters each, and the
// screens the window registers.

#include "core/di/app_modules.h"

class MessagesModule {
public:
  static void install(AppModules::Module& app);
};
