/*
 * Reaches the process-wide LAN state through the current app root.
 */
#include "core/services/lan/lan_process_state.h"

LanProcessState::LanProcessState(AppRoot::Key) {}

LanProcessState& LanProcessState::instance() { return AppRoot::current().get<LanProcessState>(); }
