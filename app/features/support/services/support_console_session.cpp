#include "features/support/services/support_console_session.h"

SupportConsoleSession& SupportConsoleSession::instance() { return AccountSession::current().get<SupportConsoleSession>(); }

SupportConsoleSession::SupportConsoleSession(AccountSession::Key) {}

// How staff are told apart, for the process (the support subsystem brings it).
class SupportStaffCheckPort {
public:
  SupportConsoleSession::Check check;
};

void SupportConsoleSession::setCheck(Check check) {
  AppRoot::current().get<SupportStaffCheckPort>().check = std::move(check);
  instance().m_cached.reset();
}

QCoro::Task<bool> SupportConsoleSession::isSupportStaffAccount() {
  auto& self = instance();
  if (self.m_cached) co_return bool(*self.m_cached);
  const SessionGuard account;
  bool staff = false;
  try {
    if (Check check = AppRoot::current().get<SupportStaffCheckPort>().check) staff = co_await check();
  } catch (...) {
    // A check that fails reads as no staff account.
    staff = false;
  }
  // An answer for an account that is gone is not kept.
  if (account) self.m_cached = staff;
  co_return staff;
}
