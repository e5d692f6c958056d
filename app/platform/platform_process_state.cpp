/*
 * Fetches the platform layer's process state from the current app root.
 */
#include "platform/platform_process_state.h"

PlatformProcessState::PlatformProcessState(AppRoot::Key) {}

PlatformProcessState& PlatformProcessState::instance() { return AppRoot::current().get<PlatformProcessState>(); }
