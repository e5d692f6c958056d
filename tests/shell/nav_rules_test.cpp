// The navigation rules: the registry and the edition's layout as tables,
// and the pinned list through load, pin, unpin, reorder and a restart.

#include "shell_test_support.h"

#include "core/shared/navigation/nav_prefs.h"
#include "core/shared/navigation/nav_registry.h"
#include "core/shared/navigation/product_nav_layout.h"
#include "core/shared/services/storage/preferences.h"
#include "shell/dashboard/count_badge.h"
#include "shell/dashboard/dashboard_drawer.h"
#include "shell/dashboard/main_bottom_nav.h"

namespace {

// Checks the pinned list, the registry, the layout and some small display functions against fixed
// expectations. NavPrefs holds the pinned list for the whole process: load() takes it from the
// preferences, setPinned() and reorder() change it, and a restart shows what was really written.
// Since load() reads the store once per run, a test that stores a list itself must call
// restartApp() before loading. The layout, badge and version tests pass their input in directly
// and need no load. Items are compared by their routes, in order.
QStringList routesOf(const QList<NavItem>& items) {
  QStringList out;
  for (const auto& i : items) out.append(i.route);
  return out;
}

class NavRulesTest : public TestWorld {
protected:
  // setPinned() gives no text when it accepts and the refusal's text when it does not. A task that
  // never finishes gets a text of its own here, so it cannot pass for an accepted change.
  std::optional<QString> pin(const QString& route, bool on) {
    return runTask(NavPrefs::setPinned(route, on)).value_or(QStringLiteral("did not finish"));
  }
  // A new run: the preference store read again, the list not loaded yet.
  void restart() {
    restartApp();
    // A fatal failure in here only leaves this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(runTask(NavPrefs::load()));
  }
  // Three pins, one below the limit of four, so a test can add one more before the bar is full.
  const QStringList defaults{"/dashboard/devices", "/dashboard/messages", "/dashboard/configuration"};
};

TEST_F(NavRulesTest, StoredListsLoadAsTheirPinnableRoutes) {
  struct Case {
    const char* name;
    // No value means that the key is not stored at all, which is a different case from a stored
    // empty list, though both end in the defaults.
    std::optional<QStringList> stored;
    QStringList expected;
  };
  const std::vector<Case> cases = {
      {"absent keeps the defaults", std::nullopt, defaults},
      {"only pinnable routes are kept",
       QStringList{"/dashboard/company", "/dashboard/reports", "/dashboard"},
       {"/dashboard/reports"}},
      {"six become the first four",
       QStringList{"/dashboard/reports", "/dashboard/reminders", "/dashboard/ai-room", "/dashboard/devices",
                   "/dashboard/messages", "/dashboard/configuration"},
       {"/dashboard/reports", "/dashboard/reminders", "/dashboard/ai-room", "/dashboard/devices"}},
      {"empty gives the defaults", QStringList{}, defaults},
      {"nothing pinnable gives the defaults", QStringList{"/dashboard", "/nowhere"}, defaults},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the list stored by the case before would still be there for a case that stores
    // none.
    Preferences::instance().remove(NavPrefs::prefKey);
    if (c.stored) Preferences::instance().setStringList(NavPrefs::prefKey, *c.stored);
    // Drops the list already loaded; otherwise load() would keep the previous case's result.
    restartApp();
    ASSERT_TRUE(runTask(NavPrefs::load()));
    EXPECT_EQ(NavPrefs::pinned().value(), c.expected);
    if (!c.stored) {
      EXPECT_FALSE(Preferences::instance().contains(NavPrefs::prefKey)) << "defaults are not written";
    }
  }
  // Loaded once per run: a later change of the store is not read again.
  Preferences::instance().setStringList(NavPrefs::prefKey, {"/dashboard/reports"});
  ASSERT_TRUE(runTask(NavPrefs::load()));
  // The last case left the defaults loaded, and they stay although the store now holds only the
  // reports route.
  EXPECT_EQ(NavPrefs::pinned().value(), defaults);
}

TEST_F(NavRulesTest, PinningUnpinningAndReorderingLastAcrossARestart) {
  ASSERT_TRUE(runTask(NavPrefs::load()));
  int told = 0;
  QObject listener;
  // The pinned list outlives this test. The listener is declared after the counter and so
  // destroyed first, which ends the connection before the counter it writes to is gone.
  QObject::connect(&NavPrefs::pinned(), &ChangeNotifier::changed, &listener, [&] { ++told; });

  EXPECT_EQ(pin("/dashboard/devices", true), std::nullopt) << "already pinned: nothing to do";
  EXPECT_EQ(told, 0);
  EXPECT_EQ(pin("/dashboard/company", true), QString("That item can't go on the bottom bar."));
  EXPECT_EQ(pin("/dashboard/reports", true), std::nullopt);
  // The three defaults and the reports route make four, so the fifth is refused.
  EXPECT_EQ(pin("/dashboard/reminders", true), QString("The bottom bar is full (4 max). Remove one first."));
  EXPECT_EQ(NavPrefs::pinned().value().size(), 4);
  // Only the reports pin counted: neither the repeated pin nor the two refusals told the
  // listeners.
  EXPECT_EQ(told, 1);

  // Takes the item at 3 and puts it at 0: reports moves to the front and the other three shift
  // back by one, keeping their order.
  ASSERT_TRUE(runTask(NavPrefs::reorder(3, 0)));
  EXPECT_EQ(NavPrefs::pinned().value(),
            (QStringList{"/dashboard/reports", "/dashboard/devices", "/dashboard/messages", "/dashboard/configuration"}));
  // There are four items, so position 7 holds nothing to move. The count of 2 is the one pin and
  // the one reorder.
  ASSERT_TRUE(runTask(NavPrefs::reorder(7, 0)));
  EXPECT_EQ(told, 2) << "an invalid position changes nothing";

  ASSERT_NO_FATAL_FAILURE(restart());
  EXPECT_EQ(NavPrefs::pinned().value(),
            (QStringList{"/dashboard/reports", "/dashboard/devices", "/dashboard/messages", "/dashboard/configuration"}));

  for (const char* route : {"/dashboard/reports", "/dashboard/devices", "/dashboard/messages"})
    EXPECT_EQ(pin(route, false), std::nullopt) << route;
  EXPECT_EQ(pin("/dashboard/configuration", false), QString("Keep at least one shortcut on the bottom bar."));
  // One shortcut is left here, yet this is no refusal: the minimum matters only for a route that
  // is pinned.
  EXPECT_EQ(pin("/dashboard/reports", false), std::nullopt) << "not pinned: nothing to do";
  EXPECT_EQ(NavPrefs::pinned().value(), QStringList{"/dashboard/configuration"});
  ASSERT_NO_FATAL_FAILURE(restart());
  EXPECT_EQ(NavPrefs::pinned().value(), QStringList{"/dashboard/configuration"});
}

TEST_F(NavRulesTest, ReorderingPastTheEndAppends) {
  ASSERT_TRUE(runTask(NavPrefs::load()));
  // Only the position moved from has to exist. A target beyond the end, here 9 in a list of three,
  // means the last place, so devices goes behind configuration.
  ASSERT_TRUE(runTask(NavPrefs::reorder(0, 9)));
  EXPECT_EQ(NavPrefs::pinned().value(),
            (QStringList{"/dashboard/messages", "/dashboard/configuration", "/dashboard/devices"}));
}

TEST_F(NavRulesTest, TheRegistryAnswersByRoute) {
  struct Case {
    const char* route;
    std::optional<QString> label;
  };
  for (const Case& c : std::vector<Case>{{"/dashboard/devices", "Devices"},
                                         {"/dashboard/ai-room", "AI Chat"},
                                         {"/dashboard/reports", "Reports"},
                                         {"/dashboard/company", "Company"},
                                         {"/dashboard", "Home"},
                                         {"/dashboard/settings", std::nullopt}}) {
    // A route the registry does not know gives no item, which the next line turns into an empty
    // optional to compare with the table. Home and Company are known here although neither can be
    // pinned.
    const auto item = NavRegistry::byRoute(c.route);
    EXPECT_EQ(item ? std::optional<QString>(item->label) : std::nullopt, c.label) << c.route;
  }
  // The order is part of the expectation, not just the set of routes.
  EXPECT_EQ(routesOf(ProductNavLayout::pinnableFor()),
            (QStringList{"/dashboard/devices", "/dashboard/messages", "/dashboard/ai-room", "/dashboard/configuration",
                         "/dashboard/reminders", "/dashboard/reports"}));
  EXPECT_TRUE(ProductNavLayout::sectionsFor().isEmpty()) << "the app edition has no product sections";
}

TEST_F(NavRulesTest, TheDrawerLeavesOutWhatTheBarOffersAndHiddenRoutes) {
  struct Case {
    const char* route;
    bool hasCompany;
    bool hidden;
  };
  // Devices, messages and configuration are hidden because they are among the pins passed in;
  // Home, company, cameras and location tracking are hidden without being pinned. Reminders and
  // reports can be pinned but are not, so the drawer has to show them.
  for (const Case& c : std::vector<Case>{{"/dashboard/devices", false, true},
                                         {"/dashboard/messages", false, true},
                                         {"/dashboard/configuration", false, true},
                                         {"/dashboard/configuration", true, true},
                                         {"/dashboard/reminders", false, false},
                                         {"/dashboard/reports", false, false},
                                         {"/dashboard", false, true},
                                         {"/dashboard/company", true, true},
                                         {"/dashboard/cameras", false, true},
                                         {"/dashboard/location-tracking", false, true},
                                         {"/dashboard/settings", false, false}}) {
    EXPECT_EQ(ProductNavLayout::hiddenFromDrawer(c.route, defaults, c.hasCompany), c.hidden)
        << c.route << " company " << c.hasCompany;
  }
  // With another pin list the same devices route is back in the drawer, so every pinnable page
  // stays within reach.
  EXPECT_FALSE(ProductNavLayout::hiddenFromDrawer("/dashboard/devices", {"/dashboard/reports"}, false));
}

TEST_F(NavRulesTest, TheBarStartsWithHomeAndSelectsTheLongestPrefix) {
  // Home comes in front of the pins, so the pin at position i sits at i + 1 in the bar:
  // configuration, the third pin, is bar[3].
  const auto bar = ProductNavLayout::bottomBar(defaults, true);
  EXPECT_EQ(routesOf(bar),
            (QStringList{"/dashboard", "/dashboard/devices", "/dashboard/messages", "/dashboard/configuration"}));
  EXPECT_EQ(bar[3].label, "Configuration") << "the company flag does not change it";
  struct Case {
    const char* current;
    int selected;
  };
  // A prefix counts only up to a whole path segment. "/dashboard/messages/schedules" matches both
  // Home and messages, and the longer one wins, giving 2; "/dashboard/messagesx" matches Home
  // alone, giving 0.
  for (const Case& c : std::vector<Case>{{"/dashboard", 0},
                                         {"/dashboard/settings", 0},
                                         {"/dashboard/messages", 2},
                                         {"/dashboard/messages/schedules", 2},
                                         {"/dashboard/messagesx", 0},
                                         {"/dashboard/configuration", 3}}) {
    EXPECT_EQ(MainBottomNav::selectedIndexFor(bar, c.current), c.selected) << c.current;
  }
}

TEST_F(NavRulesTest, BadgesShowNothingAtZeroAndCapAt99) {
  struct Case {
    int count;
    const char* text;
  };
  // A negative count is treated like zero. 99 is the last number shown as it is, and 100 the first
  // to be capped.
  for (const Case& c : std::vector<Case>{{-3, ""}, {0, ""}, {1, "1"}, {99, "99"}, {100, "99+"}, {4321, "99+"}})
    EXPECT_EQ(CountBadge::text(c.count), c.text) << c.count;
}

TEST_F(NavRulesTest, TheVersionLineReadsVersionAndBuild) {
  // The part before the plus sign is the version and the part after it the build. A text without
  // that form gives an empty line rather than a half-filled one.
  EXPECT_EQ(DashboardDrawer::versionLineFor("1.4.2+87"), "v1.4.2 (87)");
  EXPECT_EQ(DashboardDrawer::versionLineFor("unknown"), "");
}

}  // namespace
