#pragma once

// Whether this computer's user has seen the explanation of location sharing
// ("location_sharing_consent_seen", not seen when missing or unreadable).

#include "core/runtime/value_notifier.h"

#include <qcoro/qcorotask.h>

class LocationSharingConsentGate {
public:
  static constexpr const char* preferenceKey = "location_sharing_consent_seen";
  static ValueNotifier<bool>& notifier();
  static QCoro::Task<bool> ensureLoaded();
  // The notifier's value: false until loaded or marked in this run.
  static bool hasSeen();
  // Stores true (a failed write still counts for this run).
  static QCoro::Task<> markSeen();
};
