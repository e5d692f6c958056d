#include "features/privacy/services/location_sharing_consent_gate.h"

#include "core/runtime/service_owner.h"
#include "core/shared/services/storage/preference_flag.h"

namespace {
PreferenceFlag& sharingExplainedFlag() {
  // Process-wide: a choice of this computer, kept in its preferences for every account.
  return AppRoot::current().value<struct SharingExplainedFlagTag>(
      [] { return PreferenceFlag(QString::fromLatin1(LocationSharingConsentGate::preferenceKey)); });
}
}  // namespace

ValueNotifier<bool>& LocationSharingConsentGate::notifier() { return sharingExplainedFlag().notifier(); }

QCoro::Task<bool> LocationSharingConsentGate::ensureLoaded() { co_return sharingExplainedFlag().ensureLoaded()->value(); }

bool LocationSharingConsentGate::hasSeen() { return notifier().value(); }

QCoro::Task<> LocationSharingConsentGate::markSeen() {
  sharingExplainedFlag().set(true);
  co_return;
}
