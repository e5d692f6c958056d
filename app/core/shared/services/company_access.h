#pragma once

// The companies the signed-in user belongs to, loaded once per user and
// forgotten when the account changes.

#include "core/app_root/account_session.h"
#include "core/runtime/value_notifier.h"
#include "core/shared/models/user_org.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class CompanyAccess {
public:
  static const QList<UserOrg>& companies();
  // Whether any company is loaded; the navigation and dashboards listen.
  static ValueNotifier<bool>& hasCompany();
  static std::optional<QString> loadedUser();
  // A read of the list answered for this account and named no company;
  // false while none has answered yet.
  static bool knownToHaveNone();

  // Loads for the session's user unless already loaded for that user.
  static QCoro::Task<> ensureLoaded();
  // GET "/orgs"; never raises. On failure the list stays and the answer is
  // the current hasCompany.
  static QCoro::Task<bool> refresh();
  // The first company the user owns, else the first; none when none loaded.
  static std::optional<UserOrg> primary(const std::optional<QString>& userId);
  static void reset();
};

// What CompanyAccess keeps of the signed-in account.
class CompanyAccessState {
public:
  explicit CompanyAccessState(AccountSession::Key) {}
  QList<UserOrg> companies;
  ValueNotifier<bool> hasCompany{false};
  std::optional<QString> loadedUser;
  bool answered = false;
};
