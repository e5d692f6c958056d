#include "core/shared/services/auth/fresh_install_guard.h"

#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/runtime/guarded_zone.h"
#include "core/shared/services/auth/account_store.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/auth/saved_accounts_marker.h"
#include "core/shared/services/auth/secure_wipe.h"
#include "core/shared/services/storage/preferences.h"

#include <optional>

namespace {
constexpr Millis kGuardStepLimit{5000};

void reportGuardFailure(const QString& site) {
  AppErrors::report(GuardedZone::describe(std::current_exception()), site, {.level = QStringLiteral("warning")});
}
}  // namespace

bool FreshInstallGuard::isFreshInstall() {
  auto& prefs = Preferences::instance();
  const QString flag = QString::fromLatin1(flagKey);
  const std::optional<bool> guarded = prefs.getBool(flag);
  if (guarded.value_or(false)) return false;
  // Stored unset: a wipe began and did not finish, whatever was written since.
  if (guarded) return prefs.isStoreSound();
  // The saved-accounts record is the guard's own, written before the wipe.
  const QStringList ownKeys{QString::fromLatin1(SavedAccountsMarker::sessionKey),
                            QString::fromLatin1(SavedAccountsMarker::listKey)};
  for (const auto& key : prefs.keys()) {
    if (!ownKeys.contains(key)) return false;
  }
  // An installation that predates the guard only receives the flag, and so
  // does one whose preferences could not be opened, read or kept: their
  // loss is no fresh start.
  return prefs.isStoreSound();
}

QCoro::Task<> FreshInstallGuard::ensureCleanInstall(When when) {
  bool wipe = false;
  try {
    auto& prefs = Preferences::instance();
    if (prefs.getBool(QString::fromLatin1(flagKey)).value_or(false)) co_return;
    wipe = isFreshInstall();
    // The flag is stored, still unset, before anything goes: a store that
    // cannot keep it would have every start wipe again, and a wipe cut short
    // runs again at the next start.
    if (wipe) wipe = prefs.setBool(QString::fromLatin1(flagKey), false) && prefs.isStoreSound();
    // Whatever an earlier installation left goes: nothing is saved for this one.
    if (wipe) SavedAccountsMarker::setNothingSaved();
  } catch (...) {
    // Reported above; unreadable preferences never lead to a wipe.
    reportGuardFailure(QStringLiteral("install_guard.read"));
    co_return;
  }
  if (!wipe) {
    markGuarded();
    co_return;
  }
  if (when == When::firstUse) {
    SecureStore::beginWipe([] { fireAndForget(wipeThenMarkGuarded(), QStringLiteral("install_guard.wipe")); });
    co_return;
  }
  SecureStore::beginWipe();
  co_await wipeThenMarkGuarded();
}

QCoro::Task<> FreshInstallGuard::wipeThenMarkGuarded() {
  bool wiped = true;
  try {
    wiped = co_await wipeSecureData();
  } catch (...) {
    // Reported above; the epoch still moves, as part of the old data may be gone.
    reportGuardFailure(QStringLiteral("install_guard.wipe"));
  }
  SecureStore::endWipe();
  // Whatever was read of the old data before is stale now.
  if (wiped) AuthStorage::bumpEpoch();
  markGuarded();
}

void FreshInstallGuard::markGuarded() {
  try {
    Preferences::instance().setBool(QString::fromLatin1(flagKey), true);
  } catch (...) {
    // Reported above; the next start runs the guard again.
    reportGuardFailure(QStringLiteral("install_guard.flag"));
  }
}

// Works on the store itself: calls through SecureStore::instance() wait for
// this wipe to end.
QCoro::Task<bool> FreshInstallGuard::wipeSecureData() {
  auto& store = SecureStore::unguarded();
  QStringList stored;
  try {
    stored = co_await SecureCall::within(store.keys(), kGuardStepLimit, QStringLiteral("list keys"));
  } catch (const SecureStoreException& e) {
    // A keyring that is locked or gone would only time out again below.
    if (e.kind() != SecureStoreException::Kind::failure) co_return false;
  }
  // Every entry is written through the store, so an empty index means an
  // empty store: nothing of an earlier installation is left.
  if (stored.isEmpty()) co_return false;
  try {
    co_await SecureCall::within(store.removeAll(), kGuardStepLimit, QStringLiteral("delete all"));
    co_return true;
  } catch (const SecureStoreException& e) {
    if (e.kind() != SecureStoreException::Kind::failure) throw;
  }
  // Some entries stayed: at least the session and the saved accounts go.
  QStringList known = AuthStorage::sessionKeys();
  known << QString::fromLatin1(AccountStore::savedAccountsKey) << QString::fromLatin1(AccountStore::activeAccountKey);
  const SecureWipeResult result = co_await secureWipe(store, known);
  if (!result.secureStoreCleared()) AppErrors::message(result.toString(), QStringLiteral("install_guard.wipe"));
  co_return true;
}
