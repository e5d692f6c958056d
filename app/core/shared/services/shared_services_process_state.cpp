#include "core/shared/services/shared_services_process_state.h"

SharedServicesProcessState::SharedServicesProcessState(AppRoot::Key) {}

SharedServicesProcessState& SharedServicesProcessState::instance() { return AppRoot::current().get<SharedServicesProcessState>(); }
