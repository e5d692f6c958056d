#include "features/ai_usage/ai_usage_module.h"

#include "features/ai_usage/presentation/ai_usage_screen.h"

void AiUsageModule::install(AppModules::Module& app) {
  app.screens([] {
    ai_usage::AiUsageScreen::registerRoute();
  });
}
