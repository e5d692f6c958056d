/*
 * Keeps each user's sign-in name and password in the secure store and answers the platform's
 * biometric questions. Saving first asks whether biometrics can be used and falls back to the name
 * alone when they cannot. Reads resolve a user id, then fetch the pair through one helper that
 * wants both halves. The prompted read does this only after the user is verified. Wiping builds
 * the same two keys, so saving, reading and clearing must all go on using the shared key builders.
 */
#include "core/services/session/secure_credentials.h"

#include "core/observability/app_errors.h"
#include "core/shared/services/auth/account_store.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/secure_store.h"
#include "platform/biometric_authenticator.h"

#include <exception>

namespace {
// The id is trimmed here too, so " 42 " and "42" share one entry: prefix "sc_user" gives
// "sc_user:42". Changing this format would orphan the entries already stored.
QString credentialKey(const char* prefix, const QString& userId) {
  return QLatin1String(prefix) + QLatin1Char(':') + userId.trimmed();
}

// An unreadable entry counts as not saved.
QCoro::Task<QString> readOrEmpty(QString key) {
  try {
    const auto value = co_await SecureStore::instance().read(key);
    co_return value.value_or(QString());
  } catch (...) {
    // A failed read is reported and then looks just like a missing entry, so callers such as
    // readForUser need no error path of their own.
    AppErrors::reportCaught(QStringLiteral("credentials.read"));
  }
  co_return QString();
}
}  // namespace

QString SecureCredentials::userKey(const QString& userId) { return credentialKey("sc_user", userId); }
QString SecureCredentials::passwordKey(const QString& userId) { return credentialKey("sc_pass", userId); }

// Asks the session first and turns to the account store when the session has no id or cannot be
// read. When neither gives one, the result is an empty string, which the callers here treat as no
// user.
QCoro::Task<QString> SecureCredentials::activeUserId() {
  try {
    const auto signedIn = co_await AuthStorage::getUserId();
    const QString id = signedIn.value_or(QString()).trimmed();
    if (!id.isEmpty()) co_return id;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("credentials.session_user"));
  }
  try {
    const auto active = co_await AccountStore::getActiveUserId();
    co_return active.value_or(QString()).trimmed();
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("credentials.active_account"));
  }
  co_return QString();
}

QCoro::Task<> SecureCredentials::saveForUser(QString userId, QString signInName, QString password) {
  userId = userId.trimmed();
  if (userId.isEmpty()) co_return;
  // Asked at each save, so a device whose biometrics were turned off since the last save also
  // loses its stored password through the name-only path.
  const bool guarded = co_await isBiometricAvailable();
  if (!guarded) {
    co_await rememberSignInNameOnly(userId, signInName);
    co_return;
  }
  // The name is written before the password. If the first write throws, the second never runs and
  // the exception reaches the caller.
  co_await SecureStore::instance().write(userKey(userId), signInName);
  co_await SecureStore::instance().write(passwordKey(userId), password);
}

QCoro::Task<> SecureCredentials::rememberSignInNameOnly(QString userId, QString signInName) {
  userId = userId.trimmed();
  if (userId.isEmpty()) co_return;
  co_await SecureStore::instance().write(userKey(userId), signInName);
  // Without this removal, a password from an earlier save would pair up with the name just
  // written, and readForUser would return it.
  co_await SecureStore::instance().remove(passwordKey(userId));
}

QCoro::Task<std::optional<SavedCredentials>> SecureCredentials::readForUser(QString userId) {
  userId = userId.trimmed();
  if (userId.isEmpty()) co_return std::nullopt;
  const QString name = co_await readOrEmpty(userKey(userId));
  const QString password = co_await readOrEmpty(passwordKey(userId));
  // Half a pair counts as none. After a name-only save this returns nothing, while peekUsername
  // still finds the name.
  if (name.isEmpty() || password.isEmpty()) co_return std::nullopt;
  co_return SavedCredentials{name, password};
}

// Reads the actual pair but passes on only whether it exists. With no active user the id is empty
// and readForUser answers with nothing.
QCoro::Task<bool> SecureCredentials::hasSavedCredentials() {
  const QString userId = co_await activeUserId();
  const auto pair = co_await readForUser(userId);
  co_return pair.has_value();
}

QCoro::Task<std::optional<QString>> SecureCredentials::peekUsername() {
  const QString userId = co_await activeUserId();
  if (userId.isEmpty()) co_return std::nullopt;
  const QString name = co_await readOrEmpty(userKey(userId));
  if (name.isEmpty()) co_return std::nullopt;
  co_return name;
}

