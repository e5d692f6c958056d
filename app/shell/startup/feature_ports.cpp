#include "shell/startup/feature_ports.h"

#include "core/di/layer_port.h"
#include "core/shared/navigation/known_routes.h"
#include "core/shared/navigation/nav_item.h"
#include "core/shared/navigation/nav_prefs.h"
#include "core/shared/navigation/product_nav_layout.h"
#include "core/shared/services/auth/sign_in_waiters.h"
#include "core/shared/services/company_access.h"
#include "core/widgets/dashboard/dashboard_chrome.h"
#include "shell/dashboard/dashboard_app_bar_actions.h"
#include "shell/dashboard/dashboard_drawer.h"
#include "shell/dashboard/dashboard_navigation.h"
#include "shell/dashboard/main_bottom_nav.h"
#include "shell/links/app_link_service.h"
#include "shell/navigation/app_route_table.h"
#include "shell/startup/feature_modules.h"
#include "shell/startup/splash_controller.h"

#include <memory>

namespace {

class RouteTableNames final : public KnownRoutes {
public:
  bool contains(const RouteSettings& settings) const override {
    return AppRouteTable::named(settings).has_value() || AppRouteTable::generate(settings).has_value();
  }
};

class ShellDashboardChrome final : public DashboardChrome {
public:
  QWidget* drawer(const QString& currentRoute, DashboardScaffold* frame) override {
    return new DashboardDrawer(currentRoute, frame);
  }
  int drawerWidth() const override { return DashboardDrawer::width; }
  QWidget* bottomBar(const QString& currentRoute, QWidget* parent) override {
    return new MainBottomNav(currentRoute, parent);
  }
  QList<QWidget*> appBarActions(QWidget* parent, bool withAvatar) override {
    QList<QWidget*> actions{new NotificationBellAction(parent)};
    if (withAvatar) actions.append(new AccountAvatarAction(parent));
    actions.append(new CallStatusAction(parent));
    return actions;
  }
  QStringList places() const override {
    QStringList routes;
    for (const NavItem& item : ProductNavLayout::bottomBar(NavPrefs::pinned().value(), CompanyAccess::hasCompany().value()))
      routes << item.route;
    return routes;
  }
  void openPlace(QWidget* context, const QString& currentRoute, const QString& route) override {
    DashboardNavigation::fromBottomBar(context, currentRoute, route);
  }
};

// After every sign-in: content shared into the app meanwhile, and the
// account's relay inbox (a sign-in on the login page never passes the splash).
class LinkServiceWaiters final : public SignInWaiters {
public:
  void recheck() override {
    AppLinkService::instance().recheckSharedContent();
    SplashController::startAgentRelayInbox();
  }
};

}  // namespace

void FeaturePorts::provide() {
  FeatureModules::install();
  LayerPort<KnownRoutes>::provide([] { return std::make_unique<RouteTableNames>(); });
  LayerPort<DashboardChrome>::provide([] { return std::make_unique<ShellDashboardChrome>(); });
  LayerPort<SignInWaiters>::provide([] { return std::make_unique<LinkServiceWaiters>(); });
}
