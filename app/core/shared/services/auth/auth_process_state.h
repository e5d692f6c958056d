#pragma once

// What the process keeps for the account store and sign-in, above any one session. Listed in the app root's
// services; each state is made on first use and goes with the root.

#include "core/runtime/lazy_state.h"
#include "core/runtime/service_owner.h"

#include <QtGlobal>

#include <optional>
#include <QObject>

struct AccountStoreState;

class AuthProcessState {
public:
  explicit AuthProcessState(AppRoot::Key);
  static AuthProcessState& instance();

  // The list of every stored account and the switch between them, above any one session.
  LazyState<AccountStoreState> accountStore;
  // The session number a browser sign-in began at, compared across sessions.
  std::optional<quint64> browserSignInEntered;
  // A parent for the secure store's time limits, as long-lived as the store.
  LazyState<QObject> secureCallTimers;
};
