#include "features/privacy/services/analytics_consent_gate.h"

#include "core/shared/services/storage/preferences.h"
#include "platform/backend_client.h"

namespace {
bool g_consentLoaded = false;
}

ValueNotifier<bool>& AnalyticsConsentGate::notifier() {
  static ValueNotifier<bool> consent(false);
  return consent;
}

QCoro::Task<ValueNotifier<bool>*> AnalyticsConsentGate::ensureLoaded() {
  if (!g_consentLoaded) {
    g_consentLoaded = true;
    notifier().setValue(Preferences::instance().getBool("analytics_consent_enabled").value_or(false));
  }
  co_return &notifier();
}

QCoro::Task<> AnalyticsConsentGate::applyToAnalytics() {
  try {
    BackendClient::instance().setAnalyticsCollectionEnabled(notifier().value());
  } catch (...) {
  }
  co_return;
}

void AnalyticsConsentGate::resetForTests() {
  g_consentLoaded = false;
  notifier().setValue(false);
}
