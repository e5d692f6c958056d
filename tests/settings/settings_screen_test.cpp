// The settings page in the running app, offscreen: reached from the drawer,
// every row opens its page and Escape or Alt+Left come back; the focus
// target; the error view's Retry; the company-only row; the chat box's
// changes read back; the bottom bar's pages not built yet; and pictures.

#include "settings_world.h"

#include "core/i18n/locale_controller.h"
#include "platform/biometric_authenticator.h"
#include "core/theme/app_theme.h"

#include "core/design_system/halvix_focus.h"
#include "core/design_system/halvix_settings.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/services/notifications/push_permission_outcome.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/placeholder_screen.h"
#include "core/shared/services/company_access.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/dashboard/dashboard_shell.h"
#include "l10n/keys/a11y.h"
#include "features/ai_hub/ai_hub_screen.h"
#include "features/hubs/presentation/screens/hub_switcher_screen.h"
#include "features/phone_lines/presentation/screens/phone_lines_screen.h"
#include "features/privacy/presentation/screens/blocked_users_screen.h"
#include "features/privacy/presentation/screens/what_leaves_my_home_screen.h"
#include "features/support_consent/presentation/screens/member_support_access_screen.h"
#include "features/settings/presentation/screens/connected_apps_screen.h"
#include "features/settings/presentation/screens/mcp_access_screen.h"
#include "features/settings/presentation/screens/nav_customize_screen.h"
#include "features/settings/presentation/screens/configuration_screen.h"
#include "features/settings/presentation/screens/saved_networks_screen.h"
#include "features/settings/presentation/screens/passkey_screen.h"
#include "features/settings/presentation/screens/two_factor_screen.h"
#include "features/settings/presentation/screens/settings_screen.h"
#include "features/settings/presentation/screens/call_ringtone_screen.h"
#include "features/settings/presentation/screens/chat_auto_download_screen.h"
#include "features/settings/presentation/screens/clear_cache_screen.h"
#include "features/settings/presentation/widgets/settings_ai_chat_box.h"
#include "features/settings/presentation/widgets/settings_turn_runner.h"
#include "features/shortcuts/presentation/shortcuts_screen.h"
#include "shell/dashboard/main_bottom_nav.h"
#include "shell/navigation/my_app.h"
#include "shell/navigation/shell_design_ports.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace {

// The coming-soon page inside a page (it has no meta-object of its own).
PlaceholderScreen* placeholderIn(QWidget* page) {
  // Null in gives null out, so a caller can hand over top() unchecked. The page itself is tried
  // first because findChildren returns descendants and not the object it is called on.
  if (!page) return nullptr;
  if (auto* own = dynamic_cast<PlaceholderScreen*>(page)) return own;
  // Qt's own typed lookups go by meta-object, which cannot tell this class from its base, so the
  // descendants are gathered as plain widgets and sorted out with dynamic_cast.
  for (QWidget* w : page->findChildren<QWidget*>())
    if (auto* soon = dynamic_cast<PlaceholderScreen*>(w)) return soon;
  return nullptr;
}

// Stands in for the assistant behind the chat box: it ignores the question and gives back the
// result the test prepared. It changes no setting itself, so a test that wants one changed must
// also change the backend's reply.
class FixedTurns final : public SettingsTurnRunner {
public:
  // Copied at each ask, so a test fills it before the message is sent and may alter it between two
  // messages.
  SettingsTurnResult result;
  QCoro::Task<std::optional<SettingsTurnResult>> ask(QString) override {
    co_return std::optional<SettingsTurnResult>(result);
  }
  QString takeNotice() override { return {}; }
};

// Runs the real MyApp on the fakes that SettingsWorld provides. start() builds the app and
// openFromDrawer() goes on from there. The lookup helpers ask the navigator for the current route
// on each call, so they follow page changes, and they need a live app: after app.reset() none of
// them may be called until start() has run again.
class SettingsScreenTest : public SettingsWorld {
protected:
  void SetUp() override {
    SettingsWorld::SetUp();
    // The order of these four steps matters. The presenter is cleared, the ports are installed,
    // and the instance in force is then noted in snacks.panels before snacks takes its place.
    // Noted after the swap, it would be snacks pointing at itself.
    HalvixOverlayPresenter::setInstance(nullptr);
    ShellDesignPorts::install();
    snacks.panels = &HalvixOverlayPresenter::instance();
    HalvixOverlayPresenter::setInstance(&snacks);
    // Answered with a 500 from before the sign-in, so a request for the location share meets the
    // same refusal in each test of this fixture.
    backend.on("GET", "/UserLocation/share", FakeReply::json(QJsonObject{{"success", false}}, 500));
    signIn("u1");
  }
  void TearDown() override {
    // The app goes first, while the fakes its pages use still exist. After that the static runner
    // pointer is cleared, because turns is a member of the fixture and dies with it.
    app.reset();
    SettingsTurnRunner::setInstance(nullptr);
    // This outcome outlives the app. A sign-in or a test may have set it, and a value left behind
    // would show up in the next test's settings page.
    pushPermissionOutcome().setValue(std::nullopt);
    SettingsWorld::TearDown();
  }

