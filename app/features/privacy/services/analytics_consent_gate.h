#pragma once

#include "core/runtime/value_notifier.h"

#include <qcoro/qcorotask.h>

// The user's analytics consent ("analytics_consent_enabled", off when missing).
class AnalyticsConsentGate {
public:
  static ValueNotifier<bool>& notifier();
  static QCoro::Task<ValueNotifier<bool>*> ensureLoaded();
  // Stores the choice (a failed write still changes it for this run), then
  // applies it.
  static QCoro::Task<> setEnabled(bool enabled);
  // Sets the analytics client's collection switch to the consent; never throws.
  static QCoro::Task<> applyToAnalytics();
};
