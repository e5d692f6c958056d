#pragma once

// The one list of the features' modules: each adds its routes and their
// entrances, the rules for its names that carry data and the screens the
// window registers (core/di/app_modules.h). Installed once for the program,
// before the first route is asked for.

class FeatureModules {
public:
  static void install();
};
