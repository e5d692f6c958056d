/*
 * Looks the state up in the current app root on each call.
 */
#include "features/privacy/services/privacy_process_state.h"

PrivacyProcessState::PrivacyProcessState(AppRoot::Key) {}

PrivacyProcessState& PrivacyProcessState::instance() { return AppRoot::current().get<PrivacyProcessState>(); }
