#pragma once

// The module of the AI chat room: the routes, where a user enters each, and the
// screens the window registers.

#include "core/di/app_modules.h"

class AiChatModule {
public:
  static void install(AppModules::Module& app);
};
