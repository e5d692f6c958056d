// Where the application goes at start, driven by the stored session and the
// backend's answers to the session check.

#include "nav_test_support.h"
#include "support/test_world.h"

#include "core/app_root/account_session.h"
#include "core/di/app_modules.h"
#include "core/di/app_ranks.h"
#include "core/i18n/locale_controller.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_push_bridge.h"
#include "features/calls/services/caller_name_cache.h"
#include "core/services/cameras/local_ai_runner_service.h"
#include "core/services/notifications/push_permission_outcome.h"
#include "core/services/realtime/realtime_warmup.h"
#include "core/shared/navigation/logging_navigator_observer.h"
#include "shell/navigation/my_app.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/auth/fresh_install_guard.h"
#include "core/shared/services/auth/saved_accounts_marker.h"
#include "shell/startup/app_startup.h"
#include "shell/startup/splash_screen.h"
#include "shell/links/app_link_service.h"
#include "core/shared/services/push/push_token_service.h"
#include "core/theme/app_theme.h"
#include "features/agent_relay/services/agent_relay_inbox.h"
#include "l10n/keys/app.h"
#include "support/glyph_check.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QStringList>
#include <QString>

#include <stdexcept>

namespace {

// Runs MyApp in the world that TestWorld sets up. A test first arranges the stored session and the
// backend's answers, then calls start(), because the new application goes to work on whatever it
// finds. Waiting goes through settle and settleUntil on the test's clock.
class SplashTest : public TestWorld {
protected:
  // Builds and sizes the window but does not show it; tests that depend on painting call
  // app->show() themselves.
  void start() {
    app = std::make_unique<MyApp>();
    app->resize(800, 600);
  }
  // Reads through app, so it may be called only after start().
  Navigator* nav() const { return app->navigator(); }
  // The splash sits on the route "/", so another name on top means that a destination was chosen,
  // not which one.
  bool routedAway() const { return nav()->currentName() != "/"; }
  int refreshes() const { return int(backend.requestsTo("/token/refresh").size()); }
  // The signed-in start asks the account's services to start; the stand-ins
  // among them never claim to run. The camera AI runner and the relay inbox start for real.
  bool servicesStarted() const {
    // All five conditions must hold, and the warm-up count must be exactly 1, so a second warm-up
    // also gives false. A false answer means that at least one is missing, not that nothing was
    // started.
    const bool asked = CallManager::instance().initializeCount() >= 1 && RealtimeWarmup::warmCount() == 1 &&
                       LocalAiRunnerService::instance().hasStarted() &&
                       AgentRelayInbox::instance().isListening() && bool(AgentRelayInbox::instance().onOpen);
    // Checked on each call, also where the caller expects false.
    EXPECT_FALSE(CallManager::instance().hub().isConnected());
    return asked;
  }

  void TearDown() override {
    // The application goes first, while the world it runs in still stands.
    app.reset();
    TestWorld::TearDown();
  }