  // An ASSERT that fails in here leaves only this function. Callers therefore wrap the call in
  // ASSERT_NO_FATAL_FAILURE, without which they would carry on with no dashboard.
  void start() {
    app = std::make_unique<MyApp>();
    app->resize(900, 1000);
    app->show();
    ASSERT_TRUE(driveUntil(clock, [&] { return nav()->currentName() == "/dashboard"; }, 8000));
    settle();
  }
  // Signed in, then Settings from the drawer.
  void openFromDrawer() {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(waitFor([&] { return topScaffold() != nullptr; }))
        << (top() ? top()->metaObject()->className() : "no page");
    DashboardScaffold* frame = topScaffold();
    // The drawer's entries are looked up only after it has been opened and given time to settle,
    // and drawer() is checked before it is dereferenced.
    frame->openDrawer();
    settle();
    ASSERT_TRUE(frame->drawer());
    click(frame->drawer()->findChild<QWidget*>("drawer:/dashboard/settings"));
    // Waits for the end of loading, not for success. A test whose backend refuses the settings can
    // therefore use this helper too and finds the error view when it returns.
    ASSERT_TRUE(waitFor([&] { return screen() && !screen()->state()->loading(); }));
    settle();
  }
  Navigator* nav() const { return app->navigator(); }
  QWidget* top() const { return nav()->currentRoute() ? nav()->currentRoute()->page() : nullptr; }
  // A page can be a frame itself, be or contain the dashboard shell, or simply contain a frame.
  // With a shell, the frame is taken from the tab at the current index, since a plain findChild
  // over the shell could return the frame of another tab.
  DashboardScaffold* topScaffold() const {
    QWidget* page = top();
    if (!page) return nullptr;
    if (auto* own = qobject_cast<DashboardScaffold*>(page)) return own;
    auto* shell = qobject_cast<DashboardShell*>(page);
    if (!shell) shell = page->findChild<DashboardShell*>();
    if (shell) {
      QWidget* tab = shell->tabScreen(shell->index());
      if (auto* own = qobject_cast<DashboardScaffold*>(tab)) return own;
      return tab ? tab->findChild<DashboardScaffold*>() : nullptr;
    }
    return page->findChild<DashboardScaffold*>();
  }
  // Null whenever another page is on top, so comparing it with a remembered page also tells
  // whether the app has come back to the settings.
  SettingsScreen* screen() const { return qobject_cast<SettingsScreen*>(top()); }
  template <typename T = QWidget>
  T* find(const QString& name) const {
    // Looks in the top page only and skips hidden widgets. Null therefore means "not shown here",
    // which is what the tests for missing rows rely on. Sheets are looked up from the app instead.
    QWidget* page = top();
    if (!page) return nullptr;
    for (T* w : page->findChildren<T*>(name))
      if (w->isVisible()) return w;
    return nullptr;
  }
  // Moves the test clock on by 10 × 40 = 400 ms, handling events after each step so that work
  // started by one step can be picked up by the next. The last wait is in real time. Where the
  // exact moment counts, as with the lit row, those 400 ms must be reckoned with.
  void settle() {
    for (int i = 0; i < 10; ++i) {
      clock.advance(Millis(40));
      QCoreApplication::processEvents();
    }
    QTest::qWait(20);
  }
  // Gives back false on a timeout instead of failing, so the caller must check it and decides
  // whether the test can go on.
  bool waitFor(const std::function<bool()>& done) { return driveUntil(clock, done, 8000, Millis(20)); }
  void click(QWidget* w) {
    // A null widget, such as a find() that met nothing, fails the test here, but only this
    // function returns and the caller's next line still runs.
    ASSERT_TRUE(w);
    // On the settings page the widget is first scrolled into the view, as a row further down would
    // lie outside it. Other pages have no such list, and the list may be null on the settings page
    // as well; the one condition covers both.
    if (auto* scroll = screen() ? screen()->list() : nullptr) scroll->ensureWidgetVisible(w);
    QTest::qWait(10);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    settle();
  }
  void key(Qt::Key k, Qt::KeyboardModifiers mods = {}) {
    // The key goes to the focused widget only if that lies inside the top page. Otherwise the
    // page's frame gets it, so that focus left on a covered page cannot swallow an Escape meant
    // for the one on top.
    QWidget* target = QApplication::focusWidget();
    if (!target || !top()->isAncestorOf(target)) target = topScaffold();
    QTest::keyClick(target, k, mods);
    settle();
  }

