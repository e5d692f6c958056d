#pragma once

// What the process keeps for the call screens: the window's call layers and how the shell opens the assistant.
// Listed in the app root's services; each state is made on first use and goes with the root.

#include "core/runtime/kept_state.h"
#include "core/runtime/service_owner.h"

class CallsProcessState {
public:
  explicit CallsProcessState(AppRoot::Key);
  static CallsProcessState& instance();

  // The window's picture-in-picture layer, one per window.
  KeptState floatingPip;
  // How the window's renderers are made (tests install theirs).
  KeptState videoRenderers;
  // Where the user last put the floating call on screen, for this run.
  KeptState pipPosition;
  // The window's call overlay layer, one per window.
  KeptState overlay;
  // The shell's way to open the assistant screen, set once at start.
  KeptState assistantOpener;
};
