#pragma once

// What the process keeps for the page assistant. Listed in the app root's services; each state is made on first use
// and goes with the root.

#include "core/runtime/kept_state.h"
#include "core/runtime/service_owner.h"

#include <QtGlobal>

class PageAssistProcessState {
public:
  explicit PageAssistProcessState(AppRoot::Key);
  static PageAssistProcessState& instance();

  // Numbers requests of the program so that answers never cross.
  quint64 requestCounter = 0;
  // The window's page assistant buttons.
  KeptState aiButtons;
  // The window's page bodies.
  KeptState bodyScopes;
};