  // The app as it is now, light and dark, then in Arabic (right to left).
  void shots(const QString& name, const std::function<void()>& prepare = {}) {
    // The pictures go into a "settings" folder under HALVIX_SHOT_DIR, or under the temporary
    // directory if that is not set. For the name page_top the files are page_top_light.png,
    // page_top_dark.png and page_top_rtl.png.
    const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("settings"));
    QDir().mkpath(dir.path());
    struct Look {
      const char* lang;
      HalvixThemeMode mode;
      const char* suffix;
    };
    for (const Look& look : {Look{"en", HalvixThemeMode::light, "light"}, Look{"en", HalvixThemeMode::dark, "dark"},
                             Look{"ar", HalvixThemeMode::light, "rtl"}}) {
      // Language and mode are both set for each look, so none depends on what the one before it
      // left. The second on the clock gives the page time to be made anew.
      runTask(LocaleController::instance().setLocale(AppLocale(look.lang)));
      runTask(AppTheme::setMode(look.mode));
      clock.advance(Millis(1000));
      settle();
      // Runs after the page has been rebuilt, since a scroll position or widget found earlier
      // would be lost with the old controls. The settle that follows lets its effect reach the
      // picture.
      if (prepare) prepare();
      settle();
      EXPECT_TRUE(app->grab().save(dir.filePath(name + "_" + look.suffix + ".png")));
    }
    // Both settings belong to the process and not to the app. They go back to following the
    // system, so that the next scene or test does not start in Arabic.
    runTask(LocaleController::instance().setLocale(std::nullopt));
    runTask(AppTheme::setMode(HalvixThemeMode::system));
    settle();
  }

  // Declared before app, so that even without TearDown the members' reverse destruction order
  // would end the app before the runner it may be using.
  FixedTurns turns;
  // Null until start(), which the test with two rounds in one app uses to tell whether it still
  // has to start.
  std::unique_ptr<MyApp> app;
};

TEST_F(SettingsScreenTest, EveryRowOpensItsPageWhichLeadsBackByKeyboard) {
  // Set before the app starts, because the phone lines row appears only for a user with a company.
  // The companies come in a request of their own, so that row is awaited separately from the
  // settings.
  backend.on("GET", "/orgs", oneCompany("u1"));
  ASSERT_NO_FATAL_FAILURE(openFromDrawer());
  ASSERT_TRUE(waitFor([&] { return find("settings-row-phone-lines") != nullptr; }));
  struct Row {
    const char* row;
    const char* screen;
  };
  // The first name completes the widget name "settings-row-…", the second picks the class check
  // below. A class name without a branch of its own is treated as a coming-soon page and fails
  // there if the page holds none.
  const std::vector<Row> rows{
      {"two-step", "TwoFactorScreen"},          {"passkeys", "PasskeyScreen"},
      {"ai-access", "McpAccessScreen"},         {"connected-apps", "ConnectedAppsScreen"},
      {"ai-provider", "AiHubScreen"},           {"phone-lines", "PhoneLinesScreen"},
      {"ringtone", "CallRingtoneScreen"},       {"auto-download", "ChatAutoDownloadScreen"},
      {"switch-hub", "HubSwitcherScreen"},      {"saved-wifi", "SavedNetworksScreen"},
      {"clear-cache", "ClearCacheScreen"},      {"bottom-bar", "NavCustomizeScreen"},
      {"what-leaves", "WhatLeavesMyHomeScreen"}, {"blocked-users", "BlockedUsersScreen"},
      {"support-access", "MemberSupportAccessScreen"}, {"shortcuts", "ShortcutsScreen"},
  };
  // Kept for comparing pointers: going back must uncover this very page, and a newly built
  // settings page would not pass.
  SettingsScreen* settings = screen();
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.row);
    click(find(QStringLiteral("settings-row-") + r.row));
    // Two things have to be true: another page is on top, and it has a frame. The frame is needed
    // further down for the back button and for the keys.
    ASSERT_TRUE(waitFor([&] { return top() != settings && topScaffold(); }));
    settle();
    QWidget* page = top();
    const QString screenName = r.screen;
    if (screenName == "ShortcutsScreen") {
      EXPECT_TRUE(qobject_cast<ShortcutsScreen*>(page));
    } else if (screenName == "HubSwitcherScreen") {
      EXPECT_TRUE(qobject_cast<HubSwitcherScreen*>(page));
    } else if (screenName == "NavCustomizeScreen") {
      EXPECT_TRUE(qobject_cast<NavCustomizeScreen*>(page));
    } else if (screenName == "WhatLeavesMyHomeScreen") {
      EXPECT_TRUE(qobject_cast<WhatLeavesMyHomeScreen*>(page));
    } else if (screenName == "BlockedUsersScreen") {
      EXPECT_TRUE(qobject_cast<BlockedUsersScreen*>(page));
    } else if (screenName == "MemberSupportAccessScreen") {
      EXPECT_TRUE(qobject_cast<MemberSupportAccessScreen*>(page)) << page->metaObject()->className();
    } else if (screenName == "SavedNetworksScreen") {
      EXPECT_TRUE(qobject_cast<SavedNetworksScreen*>(page)) << page->metaObject()->className();
    } else if (screenName == "McpAccessScreen") {
      EXPECT_TRUE(qobject_cast<McpAccessScreen*>(page)) << page->metaObject()->className();
    } else if (screenName == "ConnectedAppsScreen") {
      EXPECT_TRUE(qobject_cast<ConnectedAppsScreen*>(page)) << page->metaObject()->className();
    } else if (screenName == "CallRingtoneScreen") {
      EXPECT_TRUE(qobject_cast<CallRingtoneScreen*>(page)) << page->metaObject()->className();
    } else if (screenName == "ChatAutoDownloadScreen") {
      EXPECT_TRUE(qobject_cast<ChatAutoDownloadScreen*>(page)) << page->metaObject()->className();
    } else if (screenName == "ClearCacheScreen") {
      EXPECT_TRUE(qobject_cast<ClearCacheScreen*>(page)) << page->metaObject()->className();
    } else if (screenName == "PhoneLinesScreen") {
      EXPECT_TRUE(qobject_cast<PhoneLinesScreen*>(page));
    } else if (screenName == "TwoFactorScreen") {
      EXPECT_TRUE(qobject_cast<TwoFactorScreen*>(page)) << page->metaObject()->className();
    } else if (screenName == "PasskeyScreen") {
      EXPECT_TRUE(qobject_cast<PasskeyScreen*>(page)) << page->metaObject()->className();
    } else if (screenName == "AiHubScreen") {
      // The hub may be the page itself or sit inside a page that wraps it; both count.
      EXPECT_TRUE(page->findChild<AiHubScreen*>() || qobject_cast<AiHubScreen*>(page)) << page->metaObject()->className();
    } else {
      auto* soon = placeholderIn(page);
      ASSERT_TRUE(soon);
      EXPECT_EQ(soon->screenName(), screenName);
      EXPECT_NE(soon->sectionTitle(), "Settings") << "the page names itself, not the settings";
      EXPECT_FALSE(soon->findChild<QWidget*>("coming-soon-entries")) << "nothing the settings list already has";
    }
    // Asked for again rather than carried over from the wait, and checked for null before the back
    // button is read.
    DashboardScaffold* frame = topScaffold();
    ASSERT_TRUE(frame) << page->metaObject()->className();
    ASSERT_TRUE(frame->backButton());
    EXPECT_TRUE(frame->backButton()->isVisible()) << "a way back";
    if (placeholderIn(page)) {
      EXPECT_EQ(frame->currentRoute(), "/dashboard/settings") << "under the settings' entry";
    }
    // Escape and Alt+Left take turns.
    if (i % 2 == 0)
      key(Qt::Key_Escape);
    else
      key(Qt::Key_Left, Qt::AltModifier);
    // Fatal on purpose. If the page did not close, the next round would look for its settings row
    // on the wrong page.
    ASSERT_TRUE(waitFor([&] { return top() == settings; }));
  }
}

