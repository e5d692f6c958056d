/*
 * Fills three ports with shell classes, so that code in the lower layers can ask about routes,
 * page chrome and sign-in without including the shell. Registration hands over factories, not
 * objects. The three classes keep no state of their own: each call reads the route table, the
 * module list or the pinned places afresh, so an answer holds only for the moment it was given.
 */
#include "shell/startup/feature_ports.h"

#include "core/di/app_modules.h"
#include "core/di/app_ranks.h"
#include "core/di/layer_port.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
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

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace {

class RouteTableNames final : public KnownRoutes {
public:
  bool contains(const RouteSettings& settings) const override {
    // A name found in the table settles the question; only otherwise is a route generated from the
    // settings, and just its presence counts.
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
    // The shell's own, then the modules' by rank.
    QList<std::pair<int, std::function<QWidget*(QWidget*)>>> made;
    made.append({AppRanks::bellAction, [](QWidget* p) -> QWidget* { return new NotificationBellAction(p); }});
    if (withAvatar) made.append({AppRanks::avatarAction, [](QWidget* p) -> QWidget* { return new AccountAvatarAction(p); }});
    for (const ModuleAppBarAction& action : AppModules::appBarActions()) made.append({action.rank, action.make});
    // The sort must be stable: on equal ranks the shell's actions stay ahead of the modules',
    // which were appended later. With the bell at 10, the avatar at 20 and a module's action at
    // 10, the bar shows bell, module, avatar.
    std::stable_sort(made.begin(), made.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QWidget*> actions;
    // Widgets are made only now, in sorted order, and every call makes a new set.
    for (const auto& entry : made) actions.append(entry.second(parent));
    return actions;
  }
  QStringList places() const override {
    QStringList routes;
    // Both values are read once, without subscribing: after the pins or the company access change,
    // the caller has to ask again.
    for (const NavItem& item : ProductNavLayout::bottomBar(NavPrefs::pinned().value(), CompanyAccess::hasCompany().value()))
      routes << item.route;
    return routes;
  }
  void openPlace(QWidget* context, const QString& currentRoute, const QString& route) override {
    DashboardNavigation::fromBottomBar(context, currentRoute, route);
  }
};

// After every sign-in: what the links left waiting for it, then the
// modules' steps (a sign-in on the login page never passes the splash).
class LinkServiceWaiters final : public SignInWaiters {
public:
  void recheck() override {
    AppLinkService::instance().recheckSharedContent();
    for (const ModuleStartUpStep& step : AppModules::startUpSteps(StartUpStage::signInCompleted)) {
      // The try sits inside the loop, so a step that throws is reported under its feature's name
      // and the next one still runs.
      try {
        if (step.call) step.call();
        // Not awaited: steps with tasks may overlap, and recheck() can return before they finish.
        if (step.task) fireAndForget(step.task(), QStringLiteral("sign_in.") + step.feature);
      } catch (...) {
        AppErrors::reportCaught(QStringLiteral("sign_in.") + step.feature);
      }
    }
  }
};

}  // namespace

void FeaturePorts::provide() {
  FeatureModules::install();
  LayerPort<KnownRoutes>::provide([] { return std::make_unique<RouteTableNames>(); });
  LayerPort<DashboardChrome>::provide([] { return std::make_unique<ShellDashboardChrome>(); });
  LayerPort<SignInWaiters>::provide([] { return std::make_unique<LinkServiceWaiters>(); });
}
