#include "core/local_ai/on_device_ai_gate.h"

#include "core/runtime/service_owner.h"
#include "core/shared/services/storage/preference_flag.h"

namespace {
PreferenceFlag& onDeviceAiFlag() {
  // Process-wide: a choice of this computer, kept in its preferences for every account.
  return AppRoot::current().value<struct OnDeviceAiFlagTag>([] { return PreferenceFlag(QStringLiteral("on_device_ai_enabled")); });
}
}  // namespace

ValueNotifier<bool>& OnDeviceAiGate::notifier() { return onDeviceAiFlag().notifier(); }

QCoro::Task<ValueNotifier<bool>*> OnDeviceAiGate::ensureLoaded() { co_return onDeviceAiFlag().ensureLoaded(); }
