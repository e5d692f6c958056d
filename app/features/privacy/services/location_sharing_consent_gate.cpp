/*
 * Remembers in one preference flag, owned by PrivacyProcessState, that the location-sharing
 * explanation was shown. ensureLoaded() has to come before hasSeen() if the stored answer matters,
 * because hasSeen() looks only at the notifier and loads nothing.
 */
#include "features/privacy/services/location_sharing_consent_gate.h"

#include "core/shared/services/storage/preference_flag.h"
#include "features/privacy/services/privacy_process_state.h"

namespace {
PreferenceFlag& sharingExplainedFlag() {
  return PrivacyProcessState::instance().sharingExplained.get(
      [] { return PreferenceFlag(QString::fromLatin1(LocationSharingConsentGate::preferenceKey)); });
}
}  // namespace

ValueNotifier<bool>& LocationSharingConsentGate::notifier() { return sharingExplainedFlag().notifier(); }

QCoro::Task<bool> LocationSharingConsentGate::ensureLoaded() { co_return sharingExplainedFlag().ensureLoaded()->value(); }

bool LocationSharingConsentGate::hasSeen() { return notifier().value(); }

QCoro::Task<> LocationSharingConsentGate::markSeen() {
  // There is no way back here: the flag is only ever set to true.
  sharingExplainedFlag().set(true);
  co_return;
}
