// The walk over every route the features' modules registered: each is
// reached from a control of the app's own, or answers a request from
// outside, and the entrances the modules name are really there: in the
// drawer or the bottom bar, among the settings page's rows and the app
// bar's actions of the running app, each screen built by the window.

#include "settings/settings_world.h"
#include "support/route_walk.h"

#include "core/design_system/widgets/halvix_overlays.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/dashboard/dashboard_shell.h"
#include "features/settings/presentation/screens/settings_screen.h"
#include "features/settings/presentation/screens/settings_screen_state.h"
#include "features/support_console/presentation/controller/support_console_session.h"
#include "shell/dashboard/dashboard_drawer.h"
#include "shell/dashboard/main_bottom_nav.h"
#include "shell/links/app_link_service.h"
#include "shell/navigation/my_app.h"
#include "shell/navigation/shell_design_ports.h"

#include <QSet>
#include <QTest>

#include <algorithm>

namespace {

// Pages that only a link opens: nothing of the app's own leads to them.
const QStringList openedByLinks = {
    "/dashboard/billing",      "/dashboard/ir",     "/dashboard/products/buy", "/dashboard/support-call",
    "/dashboard/support-code", "/dashboard/upload", "/my-product",
};

// Takes its own copy of the list, drops repeats and then sorts, so two lists compare by content
// alone: {"b", "a", "b"} becomes {"a", "b"}.
QStringList sorted(QStringList list) {
  list.removeDuplicates();
  std::sort(list.begin(), list.end());
  return list;
}

// Collects what the modules declare for one kind of entrance. A settings row is known by its row
// key, which is the entrance's from; for the other kinds the route's own name is taken. A route
// that declares the same kind twice counts once, because sorted() drops repeats.
QStringList entrancesOf(RouteEntrance::Kind kind) {
  QStringList out;
  for (const ModuleRoute& r : AppModules::routes())
    for (const RouteEntrance& e : r.entrances)
      if (e.kind == kind) out << (kind == RouteEntrance::Kind::settingsRow ? e.from : r.name);
  return sorted(out);
}

TEST(RouteWalk, EveryRouteIsReachedFromTheAppOrAnswersARequestFromOutside) {
  // An empty table would let the loop below pass with nothing checked.
  ASSERT_FALSE(AppModules::routes().isEmpty());
  QStringList unreached;
  for (const WalkedRoute& w : RouteWalk::routes())
    if (!w.reached) unreached << RouteWalk::label(w.route);
  // The names are gathered first and judged once, so a failure lists all the unreached routes
  // together.
  EXPECT_TRUE(unreached.isEmpty()) << "reached by nothing: " << unreached.join(", ").toStdString();
}

TEST(RouteWalk, PagesOnlyALinkOpensAreOnesTheLinksOpen) {
  for (const QString& name : openedByLinks) {
    SCOPED_TRACE(name.toStdString());
    const auto route = std::find_if(AppModules::routes().cbegin(), AppModules::routes().cend(),
                                    [&](const ModuleRoute& r) { return r.name == name; });
    // Fatal, because the next lines read through the iterator.
    ASSERT_NE(route, AppModules::routes().cend());
    // The outside entrance must be the only one. A page that also gains a menu entry fails here
    // and has to leave openedByLinks.
    EXPECT_EQ(route->entrances, QList<RouteEntrance>{RouteEntrance::outside()});
    // The link must resolve to the very same path, not to another page that stands in for it.
    EXPECT_EQ(AppLinkService::resolveDeepLinkPath(name), std::optional<QString>(name));
  }
}

TEST(RouteWalk, EveryPageAnEntranceNamesIsRegistered) {
  for (const ModuleRoute& r : AppModules::routes())
    for (const RouteEntrance& e : r.entrances)
      if (e.kind == RouteEntrance::Kind::screen) {
        EXPECT_FALSE(RouteWalk::pageOf(e.from).isEmpty()) << RouteWalk::label(r).toStdString() << " from " << e.from.toStdString();
      }
}

TEST(RouteWalk, NoNameIsRegisteredTwiceNorAsATab) {
  // One set holds named routes and tabs together, so a name used once as each is found as well as
  // a plain repeat.
  QSet<QString> names;
  for (const ModuleRoute& r : AppModules::routes()) {
    if (r.kind != ModuleRoute::Kind::named && r.kind != ModuleRoute::Kind::tab) continue;
    EXPECT_FALSE(names.contains(r.name)) << r.name.toStdString();
    names.insert(r.name);
    // Comparing two truths checks both ways at once: a route of kind tab must be one of the
    // shell's tabs, and a named route must not be.
    EXPECT_EQ(r.kind == ModuleRoute::Kind::tab, DashboardShell::tabRoutes().contains(r.name)) << r.name.toStdString();
  }
  // The other direction: each tab of the shell has to come from some module.
  for (const QString& tab : DashboardShell::tabRoutes()) EXPECT_TRUE(names.contains(tab)) << "a module has the tab " << tab.toStdString();
}

// The running app, signed in as an administrator whom support confirms as staff.
class RouteWalkApp : public SettingsWorld {
protected:
  void SetUp() override {
    SettingsWorld::SetUp();
    HalvixOverlayPresenter::setInstance(nullptr);
    ShellDesignPorts::install();
    backend.on("GET", "/UserLocation/share", FakeReply::json(QJsonObject{{"success", false}}, 500));
    // The check answers true at once, so the staff entries need no reply from the backend.
    SupportConsoleSession::setCheck([]() -> QCoro::Task<bool> { co_return true; });
    AuthSessionSave admin;
    admin.token = "access-u1";
    admin.refreshToken = "refresh-u1";
    admin.userId = "u1";
    admin.role = "Basic-Administrator";
    admin.expireDateUtc = inOneHour();
    // The administrator's session is saved after this call, so nothing later in the setup writes
    // over its role.
    signIn("u1");
    ASSERT_TRUE(runTask(AuthStorage::save(admin)).value_or(false));
  }
  // The app goes first, while the world its widgets use still stands. The check is held outside
  // the fixture, so it is emptied before the next test.
  void TearDown() override {
    app.reset();
    SupportConsoleSession::setCheck({});
    SettingsWorld::TearDown();
  }

