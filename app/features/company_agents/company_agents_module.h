#pragma once

// The module of the company's agents, which adds no route of its own.

#include "core/di/app_modules.h"

class CompanyAgentsModule {
public:
  static void install(AppModules::Module& app);
};
