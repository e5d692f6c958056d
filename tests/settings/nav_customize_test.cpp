// The bottom bar's editor over NavPrefs: the count, pinning up to four,
// the refusals, the order list and its drops, and the company standing in
// for configuration without a stored change.

#include "settings_world.h"

#include "core/design_system/halvix_settings.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/shared/navigation/nav_prefs.h"
#include "core/shared/services/company_access.h"
#include "core/shared/services/storage/preferences.h"
#include "features/settings/presentation/screens/nav_customize_screen.h"

#include <QLabel>
#include <QTest>

namespace {

class NavCustomizeTest : public SettingsWorld {
protected:
  void SetUp() override {
    SettingsWorld::SetUp();
    signIn("u1");
    // Made after the sign-in, so the screen is built with u1 as its user.
    screen = std::make_unique<NavCustomizeScreen>();
    screen->resize(480, 1100);
    screen->show();
    settle();
  }
  void TearDown() override {
    // Members are destroyed only after TearDown, so without this reset the screen would outlive
    // the world it was built in.
    screen.reset();
    SettingsWorld::TearDown();
  }
  // The condition is never true, so this runs the event loop for the full 60 ms.
  void settle() {
    (void)QTest::qWaitFor([] { return false; }, 60);
  }
  // Returns the first match not hidden within the screen, or null. More than one widget can carry
  // a name while the page is being rebuilt.
  template <typename T = QWidget>
  T* find(const QString& name) const {
    for (T* w : screen->findChildren<T*>(name))
      if (w->isVisibleTo(screen.get())) return w;
    return nullptr;
  }
  void flip(const char* key) {
    auto* sw = find<HalvixSwitch>(QStringLiteral("nav-switch-") + key);
    ASSERT_TRUE(sw) << key;
    sw->tap();
    settle();
  }
  // Needs the switch to be on the page, since the result of `find` is used unchecked.
  bool pinnedSwitch(const char* key) { return find<HalvixSwitch>(QStringLiteral("nav-switch-") + key)->value(); }
  QString barTitle() { return find<HalvixSettingsSection>("nav-customize-bar")->title(); }
  QStringList orderTitles() {
    QStringList out;
    for (QWidget* e : screen->orderEntries()) out.append(e->property("title").toString());
    return out;
  }
  // The object name holds the route, so it identifies an entry even where its title changes, as
  // from Configuration to Company.
  QStringList orderKeys() {
    QStringList out;
    for (QWidget* e : screen->orderEntries()) out.append(e->objectName());
    return out;
  }

