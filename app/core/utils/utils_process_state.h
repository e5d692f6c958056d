#pragma once

// What the process keeps for the shared utilities. Listed in the app root's services; each state is made on first
// use and goes with the root.

#include "core/runtime/lazy_state.h"
#include "core/runtime/service_owner.h"

struct PythonExecutorState;

class UtilsProcessState {
public:
  explicit UtilsProcessState(AppRoot::Key);
  static UtilsProcessState& instance();

  // The interpreter and the package folder belong to this computer and are looked up once a run.
  LazyState<PythonExecutorState> pythonExecutor;
};
