/*
 * Fetches the network clients' shared state from the current app root.
 */
#include "core/shared/services/api/api_process_state.h"

ApiProcessState::ApiProcessState(AppRoot::Key) {}

ApiProcessState& ApiProcessState::instance() { return AppRoot::current().get<ApiProcessState>(); }
