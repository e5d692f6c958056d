/*
 * Fetches the page assistant's one shared state from the current app root.
 */
#include "core/page_assist/page_assist_process_state.h"

PageAssistProcessState::PageAssistProcessState(AppRoot::Key) {}

PageAssistProcessState& PageAssistProcessState::instance() { return AppRoot::current().get<PageAssistProcessState>(); }
