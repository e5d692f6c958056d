#pragma once

// The module of the voice assistant, which adds no route of its own.

#include "core/di/app_modules.h"

class VoiceAiModule {
public:
  static void install(AppModules::Module& app);
};
