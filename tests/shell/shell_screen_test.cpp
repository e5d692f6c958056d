// The signed-in frame offscreen: the shell's lazy tabs, the drawer and the
// bottom bar driven to each kind of destination, pins found again, badges,
// hold to talk, the app-bar actions, the conversation header and the
// connection banner, and shots of the open drawer in two designs.

#include "shell_test_support.h"

#include "core/design_system/halvix_theme_host.h"
#include "core/design_system/halvix_theme_picker.h"
#include "core/i18n/locale_controller.h"
#include "core/identity/identity_context.h"
#include "features/calls/presentation/widgets/call_status_action.h"
#include "features/calls/services/call_manager.h"
#include "core/services/realtime/unread_service.h"
#include "shell/navigation/app_route_table.h"
#include "core/shared/navigation/nav_prefs.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/placeholder_screen.h"
#include "core/shared/widgets/app_error_screen.h"
#include "core/shared/services/message_service.h"
#include "core/shared/services/user_service.h"
#include "core/shared/widgets/hv_connection_banner.h"
#include "core/shared/widgets/hv_conversation_header.h"
#include "core/shared/widgets/in_window_messenger.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_root.h"
#include "l10n/keys/a11y.h"
#include "l10n/keys/core.h"
#include "l10n/keys/devices.h"
#include "l10n/keys/nav.h"
#include "l10n/keys/settings.h"
#include "core/voice_assist/hold_to_talk_controller.h"
#include "shell/dashboard/account_header.h"
#include "shell/dashboard/count_badge.h"
#include "shell/dashboard/dashboard_app_bar_actions.h"
#include "shell/dashboard/dashboard_drawer.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/dashboard/dashboard_shell.h"
#include "shell/dashboard/main_bottom_nav.h"
#include "features/auth/presentation/screens/logout_screen.h"
#include "features/support_console/presentation/controller/support_console_session.h"
#include "l10n/app_localizations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QPointer>
#include <QImage>
#include <QLabel>
#include <QPoint>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <stdexcept>

namespace {

// Listens while held, as the real speech session would.
class ListeningHold final : public HoldToTalkController {
public:
  // Runs to its end without suspending, so the listening state is set as soon as the task is
  // started.
  QCoro::Task<> startListening() override {
    ++starts;
    m_listening.setValue(true);
    co_return;
  }
  // Static because the bar gets its controller from a factory and the test never holds the object.
  // The count outlives a test, so whoever reads it sets it to zero first.
  static inline int starts = 0;
};

// A signed-in world with a real navigator, route table and theme but a fake backend and clock.
// Tests call open() first, then reach the visible frame through scaffold(), openDrawer() and
// bottomNav(), which look it up anew on each call.
class ShellScreenTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    // These replies have to stand before a page opens. The account has the first name "ann", no
    // companies and 3 unread notifications; tests that need something else register their own
    // reply for the same path.
    backend.on("GET", "/User/get",
               FakeReply::json(QJsonObject{{"success", true},
                                           {"data", QJsonObject{{"id", "a"}, {"firstName", "ann"}, {"email", "ann@example.com"}}}}));
    backend.on("GET", "/orgs", FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonArray{}}}));
    backend.on("GET", "/notification/inbox/unread-count", FakeReply::json(QJsonObject{{"unreadCount", 3}}));
    backend.on("POST", "/token/logout", FakeReply::json(QJsonObject{{"success", true}}));
    signIn("a", "access-a", "refresh-a");
    // The saved account carries the full name "Ann Lee", while the profile reply above has only
    // "ann". The drawer's header is checked against the first, the avatar's initial against "A".
    store->seed(AccountStore::savedAccountsKey, accountsJson({namedAccount("a", "Ann Lee", inOneHour())}));
    store->seed(AccountStore::activeAccountKey, "a");
    DashboardShell::registerRoute();
    LogoutScreen::registerRoute();
    // A page outside the shell that is framed like every signed-in page.
    AppRoutes::setScreenBuilder("SettingsScreen", [](const RouteTarget&, Route&) -> QWidget* {
      DashboardScaffoldOptions o;
      o.title = "Settings";
      o.currentRoute = "/dashboard/settings";
      o.body = new QLabel("settings body");
      return new DashboardScaffold(std::move(o));
    });
    themeRoot = std::make_unique<AppThemeRoot>();
    themeRoot->start();
    nav = std::make_unique<Navigator>();
    // Asks the table of fixed names first and then the names that carry data. Null means that
    // neither knows the name, which leaves the page to the unknown-route factory set below.
    nav->setRouteFactory([](const RouteSettings& settings) -> std::unique_ptr<Route> {
      if (auto target = AppRouteTable::named(settings)) return AppRoutes::build(*target);
      if (auto target = AppRouteTable::generate(settings)) return AppRoutes::build(*target);
      return nullptr;
    });
    nav->setUnknownRouteFactory([](const RouteSettings& s) { return AppRoutes::build(AppRouteTable::unknown(s)); });
    // The key is a plain pointer to a navigator the fixture owns, so TearDown() clears it before
    // the navigator goes.
    AppNavigator::setKey(nav.get());
    nav->resize(1000, 760);
    nav->show();
  }
  // Undoes the setup from the outside in: the global key, the navigator with its pages, then the
  // theme root those pages were drawn under. The screen builder is registered globally and would
  // otherwise reach the next test.
  void TearDown() override {
    AppNavigator::setKey(nullptr);
    nav.reset();
    themeRoot.reset();
    AppRoutes::setScreenBuilder("SettingsScreen", {});
    TestWorld::TearDown();
  }

  // Empties the stack, opens the route and returns once its page stands still, so a test always
  // starts with one route. Its ASSERT ends only this function; callers wrap it in
  // ASSERT_NO_FATAL_FAILURE.
  void open(const QString& route) {
    nav->pushNamedAndRemoveAll(route);
    ASSERT_TRUE(driveUntil(clock, [&] { return nav->currentName() == route && page() && !nav->isAnimating(); }));
    settle();
  }
  // Moves the test clock 8 times by 20 ms, 160 ms in all, and handles events after each step.
  // Checks on things that change with time come after it.
  void settle() {
    for (int i = 0; i < 8; ++i) {
      clock.advance(Millis(20));
      QCoreApplication::processEvents();
    }
  }
  QWidget* page() const { return nav->currentRoute() ? nav->currentRoute()->page() : nullptr; }
  // The shell may be the page itself or sit inside it. Null on a page pushed outside the shell,
  // which is how scaffold() tells the two cases apart.
  DashboardShell* shell() const {
    if (!page()) return nullptr;
    if (auto* s = qobject_cast<DashboardShell*>(page())) return s;
    return page()->findChild<DashboardShell*>();
  }
  // The frame that shows now: the visible tab's, or the page's own.
  DashboardScaffold* scaffold() const {
    // Each tab has a frame of its own and hidden tabs are kept, so a search of the whole page
    // could return one that does not show. Null if the visible tab's screen is not a frame itself,
    // as with the error screen.
    if (DashboardShell* s = shell()) return qobject_cast<DashboardScaffold*>(s->tabScreen(s->index()));
    if (!page()) return nullptr;
    if (auto* own = qobject_cast<DashboardScaffold*>(page())) return own;
    return page()->findChild<DashboardScaffold*>();
  }
  // Needs a page with a frame. The returned pointer is good only while that drawer stays open, so
  // tests call this again after an entry has closed it.
  DashboardDrawer* openDrawer() {
    scaffold()->openDrawer();
    settle();
    return qobject_cast<DashboardDrawer*>(scaffold()->drawer());
  }
  // The bar belongs to the visible frame, so after a change of tab or page this gives a different
  // widget.
  MainBottomNav* bottomNav() const {
    return scaffold() ? qobject_cast<MainBottomNav*>(scaffold()->bottomNav()) : nullptr;
  }
  // Stops on null before the mouse event is sent, so a widget that was not found shows up as a
  // failed check instead of a crash.
  void click(QWidget* w) {
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    settle();
  }
  // Entries are found by object name, "drawer:" and then the route. A null drawer or an entry that
  // is not shown gives null, which click() reports.
  QWidget* entry(DashboardDrawer* drawer, const QString& route) {
    return drawer ? drawer->findChild<QWidget*>("drawer:" + route) : nullptr;
  }
  QWidget* destination(const QString& route) {
    return bottomNav() ? bottomNav()->destinationWidget(route) : nullptr;
  }

  // Declared before the navigator, so that by C++'s reverse order of destruction the navigator
  // goes first even if TearDown() did not reset it.
  std::unique_ptr<AppThemeRoot> themeRoot;
  std::unique_ptr<Navigator> nav;
};

