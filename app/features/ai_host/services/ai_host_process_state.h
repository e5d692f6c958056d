#pragma once

// What the process keeps for AI hosting. Listed in the app root's services; each state is made on first use and
// goes with the root.

#include "core/runtime/lazy_state.h"
#include "core/runtime/service_owner.h"

#include <memory>

struct EngineNetwork;

class AiHostProcessState {
public:
  explicit AiHostProcessState(AppRoot::Key);
  static AiHostProcessState& instance();

  // One loopback client for the local engines, shared by every account.
  LazyState<EngineNetwork> engineNetwork;
};
