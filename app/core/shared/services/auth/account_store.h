#pragma once

#include <qcoro/qcorotask.h>

// The signed-in accounts kept side by side. Only what start-up and the
// fresh-install wipe need exists so far.
class AccountStore {
public:
  static constexpr const char* savedAccountsKey = "saved_accounts";
  static constexpr const char* activeAccountKey = "saved_accounts_active";
  // Drops saved accounts that can no longer be restored; never throws.
  static QCoro::Task<> pruneUnrestorable();
  // Deletes both saved-account entries from secure storage.
  static QCoro::Task<> clearAll();
};