TEST_F(ShellScreenTest, TabsAreMadeWhenFirstShownAndKeptAlive) {
  ASSERT_NO_FATAL_FAILURE(open("/dashboard/messages"));
  ASSERT_TRUE(shell());
  // Tabs are counted in the shell's own order, where messages is 3. The bottom bar counts
  // differently: there messages is 2.
  EXPECT_EQ(shell()->index(), 3);
  // Opening straight at messages builds that tab and no other, not even home.
  for (int i = 0; i < DashboardShell::tabCount; ++i) EXPECT_EQ(shell()->isBuilt(i), i == 3) << i;
  auto* messages = qobject_cast<DashboardScaffold*>(shell()->tabScreen(3));
  ASSERT_TRUE(messages);
  auto* placeholder = dynamic_cast<PlaceholderScreen*>(messages->body());
  ASSERT_TRUE(placeholder);
  EXPECT_EQ(placeholder->screenName(), "UnifiedMessagesScreen");

  QSignalSpy switched(shell(), &DashboardShell::currentRouteChanged);
  // Devices is tab 1 and has not been built yet, so this first visit creates it.
  shell()->selectRoute("/dashboard/devices");
  EXPECT_TRUE(shell()->isBuilt(1));
  // The same pointer as before the switch: the tab was hidden, not made again.
  EXPECT_EQ(shell()->tabScreen(3), messages) << "the messages tab keeps its screen";
  shell()->selectRoute("/dashboard/devices");
  // Two calls for the same route give one signal, the one from the first.
  EXPECT_EQ(switched.count(), 1) << "selecting the visible tab does nothing";
  shell()->selectRoute("/dashboard/settings");
  EXPECT_EQ(shell()->index(), 0) << "a route that is not a tab shows home";
  EXPECT_FALSE(qobject_cast<DashboardScaffold*>(shell()->tabScreen(0))->showsBack()) << "home never shows back";
}

TEST_F(ShellScreenTest, ATabWhoseBuilderThrowsShowsTheErrorScreenAndTheRestStayUsable) {
  // Replaces the tab's builder before the tab is first shown. Opening at messages leaves devices
  // unbuilt, so the exception is thrown inside the selectRoute() call below and not while the
  // shell opens.
  DashboardShell::setTabBuilder("/dashboard/devices", [](DashboardShell&) -> QWidget* {
    throw std::runtime_error("devices failed to lay out");
  });
  ASSERT_NO_FATAL_FAILURE(open("/dashboard/messages"));
  shell()->selectRoute("/dashboard/devices");
  // The builder has already run by now. Emptying it before the checks keeps it out of other tests
  // even if one of the ASSERTs ends this one.
  DashboardShell::setTabBuilder("/dashboard/devices", {});
  auto* error = qobject_cast<AppErrorScreen*>(shell()->tabScreen(1));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->findChild<QLabel*>("app-error-title")->text(), "Something went wrong");
  shell()->selectRoute("/dashboard/messages");
  EXPECT_TRUE(qobject_cast<DashboardScaffold*>(shell()->tabScreen(3))) << "the other tabs keep working";
}

TEST_F(ShellScreenTest, TheDrawerSwitchesTabsPushesAndReplacesAsItsRuleSays) {
  ASSERT_NO_FATAL_FAILURE(open("/dashboard"));
  // Kept to tell later whether a tab was switched in the same shell or a new shell was made.
  DashboardShell* home = shell();
  DashboardDrawer* drawer = openDrawer();
  ASSERT_TRUE(drawer);
  const QStringList shown = drawer->shownRoutes();
  // Entries this account must not see in its drawer. The support console and the access audit, for
  // instance, need a confirmed staff member or administrator, as
  // StaffAndAdministratorEntriesAppearOnlyWhenConfirmed sets up.
  for (const char* route : {"/dashboard/devices", "/dashboard/messages", "/dashboard/configuration", "/dashboard/cameras",
                            "/dashboard/support-console", "/dashboard/access-audit", "/dashboard/company"})
    EXPECT_FALSE(shown.contains(route)) << route;
  for (const char* route : {"/dashboard/reminders", "/dashboard/reports", "/dashboard/support", "/dashboard/ai",
                            "/dashboard/account", "/dashboard/sessions", "/dashboard/settings", "/dashboard/whats-new"})
    EXPECT_TRUE(shown.contains(route)) << route;
  EXPECT_TRUE(drawer->accountExpanded());
  EXPECT_FALSE(drawer->analyticsExpanded());
  EXPECT_FALSE(drawer->versionLine().isEmpty());

  // A tab route inside the shell: in place.
  click(entry(drawer, "/dashboard/ai"));
  // The drawer may be gone by now. Comparing addresses first means isVisible() is called only if
  // the frame still holds this very drawer.
  EXPECT_FALSE(scaffold()->drawer() == drawer && drawer && drawer->isVisible());
  EXPECT_EQ(shell(), home);
  EXPECT_EQ(home->index(), 4);
  // Still one route: the tab changed without the navigator taking part.
  EXPECT_EQ(nav->routes().size(), 1);

  // Any other route: pushed.
  click(entry(openDrawer(), "/dashboard/settings"));
  ASSERT_TRUE(driveUntil(clock, [&] { return nav->currentName() == "/dashboard/settings" && !nav->isAnimating(); }));
  EXPECT_EQ(nav->routes().size(), 2);

  // The open page's own entry only closes the drawer.
  settle();
  DashboardDrawer* onSettings = openDrawer();
  click(entry(onSettings, "/dashboard/settings"));
  EXPECT_FALSE(scaffold()->drawer());
  // A second settings page would have made three.
  EXPECT_EQ(nav->routes().size(), 2);

  // A tab route outside a shell: the page is replaced.
  click(entry(openDrawer(), "/dashboard/ai"));
  ASSERT_TRUE(driveUntil(clock, [&] { return nav->currentName() == "/dashboard/ai" && !nav->isAnimating(); }));
  // The dashboard and the AI page. Had the page been pushed over settings, there would be three.
  EXPECT_EQ(nav->routes().size(), 2);
  settle();
  // The replacing page brings a shell of its own, which opens at the tab asked for.
  ASSERT_TRUE(shell());
  EXPECT_EQ(shell()->index(), 4);
}

TEST_F(ShellScreenTest, TheBottomBarSwitchesInPlaceOrStartsAFreshStack) {
  ASSERT_NO_FATAL_FAILURE(open("/dashboard"));
  EXPECT_EQ(bottomNav()->selectedIndex(), 0);
  click(destination("/dashboard/messages"));
  // The two indexes differ by design of the lists: messages is the shell's tab 3 and the bar's
  // destination 2.
  EXPECT_EQ(shell()->index(), 3);
  EXPECT_EQ(bottomNav()->selectedIndex(), 2) << "the messages tab's own bar selects messages";

  nav->pushNamed("/dashboard/settings");
  ASSERT_TRUE(driveUntil(clock, [&] { return nav->currentName() == "/dashboard/settings" && !nav->isAnimating(); }));
  settle();
  EXPECT_EQ(bottomNav()->selectedIndex(), -1) << "settings matches no destination, and is not Home";
  click(destination("/dashboard/messages"));
  ASSERT_TRUE(driveUntil(clock, [&] { return nav->currentName() == "/dashboard/messages" && !nav->isAnimating(); }));
  // Both the dashboard and settings are gone, so there is nothing behind messages to go back to.
  EXPECT_EQ(nav->routes().size(), 1) << "a fresh stack";
  settle();
  EXPECT_EQ(shell()->index(), 3);
}

TEST_F(ShellScreenTest, PinnedDestinationsReachTheBarAndLeaveTheDrawer) {
  ASSERT_NO_FATAL_FAILURE(open("/dashboard"));
  EXPECT_FALSE(destination("/dashboard/reports"));
  // Two optionals, one in the other: the outer one comes from runTask(), the inner one is what
  // setPinned() returned. The expected value is a task that gave a result, and that result is
  // empty.
  ASSERT_EQ(runTask(NavPrefs::setPinned("/dashboard/reports", true)), std::make_optional(std::optional<QString>()));
  settle();
  EXPECT_TRUE(destination("/dashboard/reports"));
  EXPECT_FALSE(openDrawer()->shownRoutes().contains("/dashboard/reports"));
  // The positions leave out Home, which keeps its place. Of the five destinations Reports is last,
  // position 3 among the four that can move; moved to 0 it becomes items[1], right after Home.
  ASSERT_TRUE(runTask(NavPrefs::reorder(3, 0)));
  settle();
  const auto items = bottomNav()->destinations();
  ASSERT_EQ(items.size(), 5);
  EXPECT_EQ(items[0].route, "/dashboard");
  EXPECT_EQ(items[1].route, "/dashboard/reports");
}