  // Builds the window and waits until the dashboard is the current route and has a frame. A failed
  // ASSERT leaves only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
  void start() {
    app = std::make_unique<MyApp>();
    app->resize(900, 1000);
    app->show();
    ASSERT_TRUE(waitFor([&] { return nav()->currentName() == "/dashboard" && frame(); }));
    settle();
  }
  Navigator* nav() const { return app->navigator(); }
  QWidget* top() const { return nav()->currentRoute() ? nav()->currentRoute()->page() : nullptr; }
  // Finds the frame in three steps: the page itself, the shell's visible tab, or a child of some
  // other page. The shell is asked before any search of the page, since tabs kept alive may hold
  // frames that are hidden. Null until there is a page with a frame.
  DashboardScaffold* frame() const {
    QWidget* page = top();
    if (!page) return nullptr;
    if (auto* own = qobject_cast<DashboardScaffold*>(page)) return own;
    if (auto* shell = qobject_cast<DashboardShell*>(page)) {
      QWidget* tab = shell->tabScreen(shell->index());
      if (auto* own = qobject_cast<DashboardScaffold*>(tab)) return own;
      return tab ? tab->findChild<DashboardScaffold*>() : nullptr;
    }
    return page->findChild<DashboardScaffold*>();
  }
  // Moves the test clock 10 times by 40 ms, 400 ms in all, and handles events after each step, so
  // that work started by one step can go on in the next.
  void settle() {
    for (int i = 0; i < 10; ++i) {
      clock.advance(Millis(40));
      QCoreApplication::processEvents();
    }
  }
  bool waitFor(const std::function<bool()>& done) { return driveUntil(clock, done, 8000, Millis(20)); }
  void click(QWidget* w) {
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    settle();
  }

