#pragma once

// What the process keeps for the LAN services: this machine's address, its network client and the nonces it has
// seen. Listed in the app root's services; each state is made on first use and goes with the root.

#include "core/runtime/lazy_state.h"
#include "core/runtime/service_owner.h"
#include "core/services/lan/lan_call_discovery.h"

#include <memory>

struct LanNetwork;
struct LanReplayCache;

class LanProcessState {
public:
  explicit LanProcessState(AppRoot::Key);
  static LanProcessState& instance();

  // Nonces seen on the LAN, refused again whoever is signed in.
  LazyState<LanReplayCache> replayCache;
  // This machine's own LAN address for calls.
  LazyState<std::optional<LanPeerEndpoint>> ownCallEndpoint;
  // The network access manager for the LAN.
  LazyState<LanNetwork> network;
};
