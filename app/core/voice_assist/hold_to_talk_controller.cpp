/*
 * Makes push-to-talk controllers through a replaceable factory kept in VoiceAssistProcessState,
 * falling back to the plain base class when none is installed.
 */
#include "core/voice_assist/hold_to_talk_controller.h"

#include "core/voice_assist/voice_assist_process_state.h"

namespace {
HoldToTalkController::Factory& holdToTalkFactory() {
  return VoiceAssistProcessState::instance().holdToTalkFactory.get();
}
}  // namespace

std::unique_ptr<HoldToTalkController> HoldToTalkController::create() {
  if (holdToTalkFactory()) return holdToTalkFactory()();
  return std::make_unique<HoldToTalkController>();
}

// Setting an empty factory brings the plain controller back.
void HoldToTalkController::setFactory(Factory factory) { holdToTalkFactory() = std::move(factory); }
