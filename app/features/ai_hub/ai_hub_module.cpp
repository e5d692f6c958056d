/*
 * Adds the hub as a menu tab and registers its screen builders.
 */
#include "features/ai_hub/ai_hub_module.h"

#include "features/ai_hub/ai_hub_screen.h"

void AiHubModule::install(AppModules::Module& app) {
  using E = RouteEntrance;
  app.tab("/dashboard/ai", {E::menu()});
  app.screens([] {
    AiHubScreen::registerRoute();
  });
}
