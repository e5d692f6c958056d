// The groups, health, discovery and hub pages reached as a user reaches them,
// through a real navigator and the app's route table: each route builds its
// own page (not a placeholder), the discovery page's health button and the
// dashboard's groups shortcut push theirs, and the hub switcher pushed as a
// page returns with its back button.

#include "device_groups/device_groups_screen_world.h"

#include "core/design_system/widgets/halvix_navigation.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_navigator.h"
#include "shell/navigation/app_route_table.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/placeholder_screen.h"
#include "core/shared/navigation/route.h"
#include "features/dashboard/data/dashboard_device_families.h"
#include "features/dashboard/presentation/screens/dashboard_screen.h"
#include "features/device_groups/presentation/screens/device_groups_screen.h"
#include "features/hubs/presentation/screens/hub_switcher_screen.h"
#include "features/provisioning/presentation/screens/device_diagnostics_screen.h"
#include "features/provisioning/presentation/screens/discover_devices_screen.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <memory>

namespace {

// Hosts a real navigator over the app's route table and checks two things after each move: the
// names on the route stack and which widgets are visible. SetUp scripts the replies and registers
// the routes before any page is pushed, then makes the navigator the current one through
// AppNavigator's key. Tests push by name, or hand over a Route from a coroutine when the page is
// not to come from the table, and wait for content that appears only with the data.
class PagesNavigationTest : public DeviceGroupsScreenWorld {
protected:
  void SetUp() override {
    DeviceGroupsScreenWorld::SetUp();
    // The id k1 ends up in the object name device-group-k1, which the tests wait for as proof that
    // the groups have loaded.
    backend.on("GET", "/DeviceGroup", envelope(QJsonArray{QJsonObject{{"Id", "k1"}, {"Name", "Kitchen"}}}));
    backend.on("GET", "/extension/getByUserId", envelope(QJsonObject{{"extensions", QJsonArray{}}}));
    backend.on("GET", "/diagnostics/all",
               envelope(QJsonObject{{"value", QJsonArray{QJsonObject{{"location", "Hall"},
                                                                     {"devices", QJsonArray{QJsonObject{{"online", true}}}}}}}}));
    backend.on("GET", "/Hub/mine",
               envelope(QJsonObject{{"hubs", QJsonArray{QJsonObject{{"id", "h1"}, {"name", "Home hub"}, {"isOwned", true}}}}}));
    // The routes as the app's window registers them.
    DeviceGroupsScreen::registerRoute();
    DeviceDiagnosticsScreen::registerRoute();
    DiscoverDevicesScreen::registerRoute();
    auto made = std::make_unique<Navigator>();
    // Fixed names are tried first, then routes generated from the settings. Null means neither has
    // the route, which is the case the unknown factory below is for.
    made->setRouteFactory([](const RouteSettings& s) -> std::unique_ptr<Route> {
      if (auto t = AppRouteTable::named(s)) return AppRoutes::build(*t);
      if (auto t = AppRouteTable::generate(s)) return AppRoutes::build(*t);
      return nullptr;
    });
    made->setUnknownRouteFactory([](const RouteSettings& s) { return AppRoutes::build(AppRouteTable::unknown(s)); });
    // The unique_ptr gives the navigator up here; nav is a plain pointer for the helpers and does
    // not own it.
    nav = host(made.release(), QSize(1000, 760));
    AppNavigator::setKey(nav);
  }
  void TearDown() override {
    // Cleared before the base class tears down, so the global key cannot be left pointing at a
    // navigator that is gone.
    AppNavigator::setKey(nullptr);
    DeviceGroupsScreenWorld::TearDown();
  }

