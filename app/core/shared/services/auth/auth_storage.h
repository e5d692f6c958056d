#pragma once

// The session of the signed-in account: tokens, user id and the facts that go
// with them, kept only in secure storage. Also the session epoch (tells
// waiting work that the account changed) and the refresh lock (one token
// refresh at a time). Static members only.

#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/shared/services/auth/secure_wipe.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>

// What the store keeps in memory (the read session, the epoch, the refresh
// lock); the app root owns it, so a fresh root starts as a new process does.
class AuthStorageState;

// The stored session; every field may be absent.
struct AuthSession {
  std::optional<QString> token;
  std::optional<QString> refreshToken;
  std::optional<QString> userId;
  std::optional<QString> role;
  std::optional<QString> expireDate;  // ISO-8601, UTC
  std::optional<QString> refreshTokenExpireDate;
  std::optional<QString> provider;
  std::optional<QString> providerToken;

  // The eight keys token, refreshToken, userId, role, expireDate,
  // refreshTokenExpireDate, provider, providerToken; absent values are null.
  QVariantMap toMap() const;
  bool operator==(const AuthSession&) const = default;
};

// What a sign-in hands to `AuthStorage::save`.
struct AuthSessionSave {
  QString token;
  QString refreshToken;
  QString userId;  // may be empty: then taken from the token's claims
  std::optional<QString> role;
  std::optional<QString> expireDateUtc;  // empty: taken from the token's "exp"
  std::optional<QString> refreshExpireDateUtc;
  std::optional<QString> provider;
  std::optional<QString> providerToken;
};

class AuthStorage {
public:
  // Stores the session. The in-memory copy and the epoch change before the
  // first await. When a write fails, every session key is deleted again (no
  // mixed session is left), the failure is reported and the result is false.
  static QCoro::Task<bool> save(AuthSessionSave session, bool bumpEpoch = true);
  // Saves without bumping the epoch, unless the epoch moved since `epoch` was
  // captured: then writes nothing. True when saved.
  static QCoro::Task<bool> saveIfEpoch(quint64 epoch, AuthSessionSave session);
  // The stored session; all fields absent when none or the store fails.
  static QCoro::Task<AuthSession> read();
  // The stored session when it is the live account's, else an empty one:
  // between two accounts (see leaveAccount) nothing may speak for the one
  // that was left, though its session is still stored. What reaches the
  // backend (requests, hubs, the broker) reads this.
  static QCoro::Task<AuthSession> readLive();
  // True when `stored` (as read) belongs to the live account, or when no
  // account is stored and none is live.
  static bool isLive(const AuthSession& stored);
  // Ends the session: wipes the session keys and the pending device
  // registration. Never throws.
  static QCoro::Task<SecureWipeResult> clear();
  // Passes a storage failure on.
  static QCoro::Task<std::optional<QString>> getUserId();

  static QCoro::Task<bool> isSessionUnrecoverable();
  static bool isRefreshUnrecoverable(const std::optional<QString>& token,
                                     const std::optional<QString>& refreshExpireDate);
  static bool isSwitchedSessionEnterable(const std::optional<QString>& expireDate,
                                         const std::optional<QString>& refreshToken,
                                         const std::optional<QString>& token);

  // Token claims: the first non-empty text of UserId, userId, sub, jti, Jti.
  static std::optional<QString> userIdFromToken(const std::optional<QString>& token);
  // The "exp" claim as ISO-8601 UTC with milliseconds and "Z".
  static std::optional<QString> expiryFromToken(const std::optional<QString>& token);

  // The session epoch: grows on every save (unless told not to), clear and
  // change of the active account.
  static quint64 epoch();
  static quint64 accountEpoch() { return epoch(); }
  static void bumpEpoch();
  // Ends the live account's session and begins one of no account, leaving
  // what is stored alone: the state between two accounts, until the next
  // save, clear or resumeStoredAccount.
  static void leaveAccount();
  // After leaveAccount, begins the stored account's session again (the user
  // went back to it); does nothing while an account is live.
  static void resumeStoredAccount();

  // The refresh lock. Null: the caller owns the refresh and must call
  // endRefresh, after a failure too. Otherwise the refresh in progress, to
  // wait on (then read the session again).
  static std::optional<Completer<bool>> beginRefresh();
  static void endRefresh();
  static bool isRefreshing();
  // Waits for a refresh in progress, at most `limit`. True when it ended in time.
  static QCoro::Task<bool> waitForRefresh(Completer<bool> pending, Millis limit = Millis(15000));

  // One device secret per sign-in name (trimmed, lower case).
  static QCoro::Task<> saveDeviceSecret(QString signInName, QString secret);
  static QCoro::Task<std::optional<QString>> deviceSecretFor(QString signInName);

  static QString deviceSecretKey(const QString& signInName);
  // The nine keys that clear() removes, in order.
  static QStringList sessionKeys();

  // Limit of a single secure-storage call made here.
  static constexpr Millis callLimit{5000};
};
