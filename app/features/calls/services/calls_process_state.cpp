/*
 * Resolves the call screens' shared state through the current app root.
 */
#include "features/calls/services/calls_process_state.h"

CallsProcessState::CallsProcessState(AppRoot::Key) {}

CallsProcessState& CallsProcessState::instance() { return AppRoot::current().get<CallsProcessState>(); }
