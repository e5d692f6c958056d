#include "features/voice_ai/voice_assistant_setup.h"

#include "features/voice_ai/hold_to_talk/app_hold_to_talk_controller.h"
#include "features/voice_ai/wake/wake_word_conversation_host.h"

#include "core/runtime/async.h"
#include "core/voice_assist/hold_to_talk_controller.h"

#include <memory>

void VoiceAssistantSetup::install() {
  HoldToTalkController::setFactory([] { return std::make_unique<AppHoldToTalkController>(); });
  fireAndForget(WakeWordConversationHost::start(), QStringLiteral("wake.start"));
}
