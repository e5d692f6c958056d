#include "features/edge_ai/edge_ai_module.h"

#include "features/edge_ai/voice_iot/car_ai_conversation.h"
#include "features/edge_ai/voice_iot/car_channel.h"
#include "features/edge_ai/voice_iot/voice_iot_page.h"

void EdgeAiModule::install(AppModules::Module& app) {
  using E = RouteEntrance;
  app.route("/dashboard/voice-control", "VoiceIotPage", {E::menu()});
  app.screens([] {
    VoiceIotPage::registerRoute();
  });
  app.processService<CarBridgeState>(AppRanks::links);
  // Answered by the app; no native side calls it on the desktop.
  app.startUp(StartUpStage::prepare, 50, [] { (void)registerCarChannel(); });
}
