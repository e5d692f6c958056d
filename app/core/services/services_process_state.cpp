#include "core/services/services_process_state.h"

ServicesProcessState::ServicesProcessState(AppRoot::Key) {}

ServicesProcessState& ServicesProcessState::instance() { return AppRoot::current().get<ServicesProcessState>(); }
