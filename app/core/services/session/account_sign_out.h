#pragma once

// Signs the live account out of this computer: its session ends on the
// server (the refresh token is revoked there, in the background), and its
// saved sign-in details, its local data and its saved-account entry are
// removed. What comes next (another saved account or the sign-in screen)
// is the caller's. Process-wide steps over the live session; owns no state.

#include <QString>

#include <qcoro/qcorotask.h>

struct AccountSignOutResult {
  // Empty when no account was signed in.
  QString userId;
  // Saved sign-in details or the saved-account entry could not be removed.
  bool secureStoreResidue = false;
};

class AccountSignOut {
public:
  static QCoro::Task<AccountSignOutResult> endLiveAccount();
};
