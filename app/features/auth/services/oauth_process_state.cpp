/*
 * Fetches the holder of both PKCE pairs from the app root.
 */
#include "features/auth/services/oauth_process_state.h"

OAuthProcessState::OAuthProcessState(AppRoot::Key) {}

OAuthProcessState& OAuthProcessState::instance() { return AppRoot::current().get<OAuthProcessState>(); }
