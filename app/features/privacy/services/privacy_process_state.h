#pragma once

// What the process keeps for the privacy choices of this computer. Listed in the app root's services; each state is
// made on first use and goes with the root.

#include "core/runtime/lazy_state.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/storage/preference_flag.h"

class PrivacyProcessState {
public:
  explicit PrivacyProcessState(AppRoot::Key);
  static PrivacyProcessState& instance();

  // A choice of this computer, kept in its preferences for every account.
  LazyState<PreferenceFlag> sharingExplained;
  // A choice of this computer, kept in its preferences for every account.
  LazyState<PreferenceFlag> analyticsConsent;
};
