#pragma once

// Removes the signed-out user's local traces: their preferences, the offline
// web snapshot, their LAN credential and the subscription token.

#include "core/shared/services/auth/secure_wipe.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

class UserDataCleanup {
public:
  // The LAN-credential wipe's result (empty residual when every key is gone).
  static QCoro::Task<SecureWipeResult> purge(QString signedOutUserId);

  // Another saved account leaves this computer while the active one stays:
  // only what is keyed to `userId` goes (its cached pages, offline copies,
  // LAN credential, call history and caller names). The LAN wipe's result.
  static QCoro::Task<SecureWipeResult> purgeForUser(QString userId);

  static const QStringList& purgedKeys();
  static const QStringList& purgedPrefixes();

private:
  static void clearPreferences();
  static QCoro::Task<> removeOfflineSnapshot();
};
