#pragma once

// Removes the signed-out user's local traces: their preferences, the offline
// web snapshot and their LAN credential.

#include "core/shared/services/auth/secure_wipe.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

class UserDataCleanup {
public:
  // The LAN-credential wipe's result (empty residual when every key is gone).
  static QCoro::Task<SecureWipeResult> purge(QString signedOutUserId);

  static const QStringList& purgedKeys();
  static const QStringList& purgedPrefixes();

private:
  static void clearPreferences();
  static QCoro::Task<> removeOfflineSnapshot();
};
