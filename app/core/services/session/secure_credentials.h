#pragma once

// The sign-in name of each user and, only where a biometric check guards
// it, the password, in secure storage under "sc_user:<id>" and
// "sc_pass:<id>". A password is never handed out without that check: there
// is no way to read it without one. Where the platform has no biometrics
// (Linux), only the sign-in name is kept. Also the platform's biometric
// questions and prompts. Reads and prompts fail closed.

#include "core/shared/services/auth/secure_wipe.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

struct SavedCredentials {
  QString signInName;
  QString password;
  bool operator==(const SavedCredentials&) const = default;
};

class SecureCredentials {
public:
  static QString userKey(const QString& userId);
  static QString passwordKey(const QString& userId);

  // Saves name and password when biometrics can guard them; otherwise only
  // the name, and a password saved earlier is removed. Nothing for an empty id.
  static QCoro::Task<> saveForUser(QString userId, QString signInName, QString password);
  // Keeps the name only and drops a saved password.
  static QCoro::Task<> rememberSignInNameOnly(QString userId, QString signInName);

  // Whether the active user has a name and a password saved.
  static QCoro::Task<bool> hasSavedCredentials();
  // The active user's remembered sign-in name.
  static QCoro::Task<std::optional<QString>> peekUsername();
  // Prompts (biometrics only); the pair of `userId`, else of the active
  // user, once the user is verified. Nothing otherwise.
  static QCoro::Task<std::optional<SavedCredentials>> getWithBiometric(QString reason, std::optional<QString> userId);
  // The first candidate whose saved name matches, trimmed and ignoring case.
  // A storage failure reaches the caller.
  static QCoro::Task<std::optional<QString>> userIdForIdentifier(QString identifier, QStringList candidates);

  static QCoro::Task<bool> isBiometricAvailable();
  static QCoro::Task<bool> hasFaceUnlock();
  // The unlock prompt; the device PIN or password is accepted.
  static QCoro::Task<bool> authenticate();
  static QCoro::Task<bool> deviceHasNoLock();

  static QCoro::Task<SecureWipeResult> clear();
  static QCoro::Task<SecureWipeResult> clearForUser(QString userId);

private:
  static QCoro::Task<QString> activeUserId();
  static QCoro::Task<std::optional<SavedCredentials>> readForUser(QString userId);
};
