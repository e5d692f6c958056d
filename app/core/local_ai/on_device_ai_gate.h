#pragma once

#include "core/runtime/value_notifier.h"

#include <qcoro/qcorotask.h>

// Whether on-device AI is switched on ("on_device_ai_enabled", off when missing).
class OnDeviceAiGate {
public:
  static ValueNotifier<bool>& notifier();
  // Reads the preference once per run and gives the notifier.
  static QCoro::Task<ValueNotifier<bool>*> ensureLoaded();
};