TEST_F(SettingsScreenTest, TheBottomBarsConfigurationPageHasTheDrawerAndHome) {
  ASSERT_NO_FATAL_FAILURE(start());
  DashboardScaffold* frame = topScaffold();
  ASSERT_TRUE(frame && frame->bottomNav());
  click(frame->bottomNav()->findChild<QWidget*>("bottom-nav:/dashboard/configuration"));
  // The frame is fetched anew on each try, because changing the tab changes which frame
  // topScaffold() returns. The frame held from before the click is still the dashboard's.
  ASSERT_TRUE(waitFor([&] {
    DashboardScaffold* f = topScaffold();
    return f && f->currentRoute() == "/dashboard/configuration";
  }));
  DashboardScaffold* configuration = topScaffold();
  // topScaffold() gives the frame inside the tab's screen, so the screen's own class is found one
  // step up, at the frame's parent.
  EXPECT_TRUE(qobject_cast<ConfigurationScreen*>(configuration->parentWidget()));
  auto* menu = configuration->findChild<QToolButton*>("app-bar-menu");
  ASSERT_TRUE(menu);
  EXPECT_TRUE(menu->isVisible()) << "the drawer leads on";
  ASSERT_TRUE(configuration->bottomNav());
  QWidget* home = configuration->bottomNav()->findChild<QWidget*>("bottom-nav:/dashboard");
  ASSERT_TRUE(home);
  EXPECT_TRUE(home->isVisible()) << "and Home leads back";
}

