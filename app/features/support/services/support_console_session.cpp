#include "features/support/services/support_console_session.h"

SupportConsoleSession& SupportConsoleSession::instance() {
  static SupportConsoleSession session;
  return session;
}

SupportConsoleSession::SupportConsoleSession()
    : m_scope(AccountScope::add(QStringLiteral("SupportConsoleSession"), [this] { m_cached.reset(); })) {}

void SupportConsoleSession::setCheck(Check check) {
  instance().m_check = std::move(check);
  instance().m_cached.reset();
}

QCoro::Task<bool> SupportConsoleSession::isSupportStaffAccount() {
  auto& self = instance();
  if (self.m_cached) co_return bool(*self.m_cached);
  const quint64 epoch = AccountScope::epoch();
  bool staff = false;
  try {
    if (self.m_check) {
      Check check = self.m_check;
      staff = co_await check();
    }
  } catch (...) {
    staff = false;
  }
  // An answer for an account that is gone is not kept.
  if (AccountScope::isCurrent(epoch)) self.m_cached = staff;
  co_return staff;
}
