/*
 * Resolves the widgets' shared state through the app root currently in place.
 */
#include "core/widgets/core_widgets_process_state.h"

CoreWidgetsProcessState::CoreWidgetsProcessState(AppRoot::Key) {}

CoreWidgetsProcessState& CoreWidgetsProcessState::instance() { return AppRoot::current().get<CoreWidgetsProcessState>(); }
