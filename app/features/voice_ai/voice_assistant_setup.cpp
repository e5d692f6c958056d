#include "features/voice_ai/voice_assistant_setup.h"

#include "features/voice_ai/ai_call_entry.h"
#include "features/voice_ai/hold_to_talk/app_hold_to_talk_controller.h"
#include "features/voice_ai/realtime/realtime_conversation_page.h"

#include "features/calls/services/call_manager.h"
#include "core/voice_assist/hold_to_talk_controller.h"

#include <memory>

void VoiceAssistantSetup::install() {
  HoldToTalkController::setFactory([] { return std::make_unique<AppHoldToTalkController>(); });
  // Calling the assistant opens its voice conversation.
  AiCallTarget::setOpener([] { return openHalvixAiCall(); });
  // The realtime conversation is the screen its openers get.
  RealtimeConversationPage::install();
}