  // Owned by the fixture. Tests with several starts reset it before restartApp(), so two
  // applications never overlap.
  std::unique_ptr<MyApp> app;
};

TEST_F(SplashTest, RoutesByTheStoredSession) {
  // Both expired kinds store the same token with an expiry one hour back; only the backend's
  // answer to the refresh tells them apart.
  enum class Stored { none, usable, expiredRefreshes, expiredRefused };
  struct Case {
    const char* label;
    Stored stored;
    QString route;
    // Whether at least one refresh request reached the backend; the number is not compared.
    bool refreshed;
    bool servicesStarted;
    // Whether a token is still stored once the first route is up. A refused refresh must remove
    // it.
    bool sessionKept;
  };
  const std::vector<Case> cases = {
      {"no session", Stored::none, "/login", false, false, false},
      {"usable session", Stored::usable, "/dashboard", false, true, true},
      {"expired, refreshed", Stored::expiredRefreshes, "/dashboard", true, true, true},
      {"expired, refresh refused", Stored::expiredRefused, "/login", true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    app.reset();
    restartApp();
    switch (c.stored) {
      case Stored::none: break;
      // The expiry lies an hour ahead, so the row expects no refresh request at all.
      case Stored::usable: signIn("u1", "access-1", "refresh-1", hoursFromNow(1)); break;
      case Stored::expiredRefreshes:
        // An expiry in the past makes the session check ask the backend. The answer carries
        // access-2, which must have replaced access-1 in the store by the end of the row.
        signIn("u1", "access-1", "refresh-1", hoursFromNow(-1));
        backend.on("POST", "/token/refresh", refreshAnswer("access-2"));
        break;
      case Stored::expiredRefused:
        signIn("u1", "access-1", "refresh-1", hoursFromNow(-1));
        backend.on("POST", "/token/refresh", refusal());
        break;
    }
    QString linkSawRoute;
    // Registered before the start, so that it is held until the links are ready. It notes the
    // route on top at that moment: had it run while the splash was still up, it would have noted
    // "/" and the comparison below would fail.
    AppLinkService::instance().whenReady([&] { linkSawRoute = nav()->currentName(); });
    start();
    // Waits for both events, since the route and the link callback need not come in the same step.
    // The callback writes to a local of this row, so it has to have run before the row ends.
    ASSERT_TRUE(settleUntil(clock, [&] { return routedAway() && !linkSawRoute.isEmpty(); }));
    EXPECT_EQ(nav()->currentName(), c.route);
    EXPECT_EQ(linkSawRoute, c.route) << "a held link is replayed over the first route";
    // One route means that the destination took the splash's place instead of being pushed over
    // it, so nothing can lead back to "/".
    EXPECT_EQ(nav()->routes().size(), 1) << "the splash leaves the navigator";
    EXPECT_EQ(refreshes() > 0, c.refreshed);
    EXPECT_EQ(servicesStarted(), c.servicesStarted);
    EXPECT_FALSE(CallerNameCache::instance().isWarm()) << "the backend lists nobody here, so it never claims warm";
    EXPECT_EQ(session().token.has_value(), c.sessionKept);
    EXPECT_TRUE(AppLinkService::instance().isReady());
    if (c.stored == Stored::expiredRefreshes) {
      EXPECT_EQ(session().token.value_or(""), "access-2");
    }
    if (c.stored == Stored::expiredRefused) {
      EXPECT_FALSE(ApiClient::inColdStartGrace()) << "the grace ends on /login";
    }
    EXPECT_EQ(LoggingNavigatorObserver::currentRouteName(), c.route);
  }
}

// Only the user id is seeded. Without a token the start ends on /login, yet the push registration
// still runs for u7.
TEST_F(SplashTest, AStoredUserIdRegistersForPushWithoutAToken) {
  store->seed("auth_user_id", "u7");
  start();
  ASSERT_TRUE(settleUntil(clock, [&] { return routedAway(); }));
  EXPECT_EQ(nav()->currentName(), "/login");
  // The registration may finish after the route has changed, so what is left is run out before its
  // outcome is read.
  settle(clock);
  EXPECT_EQ(pushPermissionOutcome().value(), PushPermissionOutcome::unsupported);
}

TEST_F(SplashTest, AStoredCallPushBringsTheCallConsoleUp) {
  signIn("u1", "access-1", "refresh-1", hoursFromNow(1));
  // The key is built from the user id, so the waiting call belongs to u1, the account signed in
  // above.
  Preferences::instance().setString(CallPushBridge::pendingKey("u1"), R"({"callId":"c-1","callerId":"u2"})");
  start();
  // Waits for the messages route itself; routedAway() would already be true at /dashboard, before
  // the call console is up.
  ASSERT_TRUE(settleUntil(clock, [&] { return nav()->currentName() == "/dashboard/messages"; }));
  const auto routes = nav()->routes();
  // The dashboard lies beneath the console.
  ASSERT_EQ(routes.size(), 2);
  EXPECT_EQ(routes[0]->name(), "/dashboard");
  EXPECT_EQ(routes[1]->arguments().toMap().value("callRestore"), QVariant(true));
  EXPECT_EQ(routes[1]->transition(), RouteTransition::instant()) << "a call restore shows at once";
  // The stored push is used up, so the next start does not bring the same call back.
  EXPECT_FALSE(Preferences::instance().contains(CallPushBridge::pendingKey("u1")));
}

// What the probe module's steps saw of the splash's own when they ran: the
// call manager's starts and the realtime warm-ups so far.
struct RestoredSeen {
  QString who;
  int callStarts = 0;
  int warmUps = 0;
};
// The list lives as long as the process, so a test clears it before it starts the application.
QList<RestoredSeen>& restoredSeen() {
  static QList<RestoredSeen> seen;
  return seen;
}

// Registers three steps against their expected order: the one noted as "after realtime" comes
// first here but has to run last of the two that note anything.
void installRestoredProbe(AppModules::Module& app) {
  const auto note = [](const char* who) {
    // The step keeps only the pointer, which stays valid because the callers pass string literals.
    return [who] {
      restoredSeen().append({QLatin1String(who), CallManager::instance().initializeCount(), RealtimeWarmup::warmCount()});
    };
  };
  app.startUp(StartUpStage::sessionRestored, AppRanks::realtimeRestore + 1, note("after realtime"));
  app.startUp(StartUpStage::sessionRestored, AppRanks::callsRestore - 1, note("before calls"));
  // Throws just after the calls step. The realtime and relay steps come later by rank, so they
  // show whether one failure stops the rest.
  app.startUp(StartUpStage::sessionRestored, AppRanks::callsRestore + 1, [] { throw std::runtime_error("probe"); });
}

// Takes the probe's place under the same name when the test ends, so that later tests get no steps
// from it.
void installNoRestoredSteps(AppModules::Module&) {}

TEST_F(SplashTest, ARestoredSessionRunsTheModulesStepsAmongItsOwnByRank) {
  AppModules::install(QStringLiteral("restored_probe"), &installRestoredProbe);
  // A destructor does the clean-up because a failed ASSERT returns from the test early, and the
  // probe must be gone then too.
  struct Uninstall {
    ~Uninstall() { AppModules::install(QStringLiteral("restored_probe"), &installNoRestoredSteps); }
  } uninstall;
  restoredSeen().clear();
  signIn("u1", "access-1", "refresh-1", hoursFromNow(1));
  start();
  ASSERT_TRUE(settleUntil(clock, [&] { return routedAway(); }));
  EXPECT_EQ(nav()->currentName(), "/dashboard") << "a step that fails neither stops the others nor the route";
  const QList<RestoredSeen> seen = restoredSeen();
  ASSERT_EQ(seen.size(), 2);
  EXPECT_EQ(seen[0].who, "before calls") << "by rank, not in the order they registered";
  // Compared as a difference, so starts of the calls engine from before the first probe step do
  // not matter: n before the calls step, n + 1 after it.
  EXPECT_EQ(seen[1].callStarts, seen[0].callStarts + 1) << "the account's calls start between the two";
  // The warm-up has not happened before the calls step and has happened once by the step ranked
  // just after realtime.
  EXPECT_EQ(seen[0].warmUps, 0);
  EXPECT_EQ(seen[1].warmUps, 1);
  EXPECT_TRUE(AgentRelayInbox::instance().isListening()) << "the relay's own step ran after the failing one";
}

// Which accounts the probe module's signed-in step ran for.
QStringList& signedInRuns() {
  // Shared by the process, like the list above, and cleared by the test that uses it.
  static QStringList runs;
  return runs;
}

void installSignedInProbe(AppModules::Module& app) {
  // Asks for the current session when the step runs, not when it is registered, so one
  // registration serves u1, u2 and u3 in turn.
  app.startUp(StartUpStage::signedIn, 1, [] { signedInRuns().append(AccountSession::current().userId()); });
}

void installNoSignedInSteps(AppModules::Module&) {}

// A session restored before the background services listen began unheard:
// the services ask for it again, and no session has its steps run twice.
TEST_F(SplashTest, TheSignedInStepsRunOnceForEachSessionAlsoForOneThatBeganUnheard) {
  AppModules::install(QStringLiteral("signed_in_probe"), &installSignedInProbe);
  struct Uninstall {
    ~Uninstall() { AppModules::install(QStringLiteral("signed_in_probe"), &installNoSignedInSteps); }
  } uninstall;
  signedInRuns().clear();
  runSignedInSteps(AccountSession::currentIfAny());
  EXPECT_TRUE(signedInRuns().isEmpty()) << "no one signed in";
  signIn("u1", "access-1", "refresh-1", hoursFromNow(1));
  runSignedInSteps(AccountSession::currentIfAny());
  // The second call for the same session must add nothing, so the list holds u1 once.
  runSignedInSteps(AccountSession::currentIfAny());
  EXPECT_EQ(signedInRuns(), QStringList{"u1"});
  signIn("u2", "access-2", "refresh-2", hoursFromNow(1));
  runSignedInSteps(AccountSession::currentIfAny());
  EXPECT_EQ(signedInRuns(), (QStringList{"u1", "u2"})) << "the next account's session is a new one";

  // A start with a stored session: the live session began signed out and
  // takes the stored user, which the signed-in steps hear.
  AuthStorage::leaveAccount();
  // After the account is left there is still a session object, but it has no user.
  AccountSession* restored = AccountSession::currentIfAny();
  ASSERT_TRUE(restored && !restored->isSignedIn());
  QList<AccountSession*> adopted;
  // The session is also the connection's context object, so the connection ends when that session
  // is destroyed.
  QObject::connect(&AccountSession::events(), &AccountSessionEvents::userAdopted, restored,
                   [&adopted](AccountSession* session) { adopted << session; });
  // An empty id is not taken, u3 is, and u4 comes too late because the session already has its
  // user. Three calls therefore give one event.
  AccountSession::adoptUser(QString());
  AccountSession::adoptUser(QStringLiteral("u3"));
  AccountSession::adoptUser(QStringLiteral("u4"));
  EXPECT_EQ(adopted, QList<AccountSession*>{restored}) << "once, for the user it took";
  EXPECT_EQ(restored->userId(), "u3");
  // The session is the same object as before it took its user. Its steps have not run yet, so u3
  // is added now.
  runSignedInSteps(restored);
  EXPECT_EQ(signedInRuns(), (QStringList{"u1", "u2", "u3"}));
}

TEST_F(SplashTest, TheWatchdogRoutesWhenTheSessionCheckStalls) {
  // The token has expired, so the check needs a refresh and stops at the lock taken below,
  // although the backend would answer.
  signIn("u1", "access-1", "refresh-1", hoursFromNow(-1));
  backend.on("POST", "/token/refresh", refreshAnswer("access-2"));
  // Another refresher holds the session's refresh lock, so the check waits.
  ASSERT_FALSE(AuthStorage::beginRefresh().has_value());
  start();
  // Lets the start get as far as the lock before the clock is moved.
  settle(clock);
  // The limit is tested from both sides: at 19999 ms the splash is still up, and one more
  // millisecond makes 20000 and routes.
  clock.advance(Millis(19999));
  settle(clock);
  EXPECT_EQ(nav()->currentName(), "/") << "still checking";
  clock.advance(Millis(1));
  ASSERT_TRUE(settleUntil(clock, [&] { return routedAway(); }));
  EXPECT_EQ(nav()->currentName(), "/dashboard") << "a stored token goes to the dashboard";
  EXPECT_FALSE(servicesStarted()) << "the watchdog starts none of the signed-in services";
  const auto reports = crashes->at("splash_watchdog");
  // A stall is reported once, as a warning.
  ASSERT_EQ(reports.size(), 1);
  EXPECT_EQ(reports[0].message, "Splash watchdog fired — session resolution stalled; routing to /dashboard");
  EXPECT_EQ(reports[0].level, "warning");

  // The check that finally finishes routes nothing more.
  AuthStorage::endRefresh();
  // Gives the released check ample time to finish. The stack must still hold one route, so the
  // late result did not push a second dashboard.
  clock.advance(Millis(30000));
  settle(clock);
  EXPECT_EQ(nav()->routes().size(), 1);
  EXPECT_EQ(nav()->currentName(), "/dashboard");
  // The call layer starts the calls engine for the stored token on its own,
  // once; the check that finished late starts it no second time.
  EXPECT_EQ(CallManager::instance().initializeCount(), 1);
}

// The keyring calls made before the first paint of any widget.
struct FirstPaintWatch : QObject {
  // A filter on the application object sees the events of all its widgets, so the watch need not
  // know which one paints first.
  explicit FirstPaintWatch(const FakeSecureStore& watched) : store(watched) { qApp->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    // Only the first paint is recorded, since callsBefore is no longer negative after it.
    if (event->type() == QEvent::Paint && callsBefore < 0) callsBefore = store.calls().size();
    // False passes the event on, so watching does not keep anything from being drawn.
    return false;
  }
  // Held by reference, so the store has to outlive the watch.
  const FakeSecureStore& store;
  // -1 means that nothing was painted yet and 0 that the first paint came before any keyring call,
  // so a check for 0 proves both.
  qsizetype callsBefore = -1;
};

// Turns the calls into text, the operation as a number and then the key, so a failed comparison
// prints which calls were made.
QStringList keyringCalls(const FakeSecureStore& store) {
  QStringList calls;
  for (const auto& c : store.calls()) calls << QStringLiteral("%1 %2").arg(int(c.op)).arg(c.key);
  return calls;
}

// With nothing saved, the start never opens the keyring: not for the first
// screen, not while the sign-in screen waits.
TEST_F(SplashTest, NothingSavedShowsSignInWithoutOpeningTheKeyring) {
  SavedAccountsMarker::setNothingSaved();
  startupState().firstScreenInWindow = true;
  start();
  app->show();
  ASSERT_TRUE(settleUntil(clock, [&] { return nav()->currentName() == "/login"; }));
  EXPECT_EQ(nav()->routes().size(), 1);
  EXPECT_TRUE(AppLinkService::instance().isReady()) << "held links are replayed over the sign-in screen";
  // Goes past the 20000 ms at which the watchdog would route, so a watchdog left running would
  // show here.
  clock.advance(Millis(25000));
  settle(clock);
  EXPECT_EQ(keyringCalls(*store), QStringList{});
  EXPECT_EQ(nav()->currentName(), "/login") << "no watchdog routes again";
}

// A saved account: the splash is drawn first, and only then is its session read.
TEST_F(SplashTest, ASavedAccountIsReadAfterTheSplashIsDrawn) {
  signIn("u1", "access-1", "refresh-1", hoursFromNow(1));
  // Restarting between the sign-in and the start leaves only the new start's keyring calls to be
  // counted below.
  restartApp();
  ASSERT_EQ(SavedAccountsMarker::saved(), SavedAccountsMarker::Saved::some);
  // Makes the start wait for its first paint. Tests that leave this alone reach their route
  // without ever showing the window.
  startupState().firstScreenInWindow = true;
  start();
  // Installed before the window is shown, so the very first paint cannot be missed.
  FirstPaintWatch firstPaint(*store);
  settle(clock);
  EXPECT_EQ(nav()->currentName(), "/") << "a window that is not shown yet draws nothing";
  EXPECT_EQ(keyringCalls(*store), QStringList{}) << "the splash, the app lock and the call layer wait";
  app->show();
  ASSERT_TRUE(settleUntil(clock, [&] { return nav()->currentName() == "/dashboard"; }));
  EXPECT_EQ(firstPaint.callsBefore, 0);
  EXPECT_FALSE(store->calls().isEmpty());
}

// An installation from before the saved-accounts record reads the keyring
// once, as before, and records what it found: the next start knows.
TEST_F(SplashTest, AnInstallationWithoutTheRecordReadsTheKeyringOnceAndRecordsIt) {
  struct Case {
    const char* label;
    bool signedIn;
    QString route;
    SavedAccountsMarker::Saved recorded;
  };
  const Case cases[] = {
      {"signed in", true, "/dashboard", SavedAccountsMarker::Saved::some},
      {"signed out", false, "/login", SavedAccountsMarker::Saved::none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    app.reset();
    restartApp(false);
    if (c.signedIn) signIn("u1", "access-1", "refresh-1", hoursFromNow(1));
    // The guard's flag without either marker key looks like an installation that has run before
    // but holds no record. The restart below then has to report unknown.
    Preferences::instance().setBool(FreshInstallGuard::flagKey, true);
    Preferences::instance().removeAll({SavedAccountsMarker::sessionKey, SavedAccountsMarker::listKey});
    restartApp();
    ASSERT_EQ(SavedAccountsMarker::saved(), SavedAccountsMarker::Saved::unknown);
    start();
    ASSERT_TRUE(settleUntil(clock, [&] { return routedAway(); }));
    EXPECT_EQ(nav()->currentName(), c.route);
    EXPECT_FALSE(store->calls().isEmpty());
    // What the keyring held is now recorded, for a signed-out installation as well, where the
    // record says none.
    EXPECT_EQ(SavedAccountsMarker::saved(), c.recorded);

    app.reset();
    restartApp();
    start();
    ASSERT_TRUE(settleUntil(clock, [&] { return routedAway(); }));
    EXPECT_EQ(nav()->currentName(), c.route) << "the next start";
    // Only the signed-out row can expect an untouched keyring, because a saved session still has
    // to be read from it.
    if (!c.signedIn) {
      EXPECT_EQ(keyringCalls(*store), QStringList{}) << "the next start";
    }
  }
}

// The splash as drawn in two designs, for a look with an image viewer.
TEST_F(SplashTest, ShotsInTwoDesigns) {
  // A session check that waits for another refresher keeps the splash up;
  // a stalled store would keep the lock's privacy cover over it instead.
  signIn("u1", "access-1", "refresh-1", hoursFromNow(-1));
  // An empty answer means that this test now holds the refresh lock. It keeps it until
  // endRefresh() at the end, or the check would finish and route away between two shots.
  ASSERT_FALSE(AuthStorage::beginRefresh().has_value());
  start();
  app->show();
  settle(clock);
  ASSERT_TRUE(settleUntil(clock, [&] {
    // The cover may not exist or may exist hidden; either way the splash can be seen.
    auto* cover = app->findChild<QWidget*>("app-privacy-cover");
    return !cover || !cover->isVisible();
  })) << "the shots show the splash";
  ASSERT_EQ(nav()->currentName(), "/");
  for (auto design : {HalvixDesign::tidal, HalvixDesign::daylight}) {
    runTask(AppTheme::setDesign(design));
    // The five advances in this test add up to 5 × 400 = 2000 ms, far below the 20000 ms at which
    // the watchdog would leave the splash.
    clock.advance(Millis(400));
    settle(clock);
    auto* text = app->findChild<QLabel*>("halvix-loading-message");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "Starting Halvix…");
    // HALVIX_SHOT_DIR chooses the folder and the temporary folder stands in when it is unset. The
    // pictures go into "navigation" below it.
    const QDir shots(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("navigation"));
    ASSERT_TRUE(QDir().mkpath(shots.path()));
    const QString path = shots.filePath(QStringLiteral("splash_%1.png").arg(halvixName(design)));
    EXPECT_TRUE(app->grab().save(path));
  }

  // A language change reaches the same label in place.
  auto* text = app->findChild<QLabel*>("halvix-loading-message");
  runTask(LocaleController::instance().setLocale(AppLocale("de")));
  settle(clock);
  // Comparing the pointers shows that the label was kept and given new text, not built again.
  EXPECT_EQ(app->findChild<QLabel*>("halvix-loading-message"), text);
  EXPECT_EQ(text->text(), "Halvix wird gestartet…");

  // Persian, Arabic and Chinese draw their letters, not boxes.
  for (const char* language : {"fa", "ar", "zh"}) {
    SCOPED_TRACE(language);
    runTask(LocaleController::instance().setLocale(AppLocale(language)));
    clock.advance(Millis(400));
    settle(clock);
    EXPECT_EQ(text->text(), AppLocalizations::of(nullptr).text(tx::appSplashStarting, "Halvix"));
    // The line above would also hold if a language fell back to the English text, so that case is
    // ruled out here.
    EXPECT_NE(text->text(), "Starting Halvix…");
    EXPECT_EQ(GlyphCheck::missingGlyphs(text->text(), text->font()), 0);
    const QDir shots(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("navigation"));
    EXPECT_TRUE(app->grab().save(shots.filePath(QStringLiteral("splash_%1.png").arg(QLatin1String(language)))));
  }
  EXPECT_EQ(nav()->currentName(), "/") << "every shot is of the splash";
  // Gives up the chosen language, so that zh does not stay set after this test.
  runTask(LocaleController::instance().setLocale(std::nullopt));
  AuthStorage::endRefresh();
}

}  // namespace
