#pragma once

// What the process keeps for the message screens: animation times that screen tests shorten. Listed in the app
// root's services; each state is made on first use and goes with the root.

#include "core/runtime/kept_state.h"
#include "core/runtime/service_owner.h"

class MessagesProcessState {
public:
  explicit MessagesProcessState(AppRoot::Key);
  static MessagesProcessState& instance();

  // An animation time, shortened by the screen tests.
  KeptState contextMenuEntrance;
  // An animation time, shortened by the screen tests.
  KeptState scrollFabShowHide;
  // An animation time, shortened by the screen tests.
  KeptState formatBarGrow;
  // An animation time, shortened by the screen tests.
  KeptState spoilerFade;
};
