#pragma once

// This computer's consent to location tracking ("location_tracking_consent",
// off when missing or unreadable). The privacy screens own the switch; the
// tracker and the shortcut editor load the gate before they read it.

#include "core/runtime/value_notifier.h"

#include <qcoro/qcorotask.h>

class LocationConsentGate {
public:
  static constexpr const char* preferenceKey = "location_tracking_consent";
  static ValueNotifier<bool>& notifier();
  // Reads the preference the first time; then the value in memory.
  static QCoro::Task<bool> ensureLoaded();
  // The notifier's value: false until loaded or set in this run.
  static bool isOn();
  // Stored (a failed write still changes the value for this run).
  static QCoro::Task<> setEnabled(bool enabled);
};
