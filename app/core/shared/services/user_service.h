#pragma once

// The user's profile, with the last one kept in memory (one entry) until the
// signed-in account changes.

#include "core/app_root/account_session.h"
#include "core/shared/models/user_profile.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class UserService {
public:
  // The cached profile when it is this user's, else GET "/User/get".
  // Failures reach the caller; nothing is cached then.
  static QCoro::Task<UserProfile> getById(QString userId);
  // Forgets the cached profile and its user id.
  static void forgetCachedProfile();
  static std::optional<QString> cachedUserId();
};

// The last profile UserService fetched for the signed-in account.
class UserServiceCache {
public:
  explicit UserServiceCache(AccountSession::Key) {}
  std::optional<UserProfile> profile;
  std::optional<QString> userId;
};
