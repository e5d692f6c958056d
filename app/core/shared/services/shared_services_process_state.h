#pragma once

// What the process keeps for the shared services: the in-window messenger, peer fetches and the audio setup. Listed in the app root's services; each state is made on first use and goes with the root.

#include "core/runtime/lazy_state.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/peer_destination_policy.h"
#include "core/shared/services/peer_fetch.h"

#include <QPointer>

class InWindowMessenger;
struct AudioSessionState;

class SharedServicesProcessState {
public:
  explicit SharedServicesProcessState(AppRoot::Key);
  static SharedServicesProcessState& instance();

  // The window's in-window message surface.
  LazyState<QPointer<InWindowMessenger>> messenger;
  // How addresses are resolved before a peer fetch (tests install theirs).
  LazyState<PeerDestinationPolicy::Resolver> peerResolver;
  // How peer fetches go out (tests install theirs).
  LazyState<PeerFetch::Route> peerFetchRoute;
  // The audio device setup of this machine.
  LazyState<AudioSessionState> audioSession;
};
