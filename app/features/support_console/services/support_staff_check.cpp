#include "features/support_console/services/support_staff_check.h"

#include "core/runtime/service_owner.h"
#include "features/support_console/data/support_console_gateway.h"

SupportStaffCheck& SupportStaffCheck::instance() { return AccountSession::current().get<SupportStaffCheck>(); }

SupportStaffCheck::SupportStaffCheck(AccountSession::Key) {}

// A check put in place of the identity call, for the process.
class SupportStaffCheckPort {
public:
  SupportStaffCheck::Check check;
};

void SupportStaffCheck::setCheck(Check check) {
  AppRoot::current().get<SupportStaffCheckPort>().check = std::move(check);
  instance().m_cached.reset();
}

namespace {

QCoro::Task<bool> supportStaffByIdentity() {
  (void)co_await HttpSupportConsoleGateway::shared().probeMe();
  co_return true;
}

}  // namespace

QCoro::Task<bool> SupportStaffCheck::isStaff() {
  if (m_cached) co_return bool(*m_cached);
  const SessionGuard account;
  bool staff = false;
  bool keep = true;
  try {
    Check check = AppRoot::current().get<SupportStaffCheckPort>().check;
    if (!check) check = supportStaffByIdentity;
    staff = co_await check();
  } catch (const SupportConsoleFailure& failure) {
    // The server said no: not staff. No answer at all says nothing.
    staff = false;
    keep = failure.status().value_or(0) != 0;
  } catch (...) {
    // Not known: not staff for now, and asked again next time.
    staff = false;
    keep = false;
  }
  // An answer for an account that is gone is not kept.
  if (account && keep) account.get()->get<SupportStaffCheck>().m_cached = staff;
  co_return staff;
}
