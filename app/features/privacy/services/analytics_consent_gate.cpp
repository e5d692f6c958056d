#include "features/privacy/services/analytics_consent_gate.h"

#include "core/observability/app_errors.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/storage/preference_flag.h"
#include "platform/backend_client.h"

namespace {
PreferenceFlag& analyticsConsentFlag() {
  // Process-wide: a choice of this computer, kept in its preferences for every account.
  return AppRoot::current().value<struct AnalyticsConsentFlagTag>([] { return PreferenceFlag(QStringLiteral("analytics_consent_enabled")); });
}
}  // namespace

ValueNotifier<bool>& AnalyticsConsentGate::notifier() { return analyticsConsentFlag().notifier(); }

QCoro::Task<ValueNotifier<bool>*> AnalyticsConsentGate::ensureLoaded() { co_return analyticsConsentFlag().ensureLoaded(); }

QCoro::Task<> AnalyticsConsentGate::setEnabled(bool enabled) {
  analyticsConsentFlag().set(enabled);
  co_await applyToAnalytics();
}

QCoro::Task<> AnalyticsConsentGate::applyToAnalytics() {
  try {
    BackendClient::instance().setAnalyticsCollectionEnabled(notifier().value());
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("privacy.analytics_consent"));
  }
  co_return;
}
