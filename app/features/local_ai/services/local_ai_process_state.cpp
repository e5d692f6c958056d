/*
 * Reaches the shared local AI state through the current app root.
 */
#include "features/local_ai/services/local_ai_process_state.h"

LocalAiProcessState::LocalAiProcessState(AppRoot::Key) {}

LocalAiProcessState& LocalAiProcessState::instance() { return AppRoot::current().get<LocalAiProcessState>(); }
