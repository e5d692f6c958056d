#include "features/ai_usage/ai_usage_module.h"

#include "features/ai_usage/presentation/ai_share_controls_screen.h"
#include "features/ai_usage/presentation/ai_usage_screen.h"
#include "features/ai_usage/presentation/plan_usage_screen.h"

void AiUsageModule::install(AppModules::Module& app) {
  app.screens([] {
    ai_usage::AiUsageScreen::registerRoute();
    AiShareControlsScreen::registerRoute();
    plan_usage::AiUsageScreen::registerRoute();
  });
}
