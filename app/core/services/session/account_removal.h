#pragma once

// Removes an account from this computer, the one way for a sign-out and for
// the account switcher. The live account is signed out: its session ends on
// the server (the refresh token is revoked there, in the background), every
// module's sign-out step runs around the wipe of its saved sign-in details
// and local data, its cached profile is forgotten, and its saved-account
// entry goes. Another saved account is revoked on the server and only its
// own data is cleared; the live one keeps everything. What comes next
// (another saved account or the sign-in screen) is the caller's.
// Process-wide steps over the live session; owns no state.

#include "core/shared/services/auth/saved_account.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

struct AccountRemovalResult {
  // Empty when no account was signed in.
  QString userId;
  // Saved sign-in details or the saved-account entry could not be removed.
  bool secureStoreResidue = false;
};

class AccountRemoval {
public:
  // Signs the live account out.
  static QCoro::Task<AccountRemovalResult> signOutLive();
  // Removes a saved account, the live one or another. Its entry goes first:
  // when it cannot, its tokens would still open the account, so nothing
  // else changes and the result is nothing.
  static QCoro::Task<std::optional<AccountRemovalResult>> remove(SavedAccount account);
};