  // Bottom page first, so a page pushed over the dashboard reads as {"/dashboard", its own name}.
  QStringList stack() const {
    QStringList names;
    for (const Route* r : nav->routes()) names << r->name();
    return names;
  }
  // Tests the type of each widget under the navigator, at any depth and hidden or not, so a
  // placeholder lying below the top page counts too.
  bool placeholderShown() const {
    const auto pages = nav->findChildren<QWidget*>();
    return std::any_of(pages.begin(), pages.end(), [](QWidget* w) { return dynamic_cast<PlaceholderScreen*>(w); });
  }
  // Missing and hidden both give null, so one wait covers a widget that is still to be built and
  // one that is built but not yet on screen.
  QWidget* shown(const char* name) const {
    auto* w = nav->findChild<QWidget*>(QString::fromLatin1(name));
    return w && w->isVisible() ? w : nullptr;
  }
  // Every family the dashboard lists answers empty.
  void serveEmptyDashboard() {
    // Paths and list keys are taken from the dashboard's own table, so a kind added to one of
    // these families is answered without a change here. The requests below are not covered by that
    // loop and are spelled out.
    for (auto family : {DashboardFamilies::Family::detectors, DashboardFamilies::Family::sensors,
                        DashboardFamilies::Family::covers})
      for (const DashboardDeviceKind& kind : DashboardFamilies::kinds(family))
        backend.on("GET", "/" + kind.resource + "/getByUserId", envelope(QJsonObject{{kind.listKey, QJsonArray{}}}));
    backend.on("GET", "/Temperature/getByUserId", envelope(QJsonObject{{"temperatures", QJsonArray{}}}));
    backend.on("GET", "/VoiceHub/getByUserId", envelope(QJsonObject{{"voiceHubs", QJsonArray{}}}));
    backend.on("GET", "/IR/devices", envelope(QJsonArray{}));
    backend.on("GET", "/cameras", envelope(QJsonObject{{"cameras", QJsonArray{}}}));
  }

  Navigator* nav = nullptr;
};

}  // namespace

TEST_F(PagesNavigationTest, EachRouteOpensItsOwnPage) {
  struct Case {
    const char* route;
    const char* page;
    const char* content;  // what the page shows once its data is in
  };
  // Waiting for the content as well as the page matters: a page whose request went wrong could
  // still be found by its own name.
  const Case cases[] = {
      {"/dashboard/device-groups", "device-groups-screen", "device-group-k1"},
      {"/dashboard/diagnostics", "device-diagnostics-screen", "device-diagnostics-list"},
      {"/dashboard/discover", "discover-devices-screen", "discover-empty"},
  };
  // A page below, so each one can be left again.
  fireAndForget(
      [](Navigator* to) -> QCoro::Task<> {
        // The navigator is passed as a parameter, not captured. A coroutine copies its parameters
        // into its frame, but captures belong to the temporary lambda, which is gone by the time a
        // suspended push resumes.
        auto route = std::make_unique<Route>(RouteSettings{QStringLiteral("/dashboard"), {}},
                                             [](Route&) -> QWidget* { return new QWidget; });
        (void)co_await to->pushRoute(std::move(route));
      }(nav),
      QStringLiteral("test.push"));
  // The push was only started above, so the stack is waited for before anything is put on top of
  // it.
  ASSERT_TRUE(waitFor([&] { return stack() == QStringList{"/dashboard"}; }));
  for (const Case& c : cases) {
    nav->pushNamed(QString::fromLatin1(c.route));
    // Not fatal, so one route that fails to open does not hide the result of the others.
    EXPECT_TRUE(waitFor([&] { return shown(c.page) && shown(c.content); })) << c.route;
    EXPECT_EQ(stack(), (QStringList{"/dashboard", c.route}));
    EXPECT_FALSE(placeholderShown()) << c.route;
    nav->pop();
    // Waits until the page is out of the widget tree, not merely hidden, so the next case starts
    // with the dashboard alone.
    EXPECT_TRUE(waitFor([&] { return nav->findChild<QWidget*>(QString::fromLatin1(c.page)) == nullptr; })) << c.route;
  }
}

