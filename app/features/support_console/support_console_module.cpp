/*
 * Plugs the support console into the app: install puts a staff answer behind the SupportStaff
 * interface, adds the menu route with its screen, and registers the staff check as an account
 * service.
 */
#include "features/support_console/support_console_module.h"

#include "core/shared/services/support_staff.h"
#include "features/support_console/presentation/controller/support_console_session.h"
#include "features/support_console/presentation/screens/support_console_screen.h"
#include "features/support_console/services/support_staff_check.h"

#include <memory>

namespace {
// The drawer offers the support console to the support team's accounts.
class ConsoleSupportStaff final : public SupportStaff {
public:
  QCoro::Task<bool> isStaffAccount() override { return SupportConsoleSession::isSupportStaffAccount(); }
};
}  // namespace

void SupportConsoleModule::install(AppModules::Module& app) {
  // Code that asks through SupportStaff needs no include of this feature; the answer comes from
  // SupportConsoleSession.
  LayerPort<SupportStaff>::provide([] { return std::make_unique<ConsoleSupportStaff>(); });
  using E = RouteEntrance;
  app.route("/dashboard/support-console", "SupportConsoleScreen", {E::menu()});
  app.screens([] {
    SupportConsoleScreen::registerRoute();
  });
  app.accountService<SupportStaffCheck>();
}
