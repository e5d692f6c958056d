#pragma once

// What the process keeps for the message database: the binding and the one open file of this computer. Listed in
// the app root's services; each state is made on first use and goes with the root.

#include "core/runtime/lazy_state.h"
#include "core/runtime/service_owner.h"
#include "core/services/chat_db/chat_db_factory.h"

#include <memory>

class SqliteConnection;

class ChatDbProcessState {
public:
  explicit ChatDbProcessState(AppRoot::Key);
  static ChatDbProcessState& instance();

  // Which database binding this build uses.
  LazyState<ChatDbFactory::Kind> selectedKind;
  // The message database file of this computer; its rows name the account.
  LazyState<std::shared_ptr<SqliteConnection>> openConnection;
};
