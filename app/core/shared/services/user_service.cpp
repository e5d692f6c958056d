#include "core/shared/services/user_service.h"

#include "core/services/account_scope.h"
#include "core/shared/services/api/api_client.h"

namespace {
struct UserServiceCache {
  std::optional<UserProfile> profile;
  std::optional<QString> userId;
  AccountScope::Registration scope =
      AccountScope::add(QStringLiteral("UserService"), [] { UserService::forgetCachedProfile(); });
};

UserServiceCache& userCache() {
  static UserServiceCache cache;
  return cache;
}
}  // namespace

QCoro::Task<UserProfile> UserService::getById(QString userId) {
  auto& cache = userCache();
  if (cache.profile && cache.userId == userId) co_return UserProfile(*cache.profile);
  const quint64 epoch = AccountScope::epoch();
  ApiRequestOptions options;
  options.query = {{QStringLiteral("userId"), userId}};
  const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/User/get"), std::move(options));
  UserProfile profile = UserProfile::fromJson(answer.data.value_or(QJsonObject()));
  // A profile fetched for an account that is no longer active is not kept.
  if (AccountScope::isCurrent(epoch)) {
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
