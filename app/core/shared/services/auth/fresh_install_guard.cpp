#include "core/shared/services/auth/fresh_install_guard.h"

#include "core/shared/services/auth/account_store.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/auth/secure_wipe.h"
#include "core/shared/services/storage/preferences.h"

namespace {
constexpr Millis kGuardStepLimit{5000};
}

QCoro::Task<> FreshInstallGuard::ensureCleanInstall() {
  try {
    auto& prefs = Preferences::instance();
    const QString flag = QString::fromLatin1(flagKey);
    const bool guarded = prefs.getBool(flag).value_or(false);
    if (guarded) co_return;
    bool otherKeys = false;
    for (const auto& key : prefs.keys()) {
      if (key != flag) otherKeys = true;
    }
    // An installation that predates the guard only receives the flag, and so
    // does one whose preferences could not be read: their loss is no fresh start.
    if (!otherKeys && prefs.damageReport().isEmpty()) co_await wipeSecureData();
    prefs.setBool(flag, true);
  } catch (...) {
  }
}

QCoro::Task<> FreshInstallGuard::wipeSecureData() {
  // The default and the account store's option sets reach the same store
  // here, so one delete-all covers both.
  bool storeAnswers = true;
  try {
    co_await SecureCall::within(SecureStore::instance().removeAll(), kGuardStepLimit, QStringLiteral("delete all"));
  } catch (const SecureStoreException& e) {
    // A keyring that is locked or gone would only time out again below.
    storeAnswers = e.kind() == SecureStoreException::Kind::failure;
  } catch (...) {
  }
  if (storeAnswers) {
    try {
      co_await SecureCall::within(AccountStore::clearAll(), kGuardStepLimit, QStringLiteral("clear saved accounts"));
    } catch (...) {
    }
  }
  try {
    co_await AuthStorage::clear();
  } catch (...) {
  }
}
