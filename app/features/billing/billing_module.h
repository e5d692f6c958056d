#pragma once

// The module of the subscription token and checkout, which adds no route of its own.

#include "core/di/app_modules.h"

class BillingModule {
public:
  static void install(AppModules::Module& app);
};