TEST_F(ShellScreenTest, TheMessagesBadgeFollowsTheUnreadCount) {
  ASSERT_NO_FATAL_FAILURE(open("/dashboard"));
  // Looks the badge up on each call, so a destination made anew in between is not read through an
  // old pointer.
  auto badge = [&] { return destination("/dashboard/messages")->findChild<CountBadge*>(); };
  ASSERT_TRUE(badge());
  struct Case {
    int count;
    const char* text;
    bool visible;
  };
  // The cases stand at the edges: 99 is the last count shown as it is, 100 turns into "99+", and
  // the closing 0 checks that a badge which has been visible hides and empties again.
  for (const Case& c : std::vector<Case>{{0, "", false}, {7, "7", true}, {99, "99", true}, {100, "99+", true}, {0, "", false}}) {
    UnreadService::instance().setDmCount(c.count);
    settle();
    EXPECT_EQ(badge()->shownText(), c.text) << c.count;
    EXPECT_EQ(badge()->isVisible(), c.visible) << c.count;
  }
}

TEST_F(ShellScreenTest, HoldingAnAiDestinationListensUntilReleased) {
  // The bar gets its hold controller from this factory, so pressing the destination reaches
  // ListeningHold and no real speech session.
  HoldToTalkController::setFactory([] { return std::make_unique<ListeningHold>(); });
  ListeningHold::starts = 0;
  // Pinned before the page opens, so the bar already has the destination when it is first built.
  ASSERT_EQ(runTask(NavPrefs::setPinned("/dashboard/ai-room", true)), std::make_optional(std::optional<QString>()));
  ASSERT_NO_FATAL_FAILURE(open("/dashboard"));
  QWidget* ai = destination("/dashboard/ai-room");
  ASSERT_TRUE(ai);
  // A press without a release. The hold begins only once the clock has moved on by the bar's own
  // delay.
  QTest::mousePress(ai, Qt::LeftButton, {}, ai->rect().center());
  clock.advance(MainBottomNav::holdDelay);
  settle();
  EXPECT_EQ(ListeningHold::starts, 1);
  EXPECT_TRUE(bottomNav()->isListening());
  // The language changes while the user holds: the held destination stays
  // until it is let go, and the row is made anew after.
  const QPointer<QWidget> held(ai);
  runTask(LocaleController::instance().setLocale(AppLocale("de")));
  settle();
  ASSERT_TRUE(held);
  // The very same widget still serves the route, so the release below reaches the widget that took
  // the press.
  EXPECT_EQ(destination("/dashboard/ai-room"), ai);
  QTest::mouseRelease(ai, Qt::LeftButton, {}, ai->rect().center());
  settle();
  EXPECT_FALSE(bottomNav()->isListening());
  // Were the release taken as a tap as well, the AI room would have been pushed as a second route.
  EXPECT_EQ(nav->routes().size(), 1) << "a hold is not a tap";
  // The old widget goes by a deferred delete. qWaitFor() delivers those while it waits, which
  // plain event processing in a test does not.
  EXPECT_TRUE(QTest::qWaitFor([&] { return held.isNull(); }, 2000)) << "the row was made anew in the new language";
  EXPECT_TRUE(destination("/dashboard/ai-room"));
  // The locale controller is shared by all tests, so the choice is taken back.
  runTask(LocaleController::instance().setLocale(std::nullopt));
}

// A page titled from the catalogue follows a change of language while it is
// open, as the rest of the frame does.
TEST_F(ShellScreenTest, APagesTitleFollowsTheLanguageWhileItIsOpen) {
  DashboardScaffoldOptions o;
  // Given as a catalogue key and not as finished text, so the frame can look the title up again
  // when the language changes.
  o.titleText = tx::coreNavWallet;
  o.currentRoute = "/dashboard/wallet";
  o.body = new QLabel("wallet body");
  // The frame stands on its own here, outside the navigator, so nothing but the frame itself can
  // bring the new title.
  DashboardScaffold page(std::move(o));
  page.resize(700, 520);
  page.show();
  settle();
  auto* title = page.findChild<QLabel*>("app-bar-title");
  ASSERT_TRUE(title);
  EXPECT_EQ(title->text(), "Wallet");
  runTask(LocaleController::instance().setLocale(AppLocale("ar")));
  settle();
  // The expected words come from the catalogue, so a reworded translation does not break the test.
  const std::unique_ptr<AppLocalizations> arabic = lookupAppLocalizations(AppLocale("ar"));
  EXPECT_EQ(title->text(), arabic->text(tx::coreNavWallet));
  EXPECT_EQ(page.pageTitle(), arabic->text(tx::coreNavWallet));
  runTask(LocaleController::instance().setLocale(std::nullopt));
  settle();
  // Clearing the choice must bring the first title back, not leave the last one standing.
  EXPECT_EQ(title->text(), "Wallet");
}

