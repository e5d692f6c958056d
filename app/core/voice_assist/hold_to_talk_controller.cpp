#include "core/voice_assist/hold_to_talk_controller.h"

#include "core/runtime/service_owner.h"

namespace {
HoldToTalkController::Factory& holdToTalkFactory() {
  // Process-wide: how hold-to-talk controllers are made (tests install theirs).
  return AppRoot::current().value<struct HoldToTalkFactoryTag, HoldToTalkController::Factory>();
}
}  // namespace

std::unique_ptr<HoldToTalkController> HoldToTalkController::create() {
  if (holdToTalkFactory()) return holdToTalkFactory()();
  return std::make_unique<HoldToTalkController>();
}

void HoldToTalkController::setFactory(Factory factory) { holdToTalkFactory() = std::move(factory); }
