/*
 * Finds the message database's process-wide state in the app root.
 */
#include "core/services/chat_db/chat_db_process_state.h"

ChatDbProcessState::ChatDbProcessState(AppRoot::Key) {}

ChatDbProcessState& ChatDbProcessState::instance() { return AppRoot::current().get<ChatDbProcessState>(); }
