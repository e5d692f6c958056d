#pragma once

// What the process keeps for the LAN services: this machine's address, its network client and the nonces it has
// seen. Listed in the app root's services; each state is made on first use and goes with the root.

#include "core/runtime/kept_state.h"
#include "core/runtime/service_owner.h"

class LanProcessState {
public:
  explicit LanProcessState(AppRoot::Key);
  static LanProcessState& instance();

  // Nonces seen on the LAN, refused again whoever is signed in.
  KeptState replayCache;
  // This machine's own LAN address for calls.
  KeptState ownCallEndpoint;
  // The network access manager for the LAN.
  KeptState network;
};
