#include "features/voice_ai/voice_ai_module.h"

#include "features/voice_ai/voice_ai_process_state.h"
#include "features/voice_ai/wake/app_agent_announcer.h"

void VoiceAiModule::install(AppModules::Module& app) {
  app.accountService<AppAgentAnnouncer>();
  app.processService<VoiceAiProcessState>(AppRanks::areaState);
}
