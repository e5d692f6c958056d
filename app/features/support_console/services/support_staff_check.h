#pragma once

// Whether the signed-in account is support staff, for the drawer: asked of
// "/support/me" once per account (owned by the AccountSession). A refusal
// is kept as "not staff"; a failure that reached no server (status 0 or
// none) is not kept, so the next drawer asks again.

#include "core/app_root/account_session.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class SupportStaffCheck {
public:
  explicit SupportStaffCheck(AccountSession::Key);
  static SupportStaffCheck& instance();

  // The check itself; it throws when it could not tell. Empty: the console gateway's identity call.
  using Check = std::function<QCoro::Task<bool>()>;
  static void setCheck(Check check);

  QCoro::Task<bool> isStaff();
  std::optional<bool> cached() const { return m_cached; }

private:
  std::optional<bool> m_cached;
};
HALVIX_ACCOUNT_SERVICE(SupportStaffCheck)