// The account chip draws the account's picture, fetched by the app's picture
// loader, in place of the initials; one that does not load leaves them.
TEST_F(ShellScreenTest, TheAccountChipDrawsThePictureElseTheInitials) {
  // A picture of a single colour, so one pixel at the avatar's centre is enough to tell it from
  // the initials.
  QImage picture(8, 8, QImage::Format_RGB32);
  picture.fill(QColor(0x80, 0x10, 0x90));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  struct Case {
    const char* name;
    const char* at;
    FakeReply reply;
    bool drawn;
  };
  // One address that loads and three ways to have no picture: a body that is no image, a missing
  // file and an empty address.
  const Case cases[] = {
      {"a picture", "/pictures/ann.png", FakeReply::raw(200, png, "image/png"), true},
      {"not a picture", "/pictures/page.png", FakeReply::raw(200, "<html></html>", "text/html"), false},
      {"gone", "/pictures/gone.png", FakeReply::raw(404, "", "text/plain"), false},
      {"no address", "", FakeReply::raw(404, "", "text/plain"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty path stands for a profile without a picture; it is left empty, since joining it to
    // the backend's address would give a real one.
    const QString address = *c.at ? backend.url(c.at).toString() : QString();
    if (*c.at) backend.on("GET", c.at, c.reply);
    // Takes the place of the reply given in SetUp() and of the one from the round before, now with
    // this case's address.
    backend.on("GET", "/User/get", FakeReply::json(QJsonObject{
        {"success", true}, {"data", QJsonObject{{"id", "a"}, {"firstName", "ann"}, {"pictureUrl", address}}}}));
    // Without this the next round could be served the profile kept from the last one, with its old
    // address.
    UserService::forgetCachedProfile();
    ASSERT_NO_FATAL_FAILURE(open("/dashboard"));
    auto* avatar = scaffold()->findChild<AccountAvatarAction*>();
    ASSERT_TRUE(avatar);
    // The address is compared too, so the wait ends only when this round's profile has reached the
    // avatar.
    ASSERT_TRUE(driveUntil(clock, [&] { return avatar->initials() == "A" && avatar->pictureUrl() == address; }));
    // showsPicture() is false until a picture has loaded, so the failing cases would pass before
    // anything was fetched. Waiting for the request makes sure the loader has really tried.
    if (*c.at) {
      ASSERT_TRUE(driveUntil(clock, [&] { return !backend.requestsTo(c.at).isEmpty(); }));
    }
    settle();
    ASSERT_TRUE(driveUntil(clock, [&] { return avatar->showsPicture() == c.drawn; }));
    const QColor centre = avatar->grab().toImage().pixelColor(avatar->rect().center());
    // Checked both ways: the centre has the picture's colour when it should be drawn, and any
    // other colour when it should not.
    EXPECT_EQ(centre == picture.pixelColor(0, 0), c.drawn) << qPrintable(centre.name());
  }
}

TEST_F(ShellScreenTest, StaffAndAdministratorEntriesAppearOnlyWhenConfirmed) {
  // Answers at once that the user is staff; the administrator entry depends on the saved role
  // below instead.
  SupportConsoleSession::setCheck([]() -> QCoro::Task<bool> { co_return true; });
  AuthSessionSave admin;
  admin.token = "access-a";
  admin.refreshToken = "refresh-a";
  admin.userId = "a";
  admin.role = "Basic-Administrator";
  admin.expireDateUtc = inOneHour();
  // The role is read from the saved session, so it has to be stored before the page with the
  // drawer opens.
  ASSERT_TRUE(runTask(AuthStorage::save(admin)).value_or(false));
  ASSERT_NO_FATAL_FAILURE(open("/dashboard"));
  DashboardDrawer* drawer = openDrawer();
  // The entries are waited for one by one, as neither has to be there when the drawer opens nor to
  // arrive together with the other.
  ASSERT_TRUE(driveUntil(clock, [&] { return drawer->shownRoutes().contains("/dashboard/support-console"); }));
  ASSERT_TRUE(driveUntil(clock, [&] { return drawer->shownRoutes().contains("/dashboard/access-audit"); }));
}

TEST_F(ShellScreenTest, TheAppBarShowsTheBellTheAvatarAndTheCallWhileOneRuns) {
  // Another spelling of the key and a number written as text, unlike the reply in SetUp(): the
  // bell has to read 120 from this form too.
  backend.on("GET", "/notification/inbox/unread-count", FakeReply::json(QJsonObject{{"UnreadCount", "120"}}));
  // Registered before the page opens, so the bell's request already carries the company as its
  // spaceId.
  IdentityContext::instance().registerScopes(IdentityScope{IdentityScopeKind::org, "org-7", "Co"},
                                             {IdentityScope{IdentityScopeKind::org, "org-7", "Co"}});
  ASSERT_NO_FATAL_FAILURE(open("/dashboard"));
  auto* bell = scaffold()->findChild<NotificationBellAction*>();
  ASSERT_TRUE(bell);
  // The bell keeps the full count of 120; only the badge cuts it down to "99+".
  ASSERT_TRUE(driveUntil(clock, [&] { return bell->count() == 120; }));
  EXPECT_EQ(bell->badge()->shownText(), "99+");
  EXPECT_TRUE(bell->showsFilledBell());
  EXPECT_EQ(backend.requestsTo("/notification/inbox/unread-count").last().query.queryItemValue("spaceId"), "org-7");

  auto* avatar = scaffold()->findChild<AccountAvatarAction*>();
  ASSERT_TRUE(avatar);
  ASSERT_TRUE(driveUntil(clock, [&] { return avatar->initials() == "A"; })) << "one initial, upper-cased";

  auto* call = scaffold()->findChild<CallStatusAction*>();
  ASSERT_TRUE(call);
  // The action is in the bar all the time and just hidden, which is why it can be found before
  // there is a call.
  EXPECT_FALSE(call->isShown());
  // The offer's true marks a video call, and the action shows the video form before anybody has
  // answered.
  CallManager::instance().setPendingIncoming(PendingCallOffer{true});
  EXPECT_TRUE(call->isShown()) << "an offer shows before it is answered";
  EXPECT_TRUE(call->showsVideo());
  // The offer is withdrawn before the call state is set, so what shows from here on comes from the
  // running call. Its last argument, false, makes it a call without video.
  CallManager::instance().setPendingIncoming(std::nullopt);
  CallManager::instance().setCallState(CallPhase::inCall, "peer", false);
  EXPECT_TRUE(call->isShown());
  EXPECT_FALSE(call->showsVideo());
  // Every page's bar has the action; only the one on screen pulses.
  EXPECT_TRUE(call->pulses());
  // Two readings 160 ms of test time apart must differ: this shows that the pulse moves and is not
  // merely switched on.
  const qreal from = call->pulse();
  settle();
  EXPECT_NE(call->pulse(), from);
  // It fills its own square in the bar's colour: a square stretched to the
  // bar's height would cover the bar's lower edge.
  EXPECT_EQ(call->size(), QSize(40, 40));
  // The shell's actions first, then the one the calls add.
  EXPECT_LT(bell->mapToGlobal(QPoint()).x(), avatar->mapToGlobal(QPoint()).x());
  EXPECT_LT(avatar->mapToGlobal(QPoint()).x(), call->mapToGlobal(QPoint()).x());
  nav->pushNamed("/dashboard/settings");
  ASSERT_TRUE(driveUntil(clock, [&] { return nav->currentName() == "/dashboard/settings" && !nav->isAnimating(); }));
  auto* onTop = scaffold()->findChild<CallStatusAction*>();
  // The pushed page has a frame and an action of its own, while the dashboard below keeps the
  // first one.
  ASSERT_TRUE(onTop && onTop != call);
  EXPECT_TRUE(onTop->pulses());
  EXPECT_FALSE(call->pulses());
  // Ending the call reaches both actions, the visible one and the covered one. The pulse goes back
  // to 0 and does not stop halfway, so the next call starts from rest.
  CallManager::instance().setCallState(CallPhase::idle, {});
  EXPECT_FALSE(onTop->isShown());
  EXPECT_FALSE(onTop->pulses());
  EXPECT_EQ(onTop->pulse(), 0);
  EXPECT_FALSE(call->isShown());
}

TEST_F(ShellScreenTest, SignOutFromTheDrawerReplacesEverythingWithTheSignOutPage) {
  ASSERT_NO_FATAL_FAILURE(open("/dashboard"));
  // A second route is laid over the dashboard, so that signing out has more than one page to
  // clear.
  nav->pushNamed("/dashboard/settings");
  ASSERT_TRUE(driveUntil(clock, [&] { return nav->currentName() == "/dashboard/settings" && !nav->isAnimating(); }));
  settle();
  click(openDrawer()->findChild<QWidget*>("drawer:/dashboard/logout"));
  // The sign-out page moves on to the login by itself once the session is closed, so the wait is
  // for the login and gets a longer limit than usual.
  ASSERT_TRUE(driveUntil(clock, [&] { return nav->currentName() == "/login"; }, 8000));
  EXPECT_EQ(nav->routes().size(), 1);
  // Leaving does not wait for the server, so the request may arrive after the login page is
  // already up.
  ASSERT_TRUE(backend.waitForRequest("/token/logout")) << "the revoke goes on in the background";
  // Exactly one revoke, although two pages were open.
  EXPECT_EQ(backend.requestsTo("/token/logout").size(), 1);
  EXPECT_FALSE(session().token);
}

TEST_F(ShellScreenTest, TheConversationHeaderAndTheBannerFollowTheirInputs) {
  HvConversationHeaderOptions none;
  none.title = "Chat";
  none.leading = HvConversationHeaderLeading::sidebarToggle;
  // The leading side asks for the toggle but this flag turns it off, and the flag wins.
  none.showSidebarToggle = false;
  HvConversationHeader noToggle(none);
  EXPECT_FALSE(noToggle.findChild<QToolButton*>("ai-conversations-toggle"));
  EXPECT_TRUE(noToggle.findChild<QToolButton*>("ai-chat-home")) << "with no actions the home button alone";
  EXPECT_EQ(noToggle.findChild<QWidget*>("conversation-trailing")->findChildren<QToolButton*>().size(), 1);

  HvConversationHeaderOptions back;
  back.title = "Chat";
  // No action is given for going back, which is the case the checks below are about.
  back.leading = HvConversationHeaderLeading::back;
  HvConversationHeader withBack(back);
  auto* backButton = withBack.findChild<QToolButton*>("ai-chat-back");
  ASSERT_TRUE(backButton);
  EXPECT_FALSE(backButton->isEnabled()) << "shown even without an action, disabled";

  // A controller of the test's own, so the banner follows the values set here and not the state of
  // the machine's network.
  ConnectivityController connectivity;
  HvConnectionBanner banner(false, {}, &connectivity);
  // The banner is never put on screen, so isVisible() would be false in any case. isHidden() tells
  // whether the banner has hidden itself.
  EXPECT_TRUE(banner.isHidden());
  connectivity.setValue(ConnMode::localOnly);
  EXPECT_EQ(banner.shownText(), "Local mode — no internet. Controlling devices directly on your network.");
  connectivity.setValue(ConnMode::offline);
  EXPECT_EQ(banner.shownText(), "Offline — showing last known state. Changes will sync when reconnected.");
  connectivity.setValue(ConnMode::online);
  EXPECT_TRUE(banner.isHidden());
  // The mode is online at this point, so the words come from the reconnecting flag alone.
  HvConnectionBanner reconnecting(true, {}, &connectivity);
  EXPECT_EQ(reconnecting.shownText(), "Reconnecting — showing last known data. Live updates resume automatically.");
}

// Where a key press lands: the focused widget, else the window.
void pressKey(QWidget* window, Qt::Key key) {
  QWidget* target = QApplication::focusWidget();
  QTest::keyClick(target ? target : window, key);
}

TEST_F(ShellScreenTest, EscapeClosesTheDrawer) {
  ASSERT_NO_FATAL_FAILURE(open("/dashboard/settings"));
  // Keyboard focus belongs to the active window; without one there would be no focus widget for
  // the key to reach.
  QApplication::setActiveWindow(nav.get());
  ASSERT_TRUE(openDrawer());
  pressKey(nav.get(), Qt::Key_Escape);
  settle();
  EXPECT_FALSE(scaffold()->drawer());
}

TEST_F(ShellScreenTest, TheBackArrowPointsTheWayTheLanguageReads) {
  ASSERT_NO_FATAL_FAILURE(open("/dashboard"));
  // Pushed over the dashboard because the back arrow needs a page to go back to, and home never
  // shows one.
  nav->pushNamed("/dashboard/settings");
  ASSERT_TRUE(driveUntil(clock, [&] { return nav->currentName() == "/dashboard/settings" && !nav->isAnimating(); }));
  settle();
  QToolButton* back = scaffold()->backButton();
  ASSERT_TRUE(back && back->isVisible());
  // The icon is compared as an image, since the direction of the arrow can be seen only in its
  // pixels.
  const QImage ltr = back->icon().pixmap(22, 22).toImage();
  // Set on the navigator alone: Qt hands the direction down to children that have none of their
  // own.
  nav->setLayoutDirection(Qt::RightToLeft);
  settle();
  const QImage rtl = back->icon().pixmap(22, 22).toImage();
  EXPECT_NE(rtl, ltr);
  // An exact mirror image, flipped left to right and not upside down, so the arrow keeps its shape
  // and height.
  EXPECT_EQ(rtl, ltr.mirrored(true, false));
  nav->setLayoutDirection(Qt::LeftToRight);
}

// A language chosen while a page shows (by voice, or by the assistant)
// reaches the frame at once: the open drawer with sign-out, the bar's names
// and the app bar's hints; and back.
TEST_F(ShellScreenTest, TheFrameFollowsALanguageChosenWhileItShows) {
  ASSERT_NO_FATAL_FAILURE(open("/dashboard"));
  DashboardDrawer* drawer = openDrawer();
  ASSERT_TRUE(drawer);
  // Gives an empty string when the entry or its label is missing, so the comparison fails with a
  // message and nothing is read through null.
  auto entryTitle = [&](const QString& route) {
    QWidget* e = entry(drawer, route);
    auto* label = e ? e->findChild<QLabel*>("drawer-entry-title") : nullptr;
    return label ? label->text() : QString();
  };
  // Goes over the drawer, the bar and the app bar with one catalogue, so the same checks serve
  // before the change, after it and on the way back.
  auto shown = [&](const AppLocalizations& t) {
    EXPECT_EQ(entryTitle("/dashboard/settings"), t.text(tx::navSettings));
    EXPECT_EQ(entryTitle("/dashboard/logout"), t.text(tx::coreLogout));
    ASSERT_TRUE(destination("/dashboard/messages"));
    EXPECT_EQ(destination("/dashboard/messages")->toolTip(), t.text(tx::navMessages));
    EXPECT_EQ(destination("/dashboard")->toolTip(), t.text(tx::navDashboard));
    EXPECT_EQ(scaffold()->findChild<QToolButton*>("app-bar-menu")->toolTip(), t.text(tx::a11yOpenMenu));
    EXPECT_EQ(scaffold()->findChild<QWidget*>("app-bar-account")->toolTip(), t.text(tx::coreNavAccount));
    EXPECT_EQ(scaffold()->pageTitle(), t.text(tx::navDashboard)) << "the kept tab's title";
  };
  const auto english = lookupAppLocalizations(AppLocale("en"));
  const auto german = lookupAppLocalizations(AppLocale("de"));
  // Were the two words alike, the checks in German would pass even if nothing had followed the
  // change.
  ASSERT_NE(german->text(tx::navSettings), english->text(tx::navSettings));
  shown(*english);
  // The bar's destinations are made anew; the old ones go once the loop runs.
  const auto relabel = [&](std::optional<AppLocale> locale) {
    runTask(LocaleController::instance().setLocale(locale));
    settle();
    // Processing events in a test does not deliver deferred deletes, so they are sent by hand.
    // Otherwise the old destinations would still be there to be found by name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  };
  relabel(AppLocale("de"));
  // It has to be the same drawer, since entryTitle() reads through the pointer taken before the
  // change.
  ASSERT_EQ(scaffold()->drawer(), drawer) << "the drawer stays open";
  shown(*german);
  relabel(std::nullopt);
  shown(*english);
}

// Removing a saved account from the drawer's account sheet: asked first,
// then the sheet fits its shorter list and the snack bar stands above it;
// Escape closes the sheet. Shot light, dark and Arabic.
TEST_F(ShellScreenTest, RemovingAnAccountIsConfirmedAndTheSheetFitsWhatIsLeft) {
  // The shots go to the folder named by the environment, else to the system's temporary folder,
  // each time in a subfolder "shell".
  const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("shell"));
  QDir().mkpath(dir.path());
  ASSERT_NO_FATAL_FAILURE(open("/dashboard/settings"));
  QApplication::setActiveWindow(nav.get());
  // The messenger lives in the navigator's window and is announced through a global setter, so it
  // is taken out at the end of the test, before TearDown() destroys that window.
  MessageService::setMessenger(new InWindowMessenger(nav.get()));
  struct Look {
    const char* lang;
    HalvixThemeMode mode;
    const char* suffix;
  };
  for (const Look& look : {Look{"en", HalvixThemeMode::light, "light"}, Look{"en", HalvixThemeMode::dark, "dark"},
                           Look{"ar", HalvixThemeMode::light, "ar"}}) {
    SCOPED_TRACE(look.suffix);
    runTask(LocaleController::instance().setLocale(AppLocale(look.lang)));
    runTask(AppTheme::setMode(look.mode));
    nav->setLayoutDirection(QString(look.lang) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
    // Gives the change of theme and direction a second of test time, so nothing is measured or
    // shot halfway through.
    clock.advance(Millis(1000));
    // Seeded again in each round, because the round before removed Bea Cole from the list.
    store->seed(AccountStore::savedAccountsKey,
                accountsJson({namedAccount("a", "Ann Lee", inOneHour()), namedAccount("b", "Bea Cole", inOneHour()),
                              namedAccount("c", "Cy Moss", inOneHour())}));
    DashboardDrawer* drawer = openDrawer();
    ASSERT_TRUE(drawer);
    QWidget* header = drawer->accountHeader();
    // Clicking the account header opens the sheet of saved accounts above the drawer, as a route
    // with a name of its own.
    QTest::mouseClick(header, Qt::LeftButton, {}, header->rect().center());
    ASSERT_TRUE(driveUntil(clock, [&] {
      return nav->currentName() == AccountHeader::sheetName && !nav->isAnimating() &&
             nav->findChild<QWidget*>("account-remove:b");
    }));
    settle();
    QWidget* sheet = nav->findChild<QWidget*>("halvix-bottom-sheet");
    ASSERT_TRUE(sheet);
    // Measured with three accounts in the list and compared after one is gone.
    const int fullHeight = sheet->height();

    // Cancel keeps the account; confirming removes it.
    for (bool confirm : {false, true}) {
      click(nav->findChild<QWidget*>("account-remove:b"));
      QWidget* answer = nullptr;
      // The button exists before the dialog has finished coming in, so the wait is also for the
      // end of the animation; a click during it could land beside the button.
      ASSERT_TRUE(driveUntil(clock, [&] {
        answer = nav->findChild<QWidget*>(confirm ? "halvix-dialog-confirm" : "halvix-dialog-cancel");
        return answer && answer->isVisible() && !nav->isAnimating();
      }));
      // Read while the question stands. In the second round it also proves that the cancel before
      // it removed nothing.
      EXPECT_EQ(runTask(AccountStore::listAccounts()).value_or(QList<SavedAccount>{}).size(), 3) << "asked first";
      click(answer);
      ASSERT_TRUE(driveUntil(clock, [&] {
        return nav->currentName() == AccountHeader::sheetName && !nav->isAnimating();
      }));
    }
    // The removal goes on after the dialog has closed, so the row is waited for and not expected
    // to be gone at once.
    ASSERT_TRUE(driveUntil(clock, [&] { return !nav->findChild<QWidget*>("account-remove:b"); }));
    settle();
    EXPECT_EQ(runTask(AccountStore::listAccounts()).value_or(QList<SavedAccount>{}).size(), 2);
    EXPECT_LT(sheet->height(), fullHeight) << "the sheet fits its shorter list";
    // A shorter sheet must still rest on the lower edge; shrinking from below would leave a gap
    // there.
    EXPECT_EQ(sheet->geometry().bottom(), sheet->parentWidget()->rect().bottom());
    auto* snack = nav->findChild<QWidget*>("halvix-snackbar-layer");
    ASSERT_TRUE(snack && snack->isVisible());
    // The sheet's top is mapped into the navigator, because it lies in a parent of its own and its
    // plain geometry could not be compared with the snack bar's.
    EXPECT_LE(snack->geometry().bottom(), sheet->mapTo(nav.get(), QPoint(0, 0)).y()) << "the snack bar stands above";
    EXPECT_TRUE(nav->grab().save(dir.filePath(QString("account_sheet_removed_%1.png").arg(look.suffix))));

    // The first Escape is for the sheet only. The drawer below must stay until the second, so the
    // sheet is waited for in between.
    pressKey(nav.get(), Qt::Key_Escape);
    ASSERT_TRUE(driveUntil(clock, [&] { return nav->currentName() != AccountHeader::sheetName && !nav->isAnimating(); }));
    pressKey(nav.get(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(scaffold()->drawer()) << "Escape again closes the drawer under it";
    // Five seconds let the snack bar run out, so the next look starts and is measured without it.
    clock.advance(Millis(5000));
    settle();
  }
  MessageService::setMessenger(nullptr);
  runTask(LocaleController::instance().setLocale(std::nullopt));
  nav->setLayoutDirection(Qt::LeftToRight);
  // Theme, language and messenger are shared by all tests, so each is put back to its default.
  runTask(AppTheme::setMode(HalvixThemeMode::system));
}

// A message that waits for its action stays until used, and any snack bar
// stands above the bottom bar rather than over its places.
TEST_F(ShellScreenTest, SnackBarsStandAboveTheBottomBar) {
  ASSERT_NO_FATAL_FAILURE(open("/dashboard"));
  MessageService::setMessenger(new InWindowMessenger(nav.get()));
  MainBottomNav* bar = bottomNav();
  ASSERT_TRUE(bar && bar->isVisible());
  // The upper edge of the bar in the navigator's coordinates; both kinds of message must end above
  // this line.
  const int barTop = bar->mapTo(nav.get(), QPoint(0, 0)).y();

  MessageOptions withAction;
  // The action is what makes the message wait for the user, and with it the messenger takes its
  // lasting form.
  withAction.action = SnackBarAction{"Open", [] {}};
  MessageService::show("Relayed message from Sam", withAction);
  settle();
  InWindowMessenger* messenger = MessageService::messenger();
  ASSERT_TRUE(messenger && messenger->isVisible());
  EXPECT_LE(messenger->geometry().bottom(), barTop) << "the waiting message";
  // Cleared by hand because it would not go by itself, and the passing snack bar below has to be
  // measured alone.
  messenger->removeAll();

  MessageService::show("Saved");
  settle();
  auto* snack = nav->findChild<QWidget*>("halvix-snackbar-layer");
  ASSERT_TRUE(snack && snack->isVisible());
  EXPECT_LE(snack->geometry().bottom(), barTop) << "a passing snack bar";
  // Lets the snack bar run out on the test clock before the messenger is taken away.
  clock.advance(Millis(5000));
  settle();
  MessageService::setMessenger(nullptr);
}

// The shell with the drawer open, in two designs, light and dark.
// A page whose screen is still to come, as the settings tab opens it: its
// back arrow sits where the reader starts, in each look.
TEST_F(ShellScreenTest, APlaceholderPageInEachLook) {
  ASSERT_NO_FATAL_FAILURE(open("/dashboard"));
  // Pushed over the dashboard and not opened alone, so that there is a way back for the arrow to
  // show.
  nav->pushNamed("/notification");
  ASSERT_TRUE(driveUntil(clock, [&] { return nav->currentName() == "/notification" && !nav->isAnimating(); }));
  settle();
  const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("shell"));
  QDir().mkpath(dir.path());
  // A null locale stands for the system's language and left to right; the one look that names a
  // locale is also the one laid out right to left.
  struct Look {
    HalvixThemeMode mode;
    const char* locale;
    const char* name;
  };
  for (const Look& look : {Look{HalvixThemeMode::light, nullptr, "light"}, Look{HalvixThemeMode::dark, nullptr, "dark"},
                           Look{HalvixThemeMode::light, "ar", "ar"}}) {
    SCOPED_TRACE(look.name);
    runTask(AppTheme::setMode(look.mode));
    runTask(LocaleController::instance().setLocale(look.locale ? std::optional<AppLocale>(AppLocale(look.locale))
                                                               : std::nullopt));
    nav->setLayoutDirection(look.locale ? Qt::RightToLeft : Qt::LeftToRight);
    clock.advance(Millis(1000));
    settle();
    // The page stands in the signed-in frame, whose back arrow leads home.
    QWidget* back = page()->findChild<QWidget*>("app-bar-back");
    ASSERT_TRUE(back && back->isVisible());
    // Measured within the page, so the check compares with the middle of its width: on a page 1000
    // wide the arrow starts beyond 500 in Arabic and before it otherwise.
    const int x = back->mapTo(page(), QPoint(0, 0)).x();
    if (look.locale) {
      EXPECT_GT(x, page()->width() / 2) << "on the right, right to left";
    } else {
      EXPECT_LT(x, page()->width() / 2);
    }
    EXPECT_TRUE(nav->grab().save(dir.filePath(QStringLiteral("placeholder_page_%1.png").arg(QLatin1String(look.name)))));
  }
  nav->setLayoutDirection(Qt::LeftToRight);
  runTask(LocaleController::instance().setLocale(std::nullopt));
  runTask(AppTheme::setMode(HalvixThemeMode::system));
}

// Every route of the table, the tabs and the names that carry data, opened
// as a person would find them: each shows words in the user's language (a
// designed page where the screen is not built yet, with its section's title
// and a way back), never a route or the name of a class.
TEST_F(ShellScreenTest, EveryRouteShowsWordsNeverARouteOrAClassName) {
  QStringList routes = DashboardShell::tabRoutes();
  // Signing out is left out, because opening that page ends the session the other routes need.
  for (const NamedRoute& r : AppRouteTable::namedRoutes())
    if (r.name != "/dashboard/logout") routes << r.name;
  // Names that carry data in the path or the query, and one that nobody registered, so the pattern
  // step and the unknown page of the route factory are walked too.
  routes << "/dashboard/wallet/eur" << "/dashboard/camera/c1" << "/dashboard/extension/x1" << "/dashboard/ir/r1"
         << "/dashboard/products/p1" << "/dashboard/invite/t1" << "/qr-login?sid=s1" << "/nowhere";
  QStringList screens = {"DashboardShell", "DashboardScreen", "DevicesScreen", "CamerasScreen",
                         "UnifiedMessagesScreen", "AiHubScreen", "WalletCurrencyScreen", "InvitationAcceptScreen",
                         "QrApproveLoginScreen"};
  // Adds the class names from the table itself, so a newly registered screen is looked for without
  // a change here.
  for (const NamedRoute& r : AppRouteTable::namedRoutes()) screens << r.screen;
  // Collects the texts of labels and buttons. Visibility is judged relative to the page, so the
  // words of hidden tabs do not count, while a text scrolled out of view still does.
  const auto shownTexts = [&] {
    QStringList out;
    for (QLabel* l : page()->findChildren<QLabel*>())
      if (l->isVisibleTo(page()) && !l->text().isEmpty()) out << l->text();
    for (QAbstractButton* b : page()->findChildren<QAbstractButton*>())
      if (b->isVisibleTo(page()) && !b->text().isEmpty()) out << b->text();
    return out;
  };
  // Finds a slash at the start of the text or after a space, followed by a small letter:
  // "/dashboard/ir" matches, "and/or" does not, as its slash follows a letter.
  const QRegularExpression routeLike(R"((^|\s)/[a-z][a-z0-9-]*(/|\b))");
  // The second language is there to catch words that are fixed in English and would look right in
  // the first round.
  for (const char* locale : {"en", "ar"}) {
    runTask(LocaleController::instance().setLocale(AppLocale(locale)));
    for (const QString& route : routes) {
      SCOPED_TRACE(route.toStdString() + " " + locale);
      nav->pushNamedAndRemoveAll(route);
      // Waits for a page at rest and does not ask for its name, since a route with data or an
      // unknown one may end up under another.
      ASSERT_TRUE(driveUntil(clock, [&] { return page() && !nav->isAnimating(); }));
      settle();
      const QStringList texts = shownTexts();
      ASSERT_FALSE(texts.isEmpty());
      for (const QString& text : texts) {
        EXPECT_FALSE(routeLike.match(text).hasMatch()) << text.toStdString();
        for (const QString& screen : screens) EXPECT_FALSE(text.contains(screen)) << text.toStdString();
      }
      // A screen that is not built says so, and its page (not a tab's) has a way back.
      PlaceholderScreen* soon = dynamic_cast<PlaceholderScreen*>(page());
      // If the page itself is no placeholder, one may stand inside a frame. The first one found
      // decides which way back is expected below.
      for (QWidget* w : page()->findChildren<QWidget*>())
        if (!soon) soon = dynamic_cast<PlaceholderScreen*>(w);
      if (soon) {
        const QString comingSoon = AppLocalizations::of(soon).text(tx::coreComingSoonTitle);
        if (QLatin1String(locale) != "en") {
          EXPECT_NE(comingSoon, "Coming soon") << "in the user's language";
        }
        EXPECT_TRUE(texts.contains(comingSoon)) << texts.join(" | ").toStdString();
        // A placeholder that is the whole page has a bar with its own back arrow. One inside a
        // frame relies on the frame's menu button.
        if (soon == page()) {
          EXPECT_TRUE(soon->findChild<QWidget*>("halvix-app-bar-back"));
        } else {
          EXPECT_TRUE(page()->findChild<QWidget*>("app-bar-menu")) << "the drawer leads on";
        }
      }
    }
  }
  runTask(LocaleController::instance().setLocale(std::nullopt));
}

// The screens that exist but whose opener is not built yet are rows of the
// page that will hold them, and each row opens its screen.
TEST_F(ShellScreenTest, ComingSoonPagesListTheScreensTheyWillHoldAndOpenThem) {
  int opened = 0;
  // The title is given as a function of the catalogue and not as text, so the row can be worded in
  // the language in use.
  PlaceholderScreen::addEntry("/dashboard/configuration",
                              ComingSoonEntry::route("ir-devices", "hub", [](const AppLocalizations& t) {
                                return t.text(tx::devicesIrDevicesTitle);
                              }, "/dashboard/ir"));
  ComingSoonEntry custom;
  custom.key = "custom";
  custom.icon = "bolt";
  custom.title = [](const AppLocalizations& t) { return t.text(tx::settingsShortcutsLabel); };
  // This entry runs code of its own in place of a route. The counter shows that one click calls it
  // once.
  custom.open = [&opened](QWidget*) { ++opened; };
  // Both entries are added before the page opens, so it has them when it builds its rows.
  PlaceholderScreen::addEntry("/dashboard/configuration", custom);
  ASSERT_NO_FATAL_FAILURE(open("/dashboard/configuration"));
  QWidget* rows = page()->findChild<QWidget*>("coming-soon-entries");
  ASSERT_TRUE(rows);
  QStringList titles;
  for (QLabel* l : rows->findChildren<QLabel*>("halvix-settings-row-title")) titles << l->text();
  // The whole list is compared, so the rows must come in the order they were added, with nothing
  // else between them.
  EXPECT_EQ(titles, (QStringList{"IR devices", "Shortcuts"}));
  // The custom row is clicked first because it stays on the page; the other one leaves it.
  click(page()->findChild<QWidget*>("coming-soon-entry:custom"));
  EXPECT_EQ(opened, 1);
  click(page()->findChild<QWidget*>("coming-soon-entry:ir-devices"));
  ASSERT_TRUE(driveUntil(clock, [&] { return nav->currentName() == "/dashboard/ir" && !nav->isAnimating(); }));
  EXPECT_EQ(nav->routes().size(), 2) << "pushed over the page that holds it";
}

// Escape closes the drawer wherever a click inside it left the keyboard (a
// group's heading hands it to the list), and on a pushed page it goes back.
TEST_F(ShellScreenTest, EscapeClosesTheDrawerAfterAClickOnAGroupAndLeavesAPushedPage) {
  ASSERT_NO_FATAL_FAILURE(open("/dashboard"));
  // This test depends on where the keyboard focus really goes, so the window is made active and
  // waited for before anything is clicked.
  nav->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(nav.get()));
  DashboardDrawer* drawer = openDrawer();
  ASSERT_TRUE(drawer);
  click(drawer->findChild<QWidget*>("drawer-group-head:account"));
  // The account group starts open, so one click on its heading closes it, and the focus moves on
  // to another widget.
  EXPECT_FALSE(drawer->accountExpanded());
  // The key is sent to whatever holds the focus after the click, so there has to be such a widget.
  ASSERT_TRUE(QApplication::focusWidget());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  settle();
  EXPECT_FALSE(scaffold()->drawer());

  nav->pushNamed("/dashboard/settings");
  ASSERT_TRUE(driveUntil(clock, [&] { return nav->routes().size() == 2 && !nav->isAnimating(); }));
  settle();
  // Sent to a plain label, which does not use the key itself, so it travels up through the parents
  // until the page or the navigator takes it.
  QTest::keyClick(page()->findChild<QLabel*>(), Qt::Key_Escape);
  ASSERT_TRUE(driveUntil(clock, [&] { return nav->routes().size() == 1 && !nav->isAnimating(); }));
}

// A page that is no section of its own marks the tab it was opened from;
// a page opened from home marks Home, and a section that is not on the bar
// (a drawer destination) marks nothing.
TEST_F(ShellScreenTest, APageOpenedFromATabMarksThatTabOnTheBar) {
  // The frame names its own route as the current one, a route that is not on the bar. What the bar
  // marks must therefore come from the page beneath.
  AppRoutes::setScreenBuilder("DeviceActionsScreen", [](const RouteTarget&, Route&) -> QWidget* {
    DashboardScaffoldOptions o;
    o.title = "Schedule";
    o.currentRoute = "/dashboard/device-actions";
    o.body = new QLabel("schedule body");
    return new DashboardScaffold(std::move(o));
  });
  struct Case {
    const char* from;
    const char* pushed;
    int selected;
  };
  // The number is the bar's index. The same schedule page marks 1 from devices, 2 from messages
  // and 0 from home. Settings is a section of its own and gives -1 even when opened from devices.
  const Case cases[] = {{"/dashboard/devices", "/dashboard/device-actions", 1},
                        {"/dashboard/messages", "/dashboard/device-actions", 2},
                        {"/dashboard", "/dashboard/device-actions", 0},
                        {"/dashboard", "/dashboard/settings", -1},
                        {"/dashboard/devices", "/dashboard/settings", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " > " + c.pushed);
    ASSERT_NO_FATAL_FAILURE(open(c.from));
    nav->pushNamed(c.pushed);
    // The count is checked and not the name: two routes mean that the page lies over the tab it
    // was opened from.
    ASSERT_TRUE(driveUntil(clock, [&] { return nav->routes().size() == 2 && !nav->isAnimating(); }));
    settle();
    EXPECT_EQ(qobject_cast<MainBottomNav*>(scaffold()->bottomNav())->selectedIndex(), c.selected);
  }
  // Builders are registered globally, so the schedule page is taken out again for the tests that
  // follow.
  AppRoutes::setScreenBuilder("DeviceActionsScreen", {});
}

// A page's floating button covers none of its rows, wherever the list is
// scrolled, in either reading direction; a page that hides its button gets
// the room back.
TEST_F(ShellScreenTest, TheFloatingButtonCoversNoRowOfThePage) {
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
    auto* list = new QScrollArea;
    // Lets the rows take the full width of the view, so they would reach under the button if the
    // frame did not make room for it.
    list->setWidgetResizable(true);
    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    // Thirty rows of 44 make at least 1320 pixels against a frame 520 high, so the list is sure to
    // scroll.
    for (int i = 0; i < 30; ++i) {
      // Rows as wide as the page, as every list draws them.
      auto* row = new QToolButton;
      row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      row->setFixedHeight(44);
      column->addWidget(row);
    }
    list->setWidget(rows);
    auto* add = new QToolButton;
    add->setText("Add device");
    add->setFixedSize(150, 40);
    DashboardScaffoldOptions o;
    o.title = "Device Settings";
    o.currentRoute = "/dashboard/configuration";
    o.body = list;
    o.floatingActionButton = add;
    // The frame takes over the list and the button through its options. It is destroyed at the end
    // of each round, before the next direction is tried.
    auto frame = std::make_unique<DashboardScaffold>(std::move(o), nav.get());
    frame->setLayoutDirection(direction);
    frame->setGeometry(0, 0, 700, 520);
    frame->show();
    settle();
    const QRect button = add->geometry();
    // The button keeps 16 pixels from the side where a line ends. Left to right, in a frame 700
    // wide, its last column is 683, since 700 - 683 - 1 = 16; right to left it starts at 16.
    EXPECT_EQ(direction == Qt::RightToLeft ? button.left() : frame->width() - button.right() - 1, 16);
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // The top, the end and two places between; the extra 7 pixels make it likely that rows are cut
    // at the edge of the view and do not line up with it.
    for (const int value : {0, bar->maximum() / 3, bar->maximum() / 2 + 7, bar->maximum()}) {
      bar->setValue(value);
      settle();
      for (QToolButton* row : rows->findChildren<QToolButton*>()) {
        // Takes the row's place in the frame and cuts it to the visible part of the list. A row
        // scrolled out of view gives an empty rectangle, which intersects nothing.
        const QRect shown = QRect(row->mapTo(frame.get(), QPoint(0, 0)), row->size())
                                .intersected(QRect(list->viewport()->mapTo(frame.get(), QPoint(0, 0)), list->viewport()->size()));
        EXPECT_FALSE(shown.intersects(button)) << "scrolled to " << value << ": a row at " << shown.y();
      }
    }
    // Taken while the button shows, to be compared with the list's lower edge once it is hidden.
    const int bodyBottom = list->geometry().bottom();
    add->hide();
    settle();
    // The list must grow by more than the button's own height of 40, as the margin around the
    // button is given back as well.
    EXPECT_GT(list->geometry().bottom(), bodyBottom + 40) << "the room the button took";
  }
}

// The drawer's language entry offers every language by its own name and
// applies the one tapped; its theme entry holds the theme picker.
TEST_F(ShellScreenTest, TheDrawerChangesTheLanguageAndHoldsTheThemePicker) {
  ASSERT_NO_FATAL_FAILURE(open("/dashboard"));
  // Kept because the frame outlives the drawer: after the click it can still be asked whether the
  // drawer has closed.
  DashboardScaffold* home = scaffold();
  DashboardDrawer* drawer = openDrawer();
  ASSERT_TRUE(drawer);
  EXPECT_TRUE(drawer->shownRoutes().contains("/dashboard/ai-rooms"));
  click(drawer->findChild<QWidget*>("drawer-choice:language"));
  EXPECT_FALSE(home->drawer());
  QWidget* sheet = nullptr;
  // Searched from the window down, so the sheet is found whichever widget holds it.
  ASSERT_TRUE(driveUntil(clock, [&] { return (sheet = nav->window()->findChild<QWidget*>("language-sheet")) != nullptr; }));
  QStringList names;
  for (QLabel* l : sheet->findChildren<QLabel*>("halvix-settings-row-title")) names << l->text();
  // The list is compared in full and in order, with the system's choice first. No entry but that
  // one is translated, so a user can find their language in a frame they cannot read.
  EXPECT_EQ(names, (QStringList{"System default", "English", "Deutsch", "Français", "Italiano", "Español", "简体中文",
                                "فارسی", "العربية"}));
  click(sheet->findChild<QWidget*>("language-sheet:de"));
  // The choice is stored by a task, so the controller is asked until it holds German.
  ASSERT_TRUE(driveUntil(clock, [&] {
    const auto chosen = LocaleController::instance().locale();
    return chosen && chosen->languageCode() == "de";
  }));
  ASSERT_TRUE(driveUntil(clock, [&] { return nav->routes().size() == 1 && !nav->isAnimating(); })) << "the sheet closed";
  settle();
  // The widgets that stood follow: dates and calendars read in the new language.
  EXPECT_EQ(page()->locale().language(), QLocale::German);
  // Narrow, the designs wrap onto more rows: every choice stays whole in view.
  nav->resize(420, 800);
  settle();
  click(openDrawer()->findChild<QWidget*>("drawer-choice:appearance"));
  QWidget* appearance = nullptr;
  ASSERT_TRUE(driveUntil(clock, [&] {
    return (appearance = nav->window()->findChild<QWidget*>("appearance-sheet")) != nullptr;
  }));
  settle();
  auto* picker = appearance->findChild<HalvixThemePicker*>();
  ASSERT_TRUE(picker);
  const QList<QAbstractButton*> choices = picker->findChildren<QAbstractButton*>();
  // Guards the loop below, which would pass with nothing checked if the picker had no buttons.
  ASSERT_GT(choices.size(), 5);
  for (QAbstractButton* choice : choices) {
    SCOPED_TRACE(choice->objectName().toStdString());
    EXPECT_TRUE(choice->isVisibleTo(picker));
    const QRect inParent = choice->parentWidget()->rect();
    // A widget's geometry is given in its parent's coordinates, so it can be held directly against
    // the parent's own rectangle.
    EXPECT_TRUE(inParent.contains(choice->geometry())) << "cut by the row that holds it";
  }
  // The sheet is as tall as what it holds, up to its cap, and scrolls only past it.
  auto* scroll = nav->window()->findChild<QScrollArea*>("halvix-bottom-sheet-scroll");
  QWidget* panel = nav->window()->findChild<QWidget*>("halvix-bottom-sheet");
  ASSERT_TRUE(scroll && panel);
  // A scroll range above zero means that something did not fit, and that is allowed only when the
  // panel has already grown to its maximum height.
  if (scroll->verticalScrollBar()->maximum() > 0) {
    EXPECT_EQ(panel->height(), panel->maximumHeight());
  }
  const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("shell"));
  QDir().mkpath(dir.path());
  EXPECT_TRUE(nav->grab().save(dir.filePath(QStringLiteral("appearance_sheet_narrow.png"))));
  runTask(LocaleController::instance().setLocale(std::nullopt));
}

TEST_F(ShellScreenTest, Shots) {
  // Sets the counts before the page opens, one small and one above 99, so both forms of the badge
  // can appear in the shots.
  UnreadService::instance().setDmCount(4);
  UnreadService::instance().setIncomingConnCount(120);
  ASSERT_NO_FATAL_FAILURE(open("/dashboard"));
  const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("shell"));
  QDir().mkpath(dir.path());
  for (auto design : {HalvixDesign::tidal, HalvixDesign::horizon}) {
    runTask(AppTheme::setDesign(design));
    for (auto mode : {HalvixThemeMode::light, HalvixThemeMode::dark}) {
      runTask(AppTheme::setMode(mode));
      // A second of test time lets the change of design or mode finish before the picture is
      // taken.
      clock.advance(Millis(1000));
      settle();
      // The drawer from the round before is still open; closing it first means each shot has one
      // built under the current look.
      scaffold()->closeDrawer();
      DashboardDrawer* drawer = openDrawer();
      // The saved name reaches the header a little later than the drawer opens, so the shot waits
      // for it.
      ASSERT_TRUE(driveUntil(clock, [&] { return drawer->accountHeader()->shownName() == "Ann Lee"; }));
      settle();
      const QString name = QString("shell_drawer_%1_%2.png")
                               .arg(design == HalvixDesign::tidal ? "tidal" : "horizon",
                                    mode == HalvixThemeMode::light ? "light" : "dark");
      EXPECT_TRUE(nav->grab().save(dir.filePath(name)));
    }
  }
  scaffold()->closeDrawer();
  settle();
  EXPECT_TRUE(nav->grab().save(dir.filePath("shell_home.png")));
  // Right to left: the drawer opens from the right.
  runTask(LocaleController::instance().setLocale(AppLocale("ar")));
  settle();
  // The direction is set by hand beside the language, since this navigator stands alone and is not
  // told by the app.
  nav->setLayoutDirection(Qt::RightToLeft);
  ASSERT_NO_FATAL_FAILURE(open("/dashboard/messages"));
  DashboardDrawer* rtl = openDrawer();
  ASSERT_TRUE(rtl);
  // QRect counts its right edge as the last column inside, so a drawer flush with a frame 1000
  // wide ends at 999.
  EXPECT_EQ(rtl->geometry().right(), scaffold()->width() - 1);
  // Every entry speaks the language, the subscription's too.
  QWidget* subscription = entry(rtl, "/dashboard/subscription");
  ASSERT_TRUE(subscription);
  // The word is written out here and not read from the catalogue, so an entry that fell back to
  // English would be noticed.
  EXPECT_EQ(subscription->findChild<QLabel*>("drawer-entry-title")->text(), QString::fromUtf8("الاشتراك"));
  EXPECT_TRUE(nav->grab().save(dir.filePath("shell_drawer_rtl.png")));
  // Language, mode and design are kept outside the fixture, so each is set back before the next
  // test.
  runTask(LocaleController::instance().setLocale(std::nullopt));
  nav->setLayoutDirection(Qt::LeftToRight);
  runTask(AppTheme::setMode(HalvixThemeMode::system));
  runTask(AppTheme::setDesign(HalvixDesign::tidal));
}

}  // namespace
