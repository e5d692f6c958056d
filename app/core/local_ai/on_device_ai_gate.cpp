#include "core/local_ai/on_device_ai_gate.h"

#include "core/shared/services/storage/preference_flag.h"

namespace {
PreferenceFlag& onDeviceAiFlag() {
  static PreferenceFlag flag(QStringLiteral("on_device_ai_enabled"));
  return flag;
}
}  // namespace

ValueNotifier<bool>& OnDeviceAiGate::notifier() { return onDeviceAiFlag().notifier(); }

QCoro::Task<ValueNotifier<bool>*> OnDeviceAiGate::ensureLoaded() { co_return onDeviceAiFlag().ensureLoaded(); }

void OnDeviceAiGate::resetForTests() { onDeviceAiFlag().reset(); }
