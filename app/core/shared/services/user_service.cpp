/*
 * Serves profile lookups from a one-entry cache that belongs to the current account's session, and
 * asks the backend on a miss.
 */
#include "core/shared/services/user_service.h"

#include "core/app_root/account_session.h"
#include "core/shared/services/api/api_client.h"

namespace {
UserServiceCache& userCache() { return AccountSession::current().get<UserServiceCache>(); }
}  // namespace

QCoro::Task<UserProfile> UserService::getById(QString userId) {
  auto& cache = userCache();
  if (cache.profile && cache.userId == userId) co_return UserProfile(*cache.profile);
  // Created before the request and tested after it, so an account switch during the wait is
  // noticed.
  const SessionGuard account;
  ApiRequestOptions options;
  options.query = {{QStringLiteral("userId"), userId}};
  const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/User/get"), std::move(options));
  UserProfile profile = UserProfile::fromJson(answer.data.value_or(QJsonObject()));
  // A profile fetched for an account that is no longer active is not kept.
  if (account) {
    // Looked up again, since the session behind the earlier reference may have changed while the
    // coroutine was suspended.
    auto& after = userCache();
    after.profile = profile;
    after.userId = userId;
  }
  co_return profile;
}

void UserService::forgetCachedProfile() {
  auto& cache = userCache();
  cache.profile.reset();
  cache.userId.reset();
}

std::optional<QString> UserService::cachedUserId() { return userCache().userId; }
