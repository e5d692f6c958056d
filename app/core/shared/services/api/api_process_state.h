#pragma once

// What the process keeps for the network clients: the shared manager, its host queues, the REST client and the
// certificate pins. Listed in the app root's services; each state is made on first use and goes with the root.

#include "core/runtime/kept_state.h"
#include "core/runtime/service_owner.h"

class ApiProcessState {
public:
  explicit ApiProcessState(AppRoot::Key);
  static ApiProcessState& instance();

  // The program's one network access manager.
  KeptState sharedNetwork;
  // Every network manager of the process, so their exchanges are aborted first when the root closes.
  KeptState networkEnd;
  // The network manager queues per host for the whole process.
  KeptState pinnedHostQueues;
  // The REST client's ports and its refresh, which every session's calls go through.
  KeptState apiClient;
  // The certificate pins of the program's servers.
  KeptState certPinning;
};
