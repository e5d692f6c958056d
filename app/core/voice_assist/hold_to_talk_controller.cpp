#include "core/voice_assist/hold_to_talk_controller.h"

namespace {
HoldToTalkController::Factory& holdToTalkFactory() {
  static HoldToTalkController::Factory factory;
  return factory;
}
}  // namespace

std::unique_ptr<HoldToTalkController> HoldToTalkController::create() {
  if (holdToTalkFactory()) return holdToTalkFactory()();
  return std::make_unique<HoldToTalkController>();
}

void HoldToTalkController::setFactory(Factory factory) { holdToTalkFactory() = std::move(factory); }