QCoro::Task<std::optional<SavedCredentials>> SecureCredentials::getWithBiometric(QString reason,
                                                                                 std::optional<QString> userId) {
  try {
    BiometricPrompt prompt;
    prompt.reason = reason;
    // Unlike authenticate(), this prompt does not accept the device PIN, because a stored password
    // is handed out after it.
    prompt.biometricOnly = true;
    const bool verified = co_await BiometricAuthenticator::instance().authenticate(prompt);
    // A refused or cancelled prompt ends here, before the store is read at all.
    if (!verified) co_return std::nullopt;
    QString target = userId.value_or(QString()).trimmed();
    // A missing or blank id means the active user, looked up only after the prompt has succeeded.
    if (target.isEmpty()) target = co_await activeUserId();
    co_return co_await readForUser(target);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("credentials.biometric_read"));
  }
  co_return std::nullopt;
}

// Compares trimmed, lower-cased names, so " Ana " finds an entry saved as "ana". Candidates are
// tried in the given order, and the first match wins when two users saved the same name.
QCoro::Task<std::optional<QString>> SecureCredentials::userIdForIdentifier(QString identifier, QStringList candidates) {
  const QString wanted = identifier.trimmed().toLower();
  if (wanted.isEmpty()) co_return std::nullopt;
  for (const QString& candidate : candidates) {
    // Reads the store directly instead of through readOrEmpty, so a failure is not mistaken for a
    // candidate without a saved name.
    const auto saved = co_await SecureStore::instance().read(QStringLiteral("sc_user:") + candidate);
    if (!saved) continue;
    if (saved->trimmed().toLower() == wanted) co_return candidate;
  }
  co_return std::nullopt;
}

// Needs three yeses in turn: the device is supported, biometrics can be checked and at least one
// kind is enrolled. A platform error is reported and counts as no, which makes saveForUser keep
// only the name. Other exceptions reach the caller.
QCoro::Task<bool> SecureCredentials::isBiometricAvailable() {
  try {
    auto& platform = BiometricAuthenticator::instance();
    const bool supported = co_await platform.isDeviceSupported();
    if (!supported) co_return false;
    const bool usable = co_await platform.canCheckBiometrics();
    if (!usable) co_return false;
    const auto kinds = co_await platform.enrolledBiometrics();
    co_return !kinds.isEmpty();
  } catch (const BiometricPlatformError&) {
    AppErrors::reportCaught(QStringLiteral("secure_credentials.is_biometric_available"));
  }
  co_return false;
}

QCoro::Task<bool> SecureCredentials::hasFaceUnlock() {
  try {
    const auto kinds = co_await BiometricAuthenticator::instance().enrolledBiometrics();
    co_return kinds.contains(BiometricKind::face);
  } catch (const BiometricPlatformError&) {
    AppErrors::reportCaught(QStringLiteral("secure_credentials.has_face_unlock"));
  }
  co_return false;
}

QCoro::Task<bool> SecureCredentials::authenticate() {
  try {
    BiometricPrompt prompt;
    prompt.reason = QStringLiteral("Unlock Halvix");
    // Lets the prompt fall back to the device's own PIN or password. Only a yes or no comes back,
    // no stored credentials.
    prompt.biometricOnly = false;
    co_return co_await BiometricAuthenticator::instance().authenticate(prompt);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("credentials.authenticate"));
  }
  co_return false;
}

QCoro::Task<bool> SecureCredentials::deviceHasNoLock() {
  try {
    const bool supported = co_await BiometricAuthenticator::instance().isDeviceSupported();
    // Derived from device support alone. A platform error gives false, so a failed query is never
    // taken as proof that there is no lock.
    co_return !supported;
  } catch (const BiometricPlatformError&) {
    AppErrors::reportCaught(QStringLiteral("secure_credentials.device_has_no_lock"));
  }
  co_return false;
}

QCoro::Task<SecureWipeResult> SecureCredentials::clear() {
  const QString userId = co_await activeUserId();
  co_return co_await clearForUser(userId);
}

// Wipes the name and the password in one call and returns its result, from which a sign-out learns
// whether something stayed behind. An empty id touches no key, so clear() does nothing when no
// user can be found.
QCoro::Task<SecureWipeResult> SecureCredentials::clearForUser(QString userId) {
  userId = userId.trimmed();
  if (userId.isEmpty()) co_return SecureWipeResult();
  QStringList keys;
  keys << userKey(userId) << passwordKey(userId);
  const SecureWipeResult result = co_await secureWipe(SecureStore::instance(), keys);
  co_return result;
}