  std::unique_ptr<NavCustomizeScreen> screen;
};

TEST_F(NavCustomizeTest, TheDefaultsCountThreeAndNumberTheOrder) {
  EXPECT_EQ(barTitle(), "Bottom bar (3/4)");
  EXPECT_EQ(orderKeys(), (QStringList{"navorder_/dashboard/devices", "navorder_/dashboard/messages",
                                      "navorder_/dashboard/configuration"}));
  EXPECT_EQ(orderTitles(), (QStringList{"Devices", "Messages", "Configuration"}));
  // Home's switch is on, yet Home is neither in the count of three nor in the order list.
  auto* home = find<HalvixSwitch>("nav-switch-home");
  ASSERT_TRUE(home);
  EXPECT_TRUE(home->value());
  home->tap();
  EXPECT_TRUE(home->value()) << "Home cannot be taken off";
}

TEST_F(NavCustomizeTest, PinsUpToFourAndKeepsAtLeastOne) {
  struct Step {
    const char* key;
    bool wanted;
    QString refusal;  // empty: taken
    int count;
  };
  // Each step starts from what the last one left: three pinned at first, four after ai-room,
  // reminders refused at four, then three removals down to one, where the last is refused.
  const std::vector<Step> steps{
      {"ai-room", true, "", 4},
      {"reminders", true, "The bottom bar is full (4 max). Remove one first.", 4},
      {"ai-room", false, "", 3},
      {"devices", false, "", 2},
      {"messages", false, "", 1},
      {"configuration", false, "Keep at least one shortcut on the bottom bar.", 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.key);
    snacks.shown.clear();
    flip(s.key);
    // After a refusal the count is already right, so this can end at once. It also waits for the
    // bar section, which `barTitle` uses without a null check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return NavPrefs::pinned().value().size() == s.count && find("nav-customize-bar"); }, 3000));
    settle();
    EXPECT_EQ(snacks.texts(), s.refusal.isEmpty() ? QStringList() : QStringList{s.refusal});
    // Refused reminders was wanted on and must read off; refused configuration was wanted off and
    // must read on.
    EXPECT_EQ(pinnedSwitch(s.key), s.refusal.isEmpty() ? s.wanted : !s.wanted) << "a refused switch goes back";
    EXPECT_EQ(barTitle(), QStringLiteral("Bottom bar (%1/4)").arg(s.count));
    EXPECT_EQ(find("nav-customize-order") != nullptr, s.count >= 2) << "the order needs two";
  }
}

TEST_F(NavCustomizeTest, ADropReportsTheIndexWithoutTheMovedEntry) {
  // `slot` is a gap in the list as it stands, while `to` is the index once the dragged entry is
  // taken out. Moving 0 to slot 3 of three entries gives 2, because the others shift up by one;
  // moving 2 to slot 1 stays 1, as nothing before it shifts. Slots 0 and 1 are the gaps on either
  // side of entry 0, so dropping there is no move.
  struct Case {
    int from, slot;
    std::optional<int> to;
  };
  for (const Case& c : std::vector<Case>{{0, 3, 2}, {2, 0, 0}, {0, 0, std::nullopt}, {0, 1, std::nullopt}, {1, 3, 2},
                                         {2, 1, 1}})
    EXPECT_EQ(NavCustomizeScreen::dropIndex(c.from, c.slot), c.to) << c.from << "->" << c.slot;

  // The first of three dragged by its handle below the third.
  ASSERT_EQ(screen->orderEntries().size(), 3);
  QWidget* first = screen->orderEntries().front();
  QWidget* third = screen->orderEntries().back();
  auto* handle = first->findChild<QLabel*>("navorder-handle");
  ASSERT_TRUE(handle);
  // The release goes to the handle that took the press, so its position is given in the handle's
  // coordinates. Four pixels under the third entry means slot 3, which puts Devices at index 2.
  const QPoint below = handle->mapFromGlobal(third->mapToGlobal(QPoint(third->width() / 2, third->height() + 4)));
  QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
  QTest::mouseRelease(handle, Qt::LeftButton, {}, below);
  ASSERT_TRUE(QTest::qWaitFor([&] { return NavPrefs::pinned().value().front() == "/dashboard/messages"; }, 3000));
  EXPECT_EQ(NavPrefs::pinned().value(), (QStringList{"/dashboard/messages", "/dashboard/configuration", "/dashboard/devices"}));
  settle();
  EXPECT_EQ(orderTitles(), (QStringList{"Messages", "Configuration", "Devices"}));
}

TEST_F(NavCustomizeTest, TheCompanyStandsInForConfigurationWithoutAStoredChange) {
  // Read before the company appears, to compare with what is stored afterwards.
  const auto stored = Preferences::instance().getStringList(NavPrefs::prefKey);
  backend.on("GET", "/orgs", oneCompany("u1"));
  runTask(CompanyAccess::refresh());
  ASSERT_TRUE(CompanyAccess::hasCompany().value());
  // The page is built again for the company; wait for the new row to show.
  QStringList shown;
  // The list is filled afresh on every poll, so a timeout prints the labels seen last.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    shown.clear();
    if (auto* row = find<HalvixSettingsRow>("nav-item-configuration"))
      for (QLabel* label : row->findChildren<QLabel*>()) shown.append(label->text());
    return shown.contains("Configuration / Company");
  }, 5000)) << shown.join("|").toStdString();
  EXPECT_TRUE(shown.contains("Shows as Company on the bottom bar; Configuration stays in the menu"));
  EXPECT_EQ(orderTitles(), (QStringList{"Devices", "Messages", "Company"}));
  EXPECT_EQ(NavPrefs::pinned().value().back(), "/dashboard/configuration") << "only its face changes";
  EXPECT_EQ(Preferences::instance().getStringList(NavPrefs::prefKey), stored);
  // The swap is made when an item is resolved: the same stored route leads to the company page
  // with a company and to itself without one. An unknown route falls back to `/dashboard`.
  EXPECT_EQ(NavCustomizeScreen::resolveItem("/dashboard/configuration", true).route, "/dashboard/company");
  EXPECT_EQ(NavCustomizeScreen::resolveItem("/dashboard/configuration", false).route, "/dashboard/configuration");
  EXPECT_EQ(NavCustomizeScreen::resolveItem("/dashboard/nowhere", false).route, "/dashboard");
}

}  // namespace
