#include "core/utils/utils_process_state.h"

UtilsProcessState::UtilsProcessState(AppRoot::Key) {}

UtilsProcessState& UtilsProcessState::instance() { return AppRoot::current().get<UtilsProcessState>(); }
