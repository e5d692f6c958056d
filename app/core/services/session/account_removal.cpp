#include "core/services/session/account_removal.h"

#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/services/chat_db/chat_local_db.h"
#include "core/services/diagnostics/auth_telemetry.h"
#include "core/services/location/user_location_service.h"
#include "core/services/session/secure_credentials.h"
#include "core/services/session/sign_out_steps.h"
#include "core/services/session/user_data_cleanup.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/auth/account_store.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/push/account_token_revocation.h"
#include "core/shared/services/push/push_token_service.h"
#include "core/shared/services/storage/preferences.h"
#include "core/shared/services/user_service.h"

#include <optional>

namespace {
QString removalTrimmed(const std::optional<QString>& value) { return value.value_or(QString()).trimmed(); }

QString removalPick(const QString& first, const QString& second) { return first.isEmpty() ? second : first; }

// The live account's sign-out; `saved` lends its tokens where the session
// has none, and is the entry the caller removed already.
QCoro::Task<AccountRemovalResult> removeLiveAccount(std::optional<SavedAccount> saved) {
  AccountRemovalResult result;
  co_await UserLocationService::instance().syncFromServer(false);

  QString userId;
  try {
    const AuthSession session = co_await AuthStorage::read();
    userId = removalTrimmed(session.userId);
    if (userId.isEmpty() && saved) userId = saved->userId.trimmed();
    if (!userId.isEmpty()) {
      AuthTelemetry::logout(userId);
      LogoutCredentials credentials{
          removalPick(removalTrimmed(session.refreshToken), saved ? saved->refreshToken.trimmed() : QString()),
          removalPick(removalTrimmed(session.provider), saved ? saved->provider.trimmed() : QString()),
          removalPick(removalTrimmed(session.providerToken), saved ? saved->providerToken.trimmed() : QString())};
      // The server's revoke goes on in the background: the payload is taken
      // now, and a stalled server does not hold the local sign-out (which
      // drops what the revoke would drop after its answer at once, below).
      fireAndForget(PushTokenService::unregisterPushToken(userId, credentials), QStringLiteral("logout.revoke"));
      Preferences::instance().remove(QLatin1String(PushTokenService::pushTokenKey));
      ApiClient::clearOfflineCopies(userId);
    }
  } catch (...) {
    // The local sign-out goes on; an unreadable session counts as no user.
  }
  if (userId.isEmpty()) {
    try {
      const auto active = co_await AccountStore::getActiveUserId();
      userId = removalTrimmed(active);
    } catch (...) {
      // getActiveUserId reports its own read failure.
    }
  }
  result.userId = userId;

  SignOutSteps::beforeWipe();
  const SecureWipeResult credentials = co_await SecureCredentials::clearForUser(userId);
  if (!credentials.secureStoreCleared()) result.secureStoreResidue = true;
  co_await UserDataCleanup::purge(userId);
  UserService::forgetCachedProfile();
  SignOutSteps::afterWipe();

  if (!userId.isEmpty()) {
    try {
      co_await ChatLocalDb::clearUserData(userId);
    } catch (...) {
      AppErrors::reportCaught(QStringLiteral("logout.clear_chats"));
    }
    // An entry left behind still holds the account's tokens: told as residue.
    if (!saved) {
      const bool removed = co_await AccountStore::removeAccount(userId);
      if (!removed) result.secureStoreResidue = true;
    }
  }
  co_return result;
}

// Another saved account: its session ends on the server, and what this
// computer keeps of it goes; nothing of the live account is touched.
QCoro::Task<AccountRemovalResult> removeOtherAccount(SavedAccount account) {
  AccountRemovalResult result;
  result.userId = account.userId;
  co_await revokeAccountRefreshToken(account.refreshToken, account.provider, account.providerToken);
  try {
    const SecureWipeResult credentials = co_await SecureCredentials::clearForUser(account.userId);
    if (!credentials.secureStoreCleared()) result.secureStoreResidue = true;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("switcher.clear_credentials"));
    result.secureStoreResidue = true;
  }
  try {
    co_await ChatLocalDb::clearUserData(account.userId);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("switcher.clear_chats"));
  }
  try {
    co_await UserDataCleanup::purgeForUser(account.userId);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("switcher.purge"));
  }
  co_return result;
}
}  // namespace

QCoro::Task<AccountRemovalResult> AccountRemoval::signOutLive() {
  AccountRemovalResult result = co_await removeLiveAccount(std::nullopt);
  co_return result;
}

QCoro::Task<std::optional<AccountRemovalResult>> AccountRemoval::remove(SavedAccount account) {
  QString liveId;
  try {
    const AuthSession session = co_await AuthStorage::read();
    liveId = removalTrimmed(session.userId);
  } catch (...) {
    // An unreadable session: the account counts as another one, whose removal touches nothing live.
  }
  const bool removed = co_await AccountStore::removeAccount(account.userId);
  if (!removed) co_return std::nullopt;
  if (!liveId.isEmpty() && liveId == account.userId.trimmed()) {
    AccountRemovalResult result = co_await removeLiveAccount(account);
    co_return result;
  }
  AccountRemovalResult result = co_await removeOtherAccount(std::move(account));
  co_return result;
}
