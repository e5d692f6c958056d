/*
 * Fetches the shared widgets' state object from the current app root's services.
 */
#include "core/shared/widgets/shared_widgets_process_state.h"

SharedWidgetsProcessState::SharedWidgetsProcessState(AppRoot::Key) {}

SharedWidgetsProcessState& SharedWidgetsProcessState::instance() { return AppRoot::current().get<SharedWidgetsProcessState>(); }
