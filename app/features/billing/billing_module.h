#pragma once

// The module of billing: the subscription token for the layers below and
// for a sign-out.

#include "core/di/app_modules.h"

class BillingModule {
public:
  static void install(AppModules::Module& app);
};