TEST_F(PagesNavigationTest, TheDiscoveryPagesHealthButtonOpensDeviceHealthAboveIt) {
  nav->pushNamed(QStringLiteral("/dashboard/discover"));
  ASSERT_TRUE(waitFor([&] { return shown("discover-health") != nullptr; }));
  // The cast is unchecked: it relies on discover-health naming a HalvixIconButton, and on the wait
  // above for the widget being there at all.
  static_cast<HalvixIconButton*>(shown("discover-health"))->accessibleActivate();
  ASSERT_TRUE(waitFor([&] { return shown("device-diagnostics-list") != nullptr; }));
  // Discovery is the bottom page here, as nothing was pushed before it, and it stays on the stack
  // under device health.
  EXPECT_EQ(stack(), (QStringList{"/dashboard/discover", "/dashboard/diagnostics"}));
  EXPECT_FALSE(placeholderShown());
}

TEST_F(PagesNavigationTest, TheDashboardsGroupsShortcutOpensTheGroupsPage) {
  // Has to come before the dashboard is built, so its requests already find their answers.
  serveEmptyDashboard();
  fireAndForget(
      [](Navigator* to) -> QCoro::Task<> {
        // The real dashboard this time, since its shortcut is what gets clicked; the route test
        // above makes do with an empty widget.
        auto route = std::make_unique<Route>(RouteSettings{QStringLiteral("/dashboard"), {}},
                                             [](Route&) -> QWidget* { return new DashboardScreen(); });
        (void)co_await to->pushRoute(std::move(route));
      }(nav),
      QStringLiteral("test.push"));
  ASSERT_TRUE(waitFor([&] { return shown("dashboard-groups") != nullptr; }));
  // The shortcut can be visible while the page is still being laid out, and a click aimed at its
  // position then could miss.
  settle(100);
  QWidget* shortcut = shown("dashboard-groups");
  QTest::mouseClick(shortcut, Qt::LeftButton, {}, shortcut->rect().center());
  ASSERT_TRUE(waitFor([&] { return shown("device-group-k1") != nullptr; }));
  EXPECT_EQ(stack(), (QStringList{"/dashboard", "/dashboard/device-groups"}));
  EXPECT_FALSE(placeholderShown());
}

TEST_F(PagesNavigationTest, TheHubSwitcherPushedAsAPageGoesBackWithItsBackButton) {
  // Not in the route table: whoever offers it pushes the page itself.
  EXPECT_FALSE(AppRouteTable::named(RouteSettings{QString::fromLatin1(HubSwitcherScreen::routeName), {}}));
  // The groups page goes below, so going back has a page to return to.
  nav->pushNamed(QStringLiteral("/dashboard/device-groups"));
  ASSERT_TRUE(waitFor([&] { return shown("device-group-k1") != nullptr; }));
  fireAndForget(
      [](Navigator* to) -> QCoro::Task<> {
        // The page is built right here under its own route name, so the table is not asked for it.
        // The stack check below pins that name as "/dashboard/hub-switcher".
        auto route = std::make_unique<Route>(RouteSettings{QString::fromLatin1(HubSwitcherScreen::routeName), {}},
                                             [](Route&) -> QWidget* { return new HubSwitcherScreen(); });
        (void)co_await to->pushRoute(std::move(route));
      }(nav),
      QStringLiteral("test.push"));
  ASSERT_TRUE(waitFor([&] { return shown("hub-card-h1") != nullptr; }));
  EXPECT_EQ(stack(), (QStringList{"/dashboard/device-groups", "/dashboard/hub-switcher"}));

  auto* switcher = nav->findChild<HubSwitcherScreen*>();
  ASSERT_TRUE(switcher);
  // Searched inside the switcher only, because the page below stays in the tree and a search from
  // the navigator could find a back button of that one.
  auto* back = switcher->findChild<QToolButton*>(QStringLiteral("app-bar-back"));
  ASSERT_TRUE(back);
  ASSERT_TRUE(waitFor([&] { return back->isVisible(); }));
  QTest::mouseClick(back, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return nav->findChild<HubSwitcherScreen*>() == nullptr; }));
  EXPECT_EQ(stack(), QStringList{"/dashboard/device-groups"});
  // The groups page must be on screen again, not just on the stack: shown gives null for a hidden
  // widget.
  EXPECT_TRUE(waitFor([&] { return shown("device-group-k1") != nullptr; }));
}
