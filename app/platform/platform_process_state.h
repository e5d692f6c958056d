#pragma once

// What the process keeps for the platform layer. Listed in the app root's services; each state is made on first use
// and goes with the root.

#include "core/runtime/lazy_state.h"
#include "core/runtime/service_owner.h"
#include "platform/media_player.h"

class PlatformProcessState {
public:
  explicit PlatformProcessState(AppRoot::Key);
  static PlatformProcessState& instance();

  // How players are made, one way for the whole program (tests install theirs).
  LazyState<MediaPlayer::Factory> mediaPlayerFactory;
};
