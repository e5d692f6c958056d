#pragma once

// Whether the signed-in user is support staff, asked once per account. The
// staff check comes with the support subsystem; until then the answer is
// false ("not staff"), never a guess that opens the console.

#include "core/app_root/account_session.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class SupportConsoleSession {
public:
  explicit SupportConsoleSession(AccountSession::Key);
  static SupportConsoleSession& instance();
  // False when the check fails. Cached until the account changes.
  static QCoro::Task<bool> isSupportStaffAccount();
  static std::optional<bool> cachedFlag() { return instance().m_cached; }

  // The check itself; tests install their own.
  using Check = std::function<QCoro::Task<bool>()>;
  static void setCheck(Check check);

private:
  std::optional<bool> m_cached;
};