// Ctrl with a number goes to the bottom bar's places in the order the bar
// shows them, Configuration included; Ctrl+/ from a page and the settings
// row both open the list of keys, which names as many places as the bar
// has, and Escape closes it with the keyboard back where it was.
TEST_F(SettingsScreenTest, KeysFollowTheBottomBarAndTheirListOpensFromAnyPageAndTheSettings) {
  ASSERT_NO_FATAL_FAILURE(start());
  // Without an active window QApplication::focusWidget() is null, and this test both sends keys to
  // the focused widget and checks where the focus ends up.
  app->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
  auto* bar = qobject_cast<MainBottomNav*>(topScaffold()->bottomNav());
  ASSERT_TRUE(bar);
  QStringList places;
  for (const NavItem& item : bar->destinations()) places << item.route;
  // The order is pinned here because the rest counts on it: the index into places is also the
  // offset from Ctrl+1.
  ASSERT_EQ(places, (QStringList{"/dashboard", "/dashboard/devices", "/dashboard/messages", "/dashboard/configuration"}));
  // The frame on screen now (a page may hold frames it does not show).
  const auto shownFrame = [&]() -> DashboardScaffold* {
    // Differs from topScaffold() in going by what is visible and not by the shell's index, so
    // during a change of tab it reports the frame the user actually sees.
    if (auto* own = qobject_cast<DashboardScaffold*>(top()); own && own->isVisible()) return own;
    for (DashboardScaffold* f : top()->findChildren<DashboardScaffold*>())
      if (f->isVisible()) return f;
    return nullptr;
  };
  const auto here = [&] {
    DashboardScaffold* frame = shownFrame();
    return frame ? frame->currentRoute() : QString();
  };
  // The keys reach the window wherever they are in it.
  const auto keyIntoPage = [&](Qt::Key k, Qt::KeyboardModifiers mods) {
    // A key is sent only once a frame is showing and the last page change has finished, so that
    // two changes never overlap.
    ASSERT_TRUE(waitFor([&] { return shownFrame() && !nav()->isAnimating(); }));
    // Unlike key(), this does not insist on focus inside the top page. With nothing focused the
    // window itself gets the key.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : app.get(), k, mods);
    settle();
  };
  // The app starts on place 0, so beginning with 1 makes each press a real change: Ctrl+2 to the
  // devices, Ctrl+3 to the messages, Ctrl+1 back home and Ctrl+4 to the configuration. The list of
  // keys is then opened from that last page.
  for (int i : {1, 2, 0, 3}) {
    SCOPED_TRACE(places.at(i).toStdString());
    ASSERT_NO_FATAL_FAILURE(keyIntoPage(Qt::Key(Qt::Key_1 + i), Qt::ControlModifier));
    EXPECT_TRUE(waitFor([&] { return here() == places.at(i) && !nav()->isAnimating(); })) << here().toStdString();
    settle();
  }

  // Searched for on each call and never kept, because closing destroys the sheet. A null result is
  // how the waits below know that it has gone.
  const auto sheet = [&] { return app->findChild<QWidget*>("keyboard-shortcuts-sheet"); };
  const AppLocalizations& t = AppLocalizations::of(app.get());
  ASSERT_NO_FATAL_FAILURE(keyIntoPage(Qt::Key_Slash, Qt::ControlModifier));
  ASSERT_TRUE(waitFor([&] { return sheet() && sheet()->isVisible() && !nav()->isAnimating(); }));
  // Keys and actions are separate labels matched by position, hence the check for equal numbers.
  // If an action is missing, indexOf gives -1 and value(-1) an empty text, so the comparison fails
  // instead of reading outside the list.
  QStringList keys, actions;
  for (QLabel* l : sheet()->findChildren<QLabel*>("keyboard-shortcut-keys")) keys << l->text();
  for (QLabel* l : sheet()->findChildren<QLabel*>("keyboard-shortcut-action")) actions << l->text();
  ASSERT_EQ(keys.size(), actions.size());
  EXPECT_EQ(keys.value(actions.indexOf(t.text(tx::a11yShortcutsPlaces))), "Ctrl+1 … Ctrl+4") << "as many as the bar shows";
  EXPECT_EQ(keys.value(actions.indexOf(t.text(tx::a11yShortcutsSearch))), "Ctrl+K / Ctrl+F");
  EXPECT_EQ(keys.value(actions.indexOf(t.text(tx::a11yShortcutsList))), "Ctrl+/");
  // Fatal, because the next line sends Escape to the focused widget and must not be given null.
  // The sheet's parent is asked, so focus on a control beside the sheet in the same holder counts
  // too.
  ASSERT_TRUE(QApplication::focusWidget() && sheet()->parentWidget()->isAncestorOf(QApplication::focusWidget()))
      << "the sheet has the keyboard";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return !sheet() && !nav()->isAnimating(); }));

  nav()->pushNamed("/dashboard/settings");
  ASSERT_TRUE(waitFor([&] { return screen() && !screen()->state()->loading() && find("settings-row-keyboard-shortcuts"); }));
  settle();
  // This pointer is compared with the focus at the end, so the row has to survive the opening and
  // closing of the sheet, and not merely be replaced by one of the same name.
  QWidget* row = find("settings-row-keyboard-shortcuts");
  screen()->list()->ensureWidgetVisible(row);
  row->setFocus(Qt::TabFocusReason);
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return sheet() && sheet()->isVisible() && !nav()->isAnimating(); }));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return !sheet() && !nav()->isAnimating(); }));
  settle();
  EXPECT_EQ(QApplication::focusWidget(), row) << "back on the row that opened it";
}

