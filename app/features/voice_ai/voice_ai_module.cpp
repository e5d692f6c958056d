/*
 * Registers the voice assistant's services and start-up steps with the app. The steps are stored
 * here as callbacks under a stage and a rank, and the work is done when they are called.
 */
#include "features/voice_ai/voice_ai_module.h"

#include "core/di/app_ranks.h"
#include "core/runtime/async.h"
#include "features/agent_relay/services/agent_relay_inbox.h"
#include "features/voice_ai/voice_ai_process_state.h"
#include "features/voice_ai/voice_assistant_setup.h"
#include "features/voice_ai/wake/app_agent_announcer.h"
#include "features/voice_ai/wake/app_wake_word_host.h"

void VoiceAiModule::install(AppModules::Module& app) {
  app.accountService<AppAgentAnnouncer>();
  // Once the account's relay inbox listens, what arrives is read out.
  const auto announce = [] { AppAgentAnnouncer::instance().start(AgentRelayInbox::instance()); };
  // An account can come from a restored session or from a completed sign-in, so the same step is
  // registered for both stages.
  app.startUp(StartUpStage::sessionRestored, AppRanks::realtimeRestore + 200, announce);
  app.startUp(StartUpStage::signInCompleted, 200, announce);
  app.processService<VoiceAiProcessState>(AppRanks::areaState);
  app.startUp(StartUpStage::background, AppRanks::linksStart + 200, [] { VoiceAssistantSetup::install(); });
  app.startUp(StartUpStage::background, AppRanks::linksStart + 300,
              [] { fireAndForget(AppWakeWordHost::start(), QStringLiteral("wake.start")); });
}
