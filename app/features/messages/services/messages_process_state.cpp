#include "features/messages/services/messages_process_state.h"

MessagesProcessState::MessagesProcessState(AppRoot::Key) {}

MessagesProcessState& MessagesProcessState::instance() { return AppRoot::current().get<MessagesProcessState>(); }
