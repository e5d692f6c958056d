#pragma once

// What the process keeps for the shared services: the in-window messenger, peer fetches and the audio setup. Listed in the app root's services; each state is made on first use and goes with the root.

#include "core/runtime/kept_state.h"
#include "core/runtime/service_owner.h"

class SharedServicesProcessState {
public:
  explicit SharedServicesProcessState(AppRoot::Key);
  static SharedServicesProcessState& instance();

  // The window's in-window message surface.
  KeptState messenger;
  // How addresses are resolved before a peer fetch (tests install theirs).
  KeptState peerResolver;
  // How peer fetches go out (tests install theirs).
  KeptState peerFetchRoute;
  // The audio device setup of this machine.
  KeptState audioSession;
};
