/*
 * Registers the detector page's route, with the product page as its entrance, and the screen's own
 * registration callback.
 */
#include "features/ai_models/ai_models_module.h"

#include "features/ai_models/presentation/screens/ai_detector_screen.h"

void AiModelsModule::install(AppModules::Module& app) {
  using E = RouteEntrance;
  app.route("/dashboard/ai-detector", "AiDetectorScreen", {E::screen("/dashboard/product")});
  app.screens([] {
    AiDetectorScreen::registerRoute();
  });
}