// Choosing a look or a language makes the page anew: the keyboard stays on
// the control that chose, not on the first control of the page. The
// language sheet says which language is in use.
TEST_F(SettingsScreenTest, TheKeyboardStaysWhereItChoseTheLookAndTheLanguage) {
  ASSERT_NO_FATAL_FAILURE(openFromDrawer());
  app->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
  // Compares names and not pointers: the choice replaces the page's controls, so the widget that
  // had the focus before is gone afterwards and dark must not be touched again.
  const auto focusName = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };
  QWidget* dark = find("theme-picker-mode-dark");
  ASSERT_TRUE(dark);
  screen()->list()->ensureWidgetVisible(dark);
  dark->setFocus(Qt::TabFocusReason);
  key(Qt::Key_Space);
  ASSERT_TRUE(waitFor([&] { return AppTheme::mode() == HalvixThemeMode::dark; }));
  clock.advance(Millis(1000));
  settle();
  EXPECT_EQ(focusName(), "theme-picker-mode-dark");
  // The name alone could also be met by a control that is no longer shown, so the focused one must
  // be visible as well.
  EXPECT_TRUE(QApplication::focusWidget() && QApplication::focusWidget()->isVisible());

  // Looked up only now, after the change of theme, as a row found earlier would belong to the
  // controls that were replaced.
  QWidget* language = find("settings-row-language");
  ASSERT_TRUE(language);
  screen()->list()->ensureWidgetVisible(language);
  language->setFocus(Qt::TabFocusReason);
  key(Qt::Key_Return);
  QWidget* sheet = nullptr;
  ASSERT_TRUE(waitFor([&] { return (sheet = app->findChild<QWidget*>("settings-language-sheet")) && !nav()->isAnimating(); }));
  settle();
  // Reads what a screen reader is told about a row: its role and whether it is checked. A missing
  // row gives NoRole and false, which matches neither expectation below, so "not found" cannot
  // pass for "not chosen".
  const auto state = [&](const char* row) {
    auto* w = sheet->findChild<QWidget*>(QString("settings-language:") + row);
    QAccessibleInterface* reader = w ? QAccessible::queryAccessibleInterface(w) : nullptr;
    return reader ? std::make_pair(reader->role(), bool(reader->state().checked)) : std::make_pair(QAccessible::NoRole, false);
  };
  EXPECT_EQ(state("system"), std::make_pair(QAccessible::RadioButton, true)) << "the language in use";
  EXPECT_EQ(state("de"), std::make_pair(QAccessible::RadioButton, false));
  QWidget* german = sheet->findChild<QWidget*>("settings-language:de");
  german->setFocus(Qt::TabFocusReason);
  key(Qt::Key_Return);
  // The new language, the closed sheet and the finished animation are awaited together, as the
  // focus can be judged only once it has returned from the sheet to the page.
  ASSERT_TRUE(waitFor([&] {
    const auto chosen = LocaleController::instance().locale();
    return chosen && chosen->languageCode() == "de" && !app->findChild<QWidget*>("settings-language-sheet") && !nav()->isAnimating();
  }));
  clock.advance(Millis(500));
  settle();
  EXPECT_EQ(focusName(), "settings-row-language");
  EXPECT_TRUE(QApplication::focusWidget() && QApplication::focusWidget()->isVisible());
  runTask(LocaleController::instance().setLocale(std::nullopt));
  runTask(AppTheme::setMode(HalvixThemeMode::system));
}

TEST_F(SettingsScreenTest, OpenedAtPushTheRowComesIntoViewAndIsLitForAMoment) {
  // Both rounds share one app. The page is popped at the end of the first and built again in the
  // second, so it loads anew and meets the refusal set just below.
  for (bool loads : {true, false}) {
    SCOPED_TRACE(loads ? "loaded" : "failed load");
    if (!loads) backend.on("GET", "/Setting/get", failure());
    if (!app) {
      ASSERT_NO_FATAL_FAILURE(start());
      // Short enough that the rows under push fill the rest of the view.
      app->resize(900, 560);
      settle();
    }
    // Built by hand because the focus travels as the route's input, which the drawer's entry does
    // not pass. The text "push" must arrive in the state as SettingsFocus::push.
    RouteTarget target;
    target.screen = QStringLiteral("SettingsScreen");
    target.settings.name = QStringLiteral("/dashboard/settings");
    target.input = QVariant(QStringLiteral("push"));
    std::unique_ptr<Route> route = AppRoutes::build(target);
    // Started without waiting, so the test can look at the page while it is open. The lambda takes
    // its values as parameters and captures nothing: parameters live in the coroutine's own frame,
    // while captures would vanish with the temporary lambda at the end of this statement. The
    // QPointer covers a navigator destroyed in the meantime.
    fireAndForget([](QPointer<Navigator> n, std::unique_ptr<Route> r) -> QCoro::Task<> {
      if (n) (void)co_await n->pushRoute(std::move(r));
    }(QPointer<Navigator>(nav()), std::move(route)), QStringLiteral("test.push"));
    ASSERT_TRUE(waitFor([&] { return screen() && screen()->state()->highlighted() == SettingsFocus::push; }));
    SettingsScreen* page = screen();
    if (loads) {
      QWidget* row = page->focusRow(SettingsFocus::push);
      ASSERT_TRUE(row);
      // The row's top edge measured from the top of the visible part of the list. With a view 500
      // high it should be at 0.3 × 500 = 150, give or take 3.
      const int at = row->mapTo(page->list()->viewport(), QPoint(0, 0)).y();
      const int height = page->list()->viewport()->height();
      EXPECT_NEAR(at, 0.3 * height, 3) << "at 30 % of the view";
    }
    // The clock is moved directly because settle() would add another 400 ms. The row must still be
    // lit after these 1300 ms, and the wait below then sees the light go out.
    clock.advance(Millis(1300));
    QCoreApplication::processEvents();
    EXPECT_EQ(page->state()->highlighted(), SettingsFocus::push);
    ASSERT_TRUE(waitFor([&] { return !page->state()->highlighted(); }));
    if (!loads) {
      EXPECT_TRUE(find("settings-error")) << "nothing to scroll, the light all the same";
    }
    nav()->pop();
    settle();
  }
}

