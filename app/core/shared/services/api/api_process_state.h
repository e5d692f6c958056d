#pragma once

// What the process keeps for the network clients: the shared manager, its host queues, the REST client and the
// certificate pins. Listed in the app root's services; each state is made on first use and goes with the root.

#include "core/runtime/lazy_state.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/api/api_client_state.h"

#include <memory>

struct CertPinningState;
struct PinnedHostQueueMap;
struct SharedNetworkEnd;
struct SharedNetworkManager;

class ApiProcessState {
public:
  explicit ApiProcessState(AppRoot::Key);
  static ApiProcessState& instance();

  // The program's one network access manager.
  LazyState<SharedNetworkManager> sharedNetwork;
  // Every network manager of the process, so their exchanges are aborted first when the root closes.
  LazyState<SharedNetworkEnd> networkEnd;
  // The network manager queues per host for the whole process.
  LazyState<PinnedHostQueueMap> pinnedHostQueues;
  // The REST client's ports and its refresh, which every session's calls go through.
  LazyState<ApiClientState> apiClient;
  // The certificate pins of the program's servers.
  LazyState<CertPinningState> certPinning;
};
