/*
 * Declares the module's route, screen builders and two services to the application's module
 * registry.
 */
#include "features/local_ai/local_ai_module.h"

#include "features/local_ai/data/hf_token_storage.h"
#include "features/local_ai/presentation/edge_ai_screen.h"
#include "features/local_ai/presentation/widgets/model_picker_sheet.h"
#include "features/local_ai/services/local_ai_process_state.h"

void LocalAiModule::install(AppModules::Module& app) {
  using E = RouteEntrance;
  // The screen name has to equal EdgeAiScreen::routeName, the key under which registerRoute stores
  // the builder.
  app.route("/dashboard/edge-ai", "EdgeAiScreen", {E::screen("/dashboard/product")});
  app.screens([] {
    localai::EdgeAiScreen::registerRoute();
    localai::ModelPickerScreen::registerRoute();
  });
  app.accountService<HfSessionToken>();
  app.processService<LocalAiProcessState>(AppRanks::areaState);
}
