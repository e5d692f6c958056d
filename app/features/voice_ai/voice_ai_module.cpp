#include "features/voice_ai/voice_ai_module.h"

#include "core/runtime/async.h"
#include "features/voice_ai/voice_ai_process_state.h"
#include "features/voice_ai/voice_assistant_setup.h"
#include "features/voice_ai/wake/app_agent_announcer.h"
#include "features/voice_ai/wake/app_wake_word_host.h"

void VoiceAiModule::install(AppModules::Module& app) {
  app.accountService<AppAgentAnnouncer>();
  app.processService<VoiceAiProcessState>(AppRanks::areaState);
  app.startUp(StartUpStage::background, AppRanks::linksStart + 200, [] { VoiceAssistantSetup::install(); });
  app.startUp(StartUpStage::background, AppRanks::linksStart + 300,
              [] { fireAndForget(AppWakeWordHost::start(), QStringLiteral("wake.start")); });
}
