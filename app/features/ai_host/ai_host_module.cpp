#include "features/ai_host/ai_host_module.h"

#include "features/ai_host/presentation/ai_host_screen.h"

void AiHostModule::install(AppModules::Module& app) {
  app.screens([] {
    AiHostScreen::registerRoute();
  });
}
