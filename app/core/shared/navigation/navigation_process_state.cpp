/*
 * Hands out the navigation state that belongs to the current app root.
 */
#include "core/shared/navigation/navigation_process_state.h"

NavigationProcessState::NavigationProcessState(AppRoot::Key) {}

NavigationProcessState& NavigationProcessState::instance() { return AppRoot::current().get<NavigationProcessState>(); }
