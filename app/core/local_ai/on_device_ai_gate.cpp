#include "core/local_ai/on_device_ai_gate.h"

#include "core/shared/services/storage/preferences.h"

namespace {
bool g_onDeviceAiLoaded = false;
}

ValueNotifier<bool>& OnDeviceAiGate::notifier() {
  static ValueNotifier<bool> enabled(false);
  return enabled;
}

QCoro::Task<ValueNotifier<bool>*> OnDeviceAiGate::ensureLoaded() {
  if (!g_onDeviceAiLoaded) {
    g_onDeviceAiLoaded = true;
    notifier().setValue(Preferences::instance().getBool("on_device_ai_enabled").value_or(false));
  }
  co_return &notifier();
}

void OnDeviceAiGate::resetForTests() {
  g_onDeviceAiLoaded = false;
  notifier().setValue(false);
}
