#pragma once

// What the process keeps for the on-device AI gate. Listed in the app root's services; each state is made on first
// use and goes with the root.

#include "core/runtime/lazy_state.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/storage/preference_flag.h"

class OnDeviceAiProcessState {
public:
  explicit OnDeviceAiProcessState(AppRoot::Key);
  static OnDeviceAiProcessState& instance();

  // A choice of this computer, kept in its preferences for every account.
  LazyState<PreferenceFlag> onDeviceAiFlag;
};