TEST_F(SettingsScreenTest, TheErrorViewRetriesAndACompanyArrivingAddsPhoneLines) {
  backend.on("GET", "/Setting/get", failure());
  ASSERT_NO_FATAL_FAILURE(openFromDrawer());
  ASSERT_TRUE(find("settings-error"));
  // The good reply replaces the refusal before Retry is pressed, so the second request is the one
  // that succeeds.
  backend.on("GET", "/Setting/get", settingsReply(true, false, true, false));
  click(find("settings-retry"));
  ASSERT_TRUE(waitFor([&] { return find("settings-list") != nullptr; }));
  EXPECT_EQ(find<HalvixSettingsSection>("settings-section-security")->rowCount(), 5);
  EXPECT_FALSE(find("settings-row-phone-lines"));
  // Noted before the company arrives. The sixth row must appear while this number stays the same,
  // which shows that the section follows the company and not a new load.
  const int loads = backend.requestsTo("/Setting/get").size();
  backend.on("GET", "/orgs", oneCompany("u1"));
  runTask(CompanyAccess::refresh());
  ASSERT_TRUE(waitFor([&] { return find("settings-row-phone-lines") != nullptr; }));
  EXPECT_EQ(find<HalvixSettingsSection>("settings-section-security")->rowCount(), 6);
  EXPECT_EQ(backend.requestsTo("/Setting/get").size(), loads) << "without a reload";
}

// The company page is in no menu, so its row is always there; it names the
// company, says there is none only once the list answered so, and follows
// a company made meanwhile.
TEST_F(SettingsScreenTest, TheCompanyRowSaysWhatTheListAnswered) {
  // A successful answer with an empty list means that there is no company. A failed request leaves
  // that unknown, and the row must not claim anything then.
  const FakeReply none = FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonArray{}}});
  struct Case {
    const char* name;
    FakeReply orgs;
    QString line;
  };
  for (const Case& c : {Case{"unread", failure(), QString()}, Case{"none", none, "You do not have a company yet"},
                        Case{"one", oneCompany("u1"), "Works"}}) {
    SCOPED_TRACE(c.name);
    // The app goes before the company data is reset, so no open page reacts to the reset. Without
    // the reset, one case's answer would still be known in the next.
    app.reset();
    CompanyAccess::reset();
    backend.on("GET", "/orgs", c.orgs);
    ASSERT_NO_FATAL_FAILURE(openFromDrawer());
    auto* row = find<HalvixSettingsRow>("settings-row-company");
    ASSERT_TRUE(row);
    // In the unread case the line is empty before the answer as well as after it, so the check
    // would pass too early. Waiting for the request and then settling gives the answer time to
    // have its effect.
    ASSERT_TRUE(waitFor([&] { return !backend.requestsTo("/orgs").isEmpty(); }));
    settle();
    EXPECT_EQ(find<HalvixSettingsRow>("settings-row-company")->accessibleState().description, c.line);
  }
  // A last round on its own: here the answer changes while the page stays open, whereas each case
  // above starts with a fresh app.
  app.reset();
  CompanyAccess::reset();
  backend.on("GET", "/orgs", none);
  ASSERT_NO_FATAL_FAILURE(openFromDrawer());
  ASSERT_TRUE(waitFor([&] {
    auto* row = find<HalvixSettingsRow>("settings-row-company");
    return row && row->accessibleState().description == "You do not have a company yet";
  }));
  backend.on("GET", "/orgs", oneCompany("u1"));
  runTask(CompanyAccess::refresh());
  EXPECT_TRUE(waitFor([&] {
    auto* row = find<HalvixSettingsRow>("settings-row-company");
    return row && row->accessibleState().description == "Works";
  })) << "a company made since names itself";
}

TEST_F(SettingsScreenTest, ASettingTheChatBoxChangedIsReadBackIntoItsSwitch) {
  turns.result.reply = "Push notifications are off.";
  turns.result.applied = {"toggle_setting"};
  SettingsTurnRunner::setInstance(&turns);
  ASSERT_NO_FATAL_FAILURE(openFromDrawer());
  // The switch must start out on, or its turning off would prove nothing. The same widget is read
  // again below, so the new value has to reach the existing switch.
  auto* push = find<HalvixSwitch>("settings-switch-push");
  ASSERT_TRUE(push && push->value());
  // The prepared turn only says that push is off. This reply, whose first value is push, plays the
  // server's side of the change and must be in place before the message is sent.
  backend.on("GET", "/Setting/get", settingsReply(false, false, true, false));
  const int reads = backend.requestsTo("/Setting/get").size();
  ASSERT_TRUE(runTask(screen()->chatBox()->send(QStringLiteral("Turn off push notifications"))));
  ASSERT_TRUE(waitFor([&] { return !push->value(); }));
  EXPECT_EQ(backend.requestsTo("/Setting/get").size(), reads + 1) << "one quiet second read";
  EXPECT_FALSE(find("settings-loading"));
}

