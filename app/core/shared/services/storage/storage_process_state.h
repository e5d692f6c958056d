#pragma once

// What the process keeps for the secure store's waits. Listed in the app root's services; each state is made on
// first use and goes with the root.

#include "core/runtime/lazy_state.h"
#include "core/runtime/service_owner.h"

struct SecureStorePatienceState;
struct SecureStoreWipeHold;

class StorageProcessState {
public:
  explicit StorageProcessState(AppRoot::Key);
  static StorageProcessState& instance();

  // Holds writes while the secure store is wiped, across sessions.
  LazyState<SecureStoreWipeHold> wipeHold;
  // How long the secure store is waited for, a fact of this machine.
  LazyState<SecureStorePatienceState> patience;
};
