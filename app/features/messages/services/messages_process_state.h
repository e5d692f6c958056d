#pragma once

// What the process keeps for the message screens: animation times that screen tests shorten. Listed in the app
// root's services; each state is made on first use and goes with the root.

#include "core/runtime/lazy_state.h"
#include "core/runtime/service_owner.h"
#include "core/runtime/clock.h"

class MessagesProcessState {
public:
  explicit MessagesProcessState(AppRoot::Key);
  static MessagesProcessState& instance();

  // An animation time, shortened by the screen tests.
  LazyState<Millis> contextMenuEntrance;
  // An animation time, shortened by the screen tests.
  LazyState<Millis> scrollFabShowHide;
  // An animation time, shortened by the screen tests.
  LazyState<Millis> formatBarGrow;
  // An animation time, shortened by the screen tests.
  LazyState<Millis> spoilerFade;
};
