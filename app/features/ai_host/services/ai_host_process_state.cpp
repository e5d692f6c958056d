/*
 * Gives access to the one state object the current app root holds.
 */
#include "features/ai_host/services/ai_host_process_state.h"

AiHostProcessState::AiHostProcessState(AppRoot::Key) {}

AiHostProcessState& AiHostProcessState::instance() { return AppRoot::current().get<AiHostProcessState>(); }
