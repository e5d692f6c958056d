#pragma once

#include "core/shared/services/auth/saved_account.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The signed-in accounts kept side by side. Only what start-up, the
// fresh-install wipe and the session-expiry fallback need exists so far.
class AccountStore {
public:
  static constexpr const char* savedAccountsKey = "saved_accounts";
  static constexpr const char* activeAccountKey = "saved_accounts_active";
  // Drops saved accounts that can no longer be restored; never throws.
  static QCoro::Task<> pruneUnrestorable();
  // Deletes both saved-account entries from secure storage.
  static QCoro::Task<> clearAll();

  // In stored order; [] when none or unreadable.
  static QCoro::Task<QList<SavedAccount>> listAccounts();
  // Nothing when absent, empty or unreadable.
  static QCoro::Task<std::optional<QString>> getActiveUserId();
  // Makes the saved account's session the live one. False, with nothing
  // changed, when no entry has this user id.
  static QCoro::Task<bool> setActive(QString userId);
};
