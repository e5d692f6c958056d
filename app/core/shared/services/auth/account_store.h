#pragma once

#include "core/runtime/value_notifier.h"
#include "core/shared/services/auth/saved_account.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// The signed-in accounts kept side by side in secure storage, and which of
// them is live in the session store. Every change of the list is one
// read-modify-write on a single chain, so concurrent changes never lose each
// other's entries, and a list that cannot be read is never written over.
// Changes of the active account are serialised too, so the active key and
// the live session always name the same account.
class AccountStore {
public:
  static constexpr const char* savedAccountsKey = "saved_accounts";
  static constexpr const char* activeAccountKey = "saved_accounts_active";

  // In stored order; [] when none or unreadable.
  static QCoro::Task<QList<SavedAccount>> listAccounts();
  // Nothing when absent, empty or unreadable.
  static QCoro::Task<std::optional<QString>> getActiveUserId();

  // Appends a new user id; otherwise only the non-empty fields land.
  static QCoro::Task<> addOrUpdateAccount(SavedAccount account);
  // Writes fields into the entry of that user when there is one; never adds.
  static QCoro::Task<> updateSavedAccount(SavedAccount account);
  // The live session into the list, and it becomes the active account.
  static QCoro::Task<> captureActiveSession();
  // The live session's latest tokens into its existing entry.
  static QCoro::Task<> snapshotActiveSession();
  // Makes the saved account's session the live one. False, with nothing
  // changed, when no entry has this user id.
  static QCoro::Task<bool> setActive(QString userId);
  // True once no entry has this user id any more; false when the list could
  // not be read or written, and the entry may still be there.
  static QCoro::Task<bool> removeAccount(QString userId);
  // Deletes both saved-account entries; failures are swallowed.
  static QCoro::Task<> clearAll();
  // Drops accounts that can no longer be restored; the ids removed.
  static QCoro::Task<QStringList> pruneUnrestorable();
  static QList<SavedAccount> keepRestorable(const QList<SavedAccount>& accounts, const QString& keepUserId);

  // The active user id as changed in this run; empty at start.
  static ValueNotifier<QString>& activeChanged();
  // Push registration after a sign-in or a switch.
  static void setPushReRegister(std::function<QCoro::Task<>(QString userId)> reRegister);

  // The app lock's say in account changes: told when a saved account's
  // session has just been made the live one (before anything of it can
  // show), and when an account has signed in with its own credentials.
  struct LockHooks {
    std::function<void(const QString& userId)> switched;
    std::function<void(const QString& userId)> signedIn;
  };
  static void setLockHooks(LockHooks hooks);

private:
  struct CheckedList {
    bool ok = false;
    QList<SavedAccount> accounts;
  };
  static QCoro::Task<CheckedList> readAccountsChecked();
  static QCoro::Task<> writeAccounts(QList<SavedAccount> accounts);
  // False when the list could not be read and so was left alone.
  static QCoro::Task<bool> mutateList(std::function<QList<SavedAccount>(QList<SavedAccount>)> transform);
  static QCoro::Task<> enrichSavedProfile(QString userId);
  static void reRegisterPushBestEffort(const QString& userId);
  static SavedAccount accountFromSession(const struct AuthSession& session);
};
