/*
 * Serves the consent calls from one preference flag, built on first use and held in
 * ServicesProcessState, so the switch and its readers share one value, which stays false until
 * ensureLoaded or setEnabled has run in this process.
 */
#include "core/services/location/location_consent_gate.h"

#include "core/services/services_process_state.h"
#include "core/shared/services/storage/preference_flag.h"

namespace {
PreferenceFlag& locationConsentFlag() {
  return ServicesProcessState::instance().locationConsent.get(
      [] { return PreferenceFlag(QString::fromLatin1(LocationConsentGate::preferenceKey)); });
}
}  // namespace

ValueNotifier<bool>& LocationConsentGate::notifier() { return locationConsentFlag().notifier(); }

QCoro::Task<bool> LocationConsentGate::ensureLoaded() { co_return locationConsentFlag().ensureLoaded()->value(); }

bool LocationConsentGate::isOn() { return notifier().value(); }

QCoro::Task<> LocationConsentGate::setEnabled(bool enabled) {
  locationConsentFlag().set(enabled);
  co_return;
}
