/*
 * Hands the app a callback that registers the AI provider screen's route.
 */
#include "features/ai_provider/ai_provider_module.h"

#include "features/ai_provider/presentation/screens/ai_provider_screen.h"

void AiProviderModule::install(AppModules::Module& app) {
  app.screens([] {
    AiProviderScreen::registerRoute();
  });
}
