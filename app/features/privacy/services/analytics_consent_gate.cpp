/*
 * Keeps the analytics consent in one preference flag owned by PrivacyProcessState and passes its
 * value to the backend client. The methods all reach the flag through analyticsConsentFlag(),
 * which creates it on first use, so they share one notifier.
 */
#include "features/privacy/services/analytics_consent_gate.h"

#include "core/observability/app_errors.h"
#include "core/shared/services/storage/preference_flag.h"
#include "features/privacy/services/privacy_process_state.h"
#include "platform/backend_client.h"

namespace {
PreferenceFlag& analyticsConsentFlag() {
  return PrivacyProcessState::instance().analyticsConsent.get([] { return PreferenceFlag(QStringLiteral("analytics_consent_enabled")); });
}
}  // namespace

ValueNotifier<bool>& AnalyticsConsentGate::notifier() { return analyticsConsentFlag().notifier(); }

QCoro::Task<ValueNotifier<bool>*> AnalyticsConsentGate::ensureLoaded() { co_return analyticsConsentFlag().ensureLoaded(); }

QCoro::Task<> AnalyticsConsentGate::setEnabled(bool enabled) {
  // The flag changes first because applyToAnalytics() takes the value from the notifier, not from
  // a parameter.
  analyticsConsentFlag().set(enabled);
  co_await applyToAnalytics();
}

QCoro::Task<> AnalyticsConsentGate::applyToAnalytics() {
  try {
    BackendClient::instance().setAnalyticsCollectionEnabled(notifier().value());
  } catch (...) {
    // A failure is reported and goes no further, so setEnabled() and start-up carry on.
    AppErrors::reportCaught(QStringLiteral("privacy.analytics_consent"));
  }
  co_return;
}