// A face or fingerprint sign-in is offered only where something can check one.
class YesBiometrics final : public BiometricAuthenticator {
public:
  // All four answers are given at once and in favour, so support, the check, an enrolled face and
  // the sign-in itself never stand in the way of the switch.
  QCoro::Task<bool> isDeviceSupported() override { co_return true; }
  QCoro::Task<bool> canCheckBiometrics() override { co_return true; }
  QCoro::Task<QList<BiometricKind>> enrolledBiometrics() override { co_return QList<BiometricKind>{BiometricKind::face}; }
  QCoro::Task<bool> authenticate(BiometricPrompt) override { co_return true; }
};

TEST_F(SettingsScreenTest, TheFaceSignInSwitchShowsOnlyWhereAFaceCanBeChecked) {
  // Without an authenticator first: the one installed in the second round stays in force until it
  // is cleared after the loop.
  for (const bool can : {false, true}) {
    SCOPED_TRACE(can ? "an authenticator" : "none, as on Linux");
    if (can) BiometricAuthenticator::setInstance(std::make_unique<YesBiometrics>());
    ASSERT_NO_FATAL_FAILURE(openFromDrawer());
    // The passkeys row shows that the list is built. Only then does a missing face switch mean
    // that it is left out and not just late.
    ASSERT_TRUE(waitFor([&] { return find("settings-row-passkeys") != nullptr; }));
    settle();
    EXPECT_EQ(find("settings-switch-face-id") != nullptr, can);
    EXPECT_EQ(find("settings-section-sign-in") != nullptr, can);
    app.reset();
  }
  BiometricAuthenticator::setInstance(nullptr);
}

// The sign-in's push registration finds no push on this computer: the
// account's switch stays and says that it sets what the other devices get.
TEST_F(SettingsScreenTest, WherePushDoesNotExistThePushSwitchSaysItIsForTheOtherDevices) {
  ASSERT_NO_FATAL_FAILURE(openFromDrawer());
  // No test code sets this value: it is the result of the app's own start and sign-in, so it shows
  // that the registration has run before the row's text is read.
  EXPECT_EQ(pushPermissionOutcome().value(), PushPermissionOutcome::unsupported);
  QWidget* row = nullptr;
  ASSERT_TRUE(waitFor([&] { return (row = find("settings-row-push")) != nullptr; }));
  QStringList texts;
  for (QLabel* label : row->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains(
      "This computer gets no push: Halvix alerts you here while it is open. The switch is for your other devices."))
      << texts.join('|').toStdString();
  EXPECT_TRUE(find<HalvixSwitch>("settings-switch-push"));
}

TEST_F(SettingsScreenTest, Pictures) {
  turns.result.reply = "Done — dark mode and German are set.";
  // The names only make the box show a finished turn. Nothing is switched by them here; the dark
  // and the Arabic pictures come from shots().
  turns.result.applied = {"set_theme_mode", "set_language", "set_language"};
  SettingsTurnRunner::setInstance(&turns);
  backend.on("GET", "/orgs", oneCompany("u1"));
  ASSERT_NO_FATAL_FAILURE(openFromDrawer());
  // The page object stays the same through all the scenes, although a change of look renews its
  // controls. That is why the page is kept, while its rows and the banner are looked up each time.
  SettingsScreen* page = screen();
  SettingsAiChatBox* box = page->chatBox();
  box->setExpanded(true);
  ASSERT_TRUE(runTask(box->send(QStringLiteral("Dark mode and German, please"))));
  settle();
  // One message from the user and one with the reply.
  EXPECT_EQ(box->messages().size(), 2);
  shots("page_top");

  // Replaces the outcome the sign-in left, since the banner belongs to blocked push and would not
  // show for a computer without push.
  pushPermissionOutcome().setValue(PushPermissionOutcome::blocked);
  settle();
  shots("preferences_push_blocked", [&] {
    QWidget* banner = find("push-blocked-banner");
    ASSERT_TRUE(banner);
    // Repeated for each look, as the renewed page has a new banner. The vertical margin of 300
    // keeps some of the surrounding rows in the picture.
    page->list()->ensureWidgetVisible(banner, 0, 300);
  });

  // Left running so that the sheet stays open while the three pictures are taken; the Escape
  // afterwards closes it.
  fireAndForget(page->showLanguagePicker(), QStringLiteral("test.language"));
  ASSERT_TRUE(waitFor([&] { return app->findChild<QWidget*>("settings-language-sheet") != nullptr; }));
  settle();
  shots("language_sheet");
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return screen() == page; }));

  click(find("settings-row-bottom-bar"));
  ASSERT_TRUE(waitFor([&] { return qobject_cast<NavCustomizeScreen*>(top()) != nullptr; }));
  settle();
  shots("navigation_customising");
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return screen() == page; }));

  // The last scene needs no way back: the page is left open and TearDown ends it together with the
  // app.
  click(find("settings-row-support-access"));
  ASSERT_TRUE(waitFor([&] { return qobject_cast<MemberSupportAccessScreen*>(top()) != nullptr; }));
  settle();
  shots("framed_support_access");
}

}  // namespace
