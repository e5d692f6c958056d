/*
 * Looks up the configuration's state in the current app root.
 */
#include "core/config/config_process_state.h"

ConfigProcessState::ConfigProcessState(AppRoot::Key) {}

ConfigProcessState& ConfigProcessState::instance() { return AppRoot::current().get<ConfigProcessState>(); }
