/*
 * Looks up the design system's shared state in the current app root, which owns it.
 */
#include "core/design_system/design_system_process_state.h"
#include "core/design_system/halvix_cursor_rest.h"

DesignSystemProcessState::DesignSystemProcessState(AppRoot::Key) {}

DesignSystemProcessState& DesignSystemProcessState::instance() { return AppRoot::current().get<DesignSystemProcessState>(); }
