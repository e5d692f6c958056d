#pragma once

// What the process keeps for the message database: the binding and the one open file of this computer. Listed in
// the app root's services; each state is made on first use and goes with the root.

#include "core/runtime/kept_state.h"
#include "core/runtime/service_owner.h"

class ChatDbProcessState {
public:
  explicit ChatDbProcessState(AppRoot::Key);
  static ChatDbProcessState& instance();

  // Which database binding this build uses.
  KeptState selectedKind;
  // The message database file of this computer; its rows name the account.
  KeptState openConnection;
};
