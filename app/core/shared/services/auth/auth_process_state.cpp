/*
 * Hands out the one instance that the app root owns.
 */
#include "core/shared/services/auth/auth_process_state.h"

AuthProcessState::AuthProcessState(AppRoot::Key) {}

AuthProcessState& AuthProcessState::instance() { return AppRoot::current().get<AuthProcessState>(); }