  std::unique_ptr<MyApp> app;
};

TEST_F(RouteWalkApp, EveryRouteOpensAScreenTheWindowBuilds) {
  ASSERT_NO_FATAL_FAILURE(start());
  QStringList unbuilt;
  for (const ModuleRoute& r : AppModules::routes()) {
    // Tabs and other routes have separate registries: a tab is looked up by its route name, any
    // other route by its screen's name.
    const bool built = r.kind == ModuleRoute::Kind::tab ? DashboardShell::hasTabBuilder(r.name) : AppRoutes::isRegistered(r.screen);
    if (!built) unbuilt << (r.kind == ModuleRoute::Kind::tab ? r.name : r.screen);
  }
  EXPECT_TRUE(unbuilt.isEmpty()) << "open as a placeholder: " << unbuilt.join(", ").toStdString();
}

TEST_F(RouteWalkApp, MenuEntrancesAreInTheDrawerOrTheBottomBarAndLeadToRoutes) {
  ASSERT_NO_FATAL_FAILURE(start());
  frame()->openDrawer();
  settle();
  auto* drawer = qobject_cast<DashboardDrawer*>(frame()->drawer());
  ASSERT_TRUE(drawer);
  // The staff and administrator entries come in after the drawer opens, so the list is read only
  // once both are there.
  ASSERT_TRUE(waitFor([&] {
    return drawer->shownRoutes().contains("/dashboard/support-console") && drawer->shownRoutes().contains("/dashboard/access-audit");
  }));
  QStringList offered = drawer->shownRoutes();
  // Entries that shownRoutes() may leave out are picked up by their widgets' names and route
  // property. One found both ways is dropped as a repeat by sorted().
  for (QWidget* w : drawer->findChildren<QWidget*>())
    if (w->objectName().startsWith("drawer:")) offered << w->property("route").toString();
  auto* bar = qobject_cast<MainBottomNav*>(frame()->bottomNav());
  ASSERT_TRUE(bar);
  for (const NavItem& item : bar->destinations()) offered << item.route;
  offered = sorted(offered);

  QStringList missing;
  for (const QString& route : entrancesOf(RouteEntrance::Kind::menu))
    if (!offered.contains(route)) missing << route;
  EXPECT_TRUE(missing.isEmpty()) << "named as menu entries but not offered: " << missing.join(", ").toStdString();

  QStringList registered;
  // Now the reverse: whatever the drawer or the bar offers must be a named route or a tab of some
  // module.
  for (const ModuleRoute& r : AppModules::routes())
    if (r.kind == ModuleRoute::Kind::named || r.kind == ModuleRoute::Kind::tab) registered << r.name;
  QStringList nowhere;
  for (const QString& route : offered)
    if (!registered.contains(route)) nowhere << route;
  EXPECT_TRUE(nowhere.isEmpty()) << "offered but no module has the route: " << nowhere.join(", ").toStdString();
}

// The rows the modules name, on the settings page; the phone lines row
// shows only with a company, the others with or without one.
class RouteWalkSettings : public RouteWalkApp, public ::testing::WithParamInterface<bool> {};

TEST_P(RouteWalkSettings, SettingsRowEntrancesAreRowsOfTheSettingsPage) {
  const bool company = GetParam();
  // The reply has to be in place before the app starts and asks for its companies.
  if (company) backend.on("GET", "/orgs", oneCompany("u1"));
  ASSERT_NO_FATAL_FAILURE(start());
  nav()->pushNamed("/dashboard/settings");
  // Waits for a row that tells the page is complete: the phone lines row with a company, the AI
  // provider row without. The cast gives null while another page is on top, which keeps state()
  // from being called on it.
  ASSERT_TRUE(waitFor([&] {
    auto* settings = qobject_cast<SettingsScreen*>(top());
    return settings && !settings->state()->loading() &&
           top()->findChild<QWidget*>(company ? "settings-row-phone-lines" : "settings-row-ai-provider");
  }));
  settle();
  for (const QString& key : entrancesOf(RouteEntrance::Kind::settingsRow)) {
    // Without a company this row is left unchecked, neither required nor forbidden.
    if (!company && key == "phone-lines") continue;
    EXPECT_TRUE(top()->findChild<QWidget*>("settings-row-" + key)) << key.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutACompany, RouteWalkSettings, ::testing::Bool());

TEST_F(RouteWalkApp, AppBarEntrancesAreActionsThatOpenTheirRoutes) {
  const std::map<QString, QString> actions = {{"/notification", "app-bar-notifications"}, {"/dashboard/account", "app-bar-account"}};
  QStringList named;
  for (const auto& [route, action] : actions) named << route;
  // Equality of the whole lists: an app bar entrance that a module adds without an action in this
  // map fails, and so does one that is taken away.
  EXPECT_EQ(entrancesOf(RouteEntrance::Kind::appBar), sorted(named));
  for (const auto& [route, action] : actions) {
    SCOPED_TRACE(route.toStdString());
    // Each action gets an app of its own, dropped at the end of the round, so the click starts
    // from the dashboard and not from the page opened before.
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(click(frame()->findChild<QWidget*>(action)));
    EXPECT_TRUE(waitFor([&] { return nav()->currentName() == route; })) << nav()->currentName().toStdString();
    app.reset();
  }
}

}  // namespace
