#pragma once

#include "core/runtime/value_notifier.h"

#include <qcoro/qcorotask.h>

// The user's analytics consent ("analytics_consent_enabled", off when missing).
class AnalyticsConsentGate {
public:
  static ValueNotifier<bool>& notifier();
  static QCoro::Task<ValueNotifier<bool>*> ensureLoaded();
  // Sets the analytics client's collection switch to the consent.
  static QCoro::Task<> applyToAnalytics();
};
