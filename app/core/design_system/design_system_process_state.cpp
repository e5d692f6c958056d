#include "core/design_system/design_system_process_state.h"

DesignSystemProcessState::DesignSystemProcessState(AppRoot::Key) {}

DesignSystemProcessState& DesignSystemProcessState::instance() { return AppRoot::current().get<DesignSystemProcessState>(); }
