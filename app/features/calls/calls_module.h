#pragma once

// The module of calls: the ports through which core reaches the account's
// calls, and what a sign-out does to the call stores.

#include "core/di/app_modules.h"

class CallsModule {
public:
  static void install(AppModules::Module& app);
};
