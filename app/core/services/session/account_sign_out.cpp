#include "core/services/session/account_sign_out.h"

#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/services/chat_db/chat_local_db.h"
#include "core/services/diagnostics/auth_telemetry.h"
#include "core/services/location/user_location_service.h"
#include "core/services/session/secure_credentials.h"
#include "core/services/session/sign_out_steps.h"
#include "core/services/session/user_data_cleanup.h"
#include "core/shared/services/auth/account_store.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/push/push_token_service.h"
#include "core/shared/services/storage/preferences.h"
#include "core/shared/services/user_service.h"

#include <optional>

namespace {
QString signOutTrimmed(const std::optional<QString>& value) { return value.value_or(QString()).trimmed(); }
}  // namespace

QCoro::Task<AccountSignOutResult> AccountSignOut::endLiveAccount() {
  AccountSignOutResult result;
  co_await UserLocationService::instance().syncFromServer(false);

  QString userId;
  try {
    const AuthSession session = co_await AuthStorage::read();
    userId = signOutTrimmed(session.userId);
    if (!userId.isEmpty()) {
      AuthTelemetry::logout(userId);
      LogoutCredentials credentials{signOutTrimmed(session.refreshToken), signOutTrimmed(session.provider),
                                    signOutTrimmed(session.providerToken)};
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
      userId = signOutTrimmed(active);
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
    const bool removed = co_await AccountStore::removeAccount(userId);
    if (!removed) result.secureStoreResidue = true;
  }
  co_return result;
}
