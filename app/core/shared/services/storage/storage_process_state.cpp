/*
 * Hands out the storage state that the current app root owns.
 */
#include "core/shared/services/storage/storage_process_state.h"

StorageProcessState::StorageProcessState(AppRoot::Key) {}

StorageProcessState& StorageProcessState::instance() { return AppRoot::current().get<StorageProcessState>(); }
