// The account switcher against the fake backend: switching, a switch that
// cannot enter, a failed switch, adding an account and removing the active,
// another or the last one, each leaving exactly the right session, saved
// accounts and per-account state.

#include "shell_test_support.h"

#include "core/app_root/account_session.h"
#include "core/di/app_modules.h"
#include "core/identity/identity_context.h"
#include "features/calls/services/call_history_store.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_push_bridge.h"
#include "features/calls/services/missed_call_service.h"
#include "core/services/realtime/realtime_warmup.h"
#include "core/services/realtime/unread_service.h"
#include "core/services/session/secure_credentials.h"
#include "core/shared/services/auth/user_scope.h"
#include "core/shared/services/network_image.h"
#include "core/shared/services/storage/preferences.h"
#include "shell/dashboard/account_switcher.h"
#include "features/support_console/presentation/controller/support_console_session.h"
#include "features/voice_ai/speech/backend_cloud_stt_engine.h"

#include <QBuffer>
#include <QImage>

namespace {

// What a module's sign-out step was asked, in order.
QStringList& signOutCalls() {
  // Lives as long as the process, not the test, so a test that reads it has to clear it first.
  static QStringList calls;
  return calls;
}

// Gives a module three sign-out hooks that only note when they ran, which makes the order of the
// steps visible.
void installRecordingSignOut(AppModules::Module& app) {
  app.signOut(SignOutStep{.beforeWipe = [] { signOutCalls() << "before the wipe"; },
                          .afterWipe = [] { signOutCalls() << "after the wipe"; },
                          .secureKeys = [] {
                            // An empty list adds no keys to the wipe, so the hook leaves the
                            // outcome of the sign-out as it was.
                            signOutCalls() << "its secure keys";
                            return QStringList{};
                          }});
}

// Installed under the recording module's name to replace it, so later tests sign out without the
// recording hooks.
void installNothing(AppModules::Module&) {}

// A real PNG made in memory, because the picture loader has to decode it before its cache can hold
// anything.
QByteArray pictureBytes() {
  QImage image(4, 4, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Runs the real account switcher over a fake secure store, a fake backend and a navigator that
// records instead of opening pages. A test seeds the saved accounts with startWith, where "a" is
// live, may fill the state kept for that account, and then drives one switcher task to its end on
// the test clock. The result is read from several places at once: the live session, the stored
// accounts, the navigation, the messages and the calls service. The stores checked here are shared
// singletons, which is why leftovers of the old account would be visible to the next one.
class AccountSwitchTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    AppNavigator::setKey(&nav);
    backend.on("GET", "/User/get", [](const RecordedRequest& r) {
      // The answer is made from the requested id, so "b" gets the name "B" and an address that
      // begins with b. The test on nameless accounts relies on that.
      const QString id = r.query.queryItemValue("userId");
      return FakeReply::json(QJsonObject{{"success", true},
                                         {"data", QJsonObject{{"id", id}, {"firstName", id.toUpper()}, {"email", id + "@example.com"}}}});
    });
    backend.on("POST", "/token/logout", FakeReply::json(QJsonObject{{"success", true}}));
    // The answer is the same whichever account asks, so finding "access-b2" in a session proves
    // that a refresh took place.
    backend.on("POST", "/token/refresh", refreshAnswer("access-b2", "refresh-b2"));
  }
  void TearDown() override {
    // The switcher goes first, since its ports capture this fixture and it navigates through the
    // key cleared next.
    switcher.reset();
    AppNavigator::setKey(nullptr);
    TestWorld::TearDown();
  }

  // Signed in as "a"; `others` are saved beside it.
  void startWith(const QList<SavedAccount>& others) {
    // The live session and the saved entry of "a" carry the same refresh token. The live account
    // is put first in the list, so accounts().at(0) is "a" and at(1) is the first of the others.
    signIn("a", "access-a", "refresh-a");
    QList<SavedAccount> all{namedAccount("a", "Ann", inOneHour(), "refresh-a")};
    all.append(others);
    store->seed(AccountStore::savedAccountsKey, accountsJson(all));
    store->seed(AccountStore::activeAccountKey, "a");
    AccountSwitcherPorts ports;
    ports.showMessage = [this](const QString& text) { shown.append(text); };
    ports.openSheet = [this] { ++sheetsOpened; };
    ports.closeSheet = [this] { ++sheetsClosed; };
    switcher = std::make_unique<AccountSwitcher>(std::move(ports));
    // Assertions in a helper leave only the helper. Tests therefore wrap this call in
    // ASSERT_NO_FATAL_FAILURE, so they don't go on without a loaded switcher.
    ASSERT_TRUE(driveTask(clock, switcher->load()));
    ASSERT_EQ(switcher->userId(), "a");
  }
  // Per-account state of the account being left.
  void fillAccountState() {
    // Every value is set to something other than its empty state, or the check after the switch
    // would pass without anything being cleared.
    UnreadService::instance().setDmCount(7);
    UnreadService::instance().setIncomingConnCount(2);
    CallHistoryStore::instance().add(CallHistoryLog{.peerId = "x"});
    MissedCallService::instance().recordMissed("x");
    IdentityContext::instance().registerScopes(IdentityScope{IdentityScopeKind::org, "org-a", "A Corp"},
                                               {IdentityScope{IdentityScopeKind::org, "org-a", "A Corp"}});
    SupportConsoleSession::setCheck([]() -> QCoro::Task<bool> { co_return true; });
    // Asking once stores the staff answer, which gives the later check a cached flag to find
    // missing.
    ASSERT_EQ(runTask(SupportConsoleSession::isSupportStaffAccount()), std::optional<bool>(true));
    // A picture fetched with the account's token, and a call invitation
    // that a push left for the account's next start.
    backend.on("GET", "/pictures/ann.png", FakeReply::raw(200, pictureBytes(), "image/png"));
    // The picture has to be fetched and decoded for real, so that the cache holds bytes before the
    // account is left.
    ASSERT_FALSE(runTask(NetworkImage::load(backend.url("/pictures/ann.png").toString())).value_or(QImage()).isNull());
    ASSERT_GT(NetworkImage::memoryBytes(), 0);
    // Handled as a background message, the invitation is stored for a later start, so it could be
    // picked up by whoever is signed in by then.
    runTask(CallPushBridge::handleBackgroundMessage(RemoteMessage{{{"callerId", "x"}, {"callId", "c-a"}}, "m1"}));
    // The cloud listener read that the account is signed in.
    ASSERT_EQ(runTask(BackendCloudSttEngine::refreshSignedIn()), std::optional<bool>(true));
    ASSERT_TRUE(BackendCloudSttEngine::signedIn());
  }
  void expectAccountStateGone() {
    EXPECT_EQ(UnreadService::instance().dmCount().value(), 0);
    EXPECT_EQ(UnreadService::instance().incomingConnCount().value(), 0);
    EXPECT_TRUE(CallHistoryStore::instance().logs().value().isEmpty());
    EXPECT_EQ(MissedCallService::instance().total(), 0);
    EXPECT_FALSE(IdentityContext::instance().active()) << "the old account's company scope is gone";
    EXPECT_FALSE(SupportConsoleSession::cachedFlag()) << "the staff flag is asked again for the new account";
    EXPECT_EQ(NetworkImage::memoryBytes(), 0) << "the old account's pictures went with it";
    // Running the task wraps its result in a second optional, and value_or takes that outer layer
    // off before the comparison.
    EXPECT_EQ(runTask(CallPushBridge::consumeStoredPayload()).value_or(std::nullopt), std::nullopt)
        << "the old account's call invitation is not taken up by the new one";
    EXPECT_FALSE(BackendCloudSttEngine::signedIn()) << "the cloud listener asks again for the next account";
  }
  QStringList savedIds() {
    QStringList ids;
    // Reads the stored list and not the switcher's own, so it shows what would still be there
    // after a restart.
    for (const auto& a : runTask(AccountStore::listAccounts()).value_or(QList<SavedAccount>{})) ids.append(a.userId);
    return ids;
  }
  QList<QJsonObject> logoutBodies() {
    QList<QJsonObject> out;
    for (const auto& r : backend.requestsTo("/token/logout")) out.append(r.json());
    return out;
  }

  RecordingNavigator nav;
  std::unique_ptr<AccountSwitcher> switcher;
  QStringList shown;
  int sheetsOpened = 0;
  int sheetsClosed = 0;
};

TEST_F(AccountSwitchTest, SwitchingMakesTheOtherAccountLiveAndForgetsTheOldOnesState) {
  ASSERT_NO_FATAL_FAILURE(startWith({namedAccount("b", "Bea", inOneHour())}));
  ASSERT_NO_FATAL_FAILURE(fillAccountState());
  // A call in progress when the account is left, so that the idle phase below shows it was ended
  // by the switch.
  CallManager::instance().setCallState(CallPhase::inCall, "peer");

  ASSERT_TRUE(driveTask(clock, switcher->switchTo(switcher->accounts().at(1))));

  EXPECT_EQ(session().userId.value_or(""), "b");
  // The saved token of "b" still had an hour to run, so this refresh doesn't wait for the token to
  // expire.
  EXPECT_EQ(session().token.value_or(""), "access-b2") << "the switched session is refreshed at once";
  EXPECT_EQ(store->contents().value(AccountStore::activeAccountKey), "b");
  // Both accounts stay saved in their old order, as only the active one changes.
  EXPECT_EQ(savedIds(), (QStringList{"a", "b"}));
  EXPECT_EQ(CallManager::instance().phase(), CallPhase::idle) << "the call of the old account ended";
  EXPECT_EQ(CallManager::instance().initializeCount(), 1) << "calls start for the new account's session";
  expectAccountStateGone();
  ASSERT_EQ(nav.gone.size(), 1);
  EXPECT_EQ(nav.gone[0].route, "/dashboard");
  // The pages of the old account leave the stack, so going back cannot return to them.
  EXPECT_TRUE(nav.gone[0].removeAll);
  EXPECT_TRUE(shown.isEmpty());
  EXPECT_EQ(authEvents("switch-account: cleared profile/page caches → dashboard").size(), 1);
}

TEST_F(AccountSwitchTest, ASessionThatCannotBeEnteredSendsToSignIn) {
  SavedAccount stale = namedAccount("b", "Bea", expiredAMinuteAgo());
  // The access token has expired and there is no refresh token to renew it with, so this session
  // can neither be used nor repaired.
  stale.refreshToken.clear();
  ASSERT_NO_FATAL_FAILURE(startWith({stale}));
  ASSERT_TRUE(driveTask(clock, switcher->switchTo(stale)));
  // The switch itself succeeded and only entering the session failed, so "b" stays chosen and
  // signing in again continues with that account.
  EXPECT_EQ(session().userId.value_or(""), "b") << "the chosen account stays the live session";
  EXPECT_EQ(nav.last(), "/login");
  EXPECT_EQ(shown, QStringList{"Couldn't sign in to that account. Please sign in again."});
  EXPECT_FALSE(switcher->isSwitching());
  EXPECT_EQ(CallManager::instance().initializeCount(), 0) << "no calls for a session that is not entered";
  EXPECT_FALSE(ApiClient::inColdStartGrace());
}

TEST_F(AccountSwitchTest, AFailedSwitchKeepsTheAccountAndRestartsItsConnections) {
  ASSERT_NO_FATAL_FAILURE(startWith({namedAccount("b", "Bea", inOneHour())}));
  // This account was never saved, so the switch has nothing to change to and fails before another
  // session becomes live.
  SavedAccount gone = namedAccount("ghost", "Ghost", inOneHour());

  ASSERT_TRUE(driveTask(clock, switcher->switchTo(gone)));

  EXPECT_EQ(session().userId.value_or(""), "a");
  EXPECT_EQ(session().token.value_or(""), "access-a");
  EXPECT_EQ(shown, QStringList{"Could not switch account."});
  EXPECT_TRUE(nav.gone.isEmpty());
  EXPECT_FALSE(switcher->isSwitching());
  // The switch had already stopped the connections of the account being left, so a failure has to
  // start them again for it. Both counters rise to one.
  EXPECT_EQ(CallManager::instance().initializeCount(), 1) << "calls come back for the account that stayed";
  EXPECT_EQ(RealtimeWarmup::warmCount(), 1);
}

TEST_F(AccountSwitchTest, TappingTheActiveAccountOrASecondTapDuringASwitchDoesNothing) {
  ASSERT_NO_FATAL_FAILURE(startWith({namedAccount("b", "Bea", inOneHour()), namedAccount("c", "Cy", inOneHour())}));
  // Index 0 is the live account, so there is nothing to switch to and no page opens.
  ASSERT_TRUE(driveTask(clock, switcher->switchTo(switcher->accounts().at(0))));
  EXPECT_TRUE(nav.gone.isEmpty());
  // Slows each read of the secure store, so the first switch stops partway and the second tap
  // really arrives during it.
  store->setLatency(FakeSecureStore::Op::read, Millis(50));
  // The task starts when it is called and is kept here unfinished. The next line checks that it is
  // under way before the second tap.
  auto first = switcher->switchTo(switcher->accounts().at(1));
  ASSERT_TRUE(switcher->isSwitching());
  ASSERT_TRUE(driveTask(clock, switcher->switchTo(switcher->accounts().at(2))));
  // Only now is the first switch driven to its end. One navigation and the session of "b" show
  // that the tap on "c" left no trace.
  ASSERT_TRUE(driveTask(clock, std::move(first)));
  EXPECT_EQ(session().userId.value_or(""), "b");
  EXPECT_EQ(nav.gone.size(), 1);
}

TEST_F(AccountSwitchTest, AddingAnAccountKeepsTheCurrentOneSavedAndOpensSignIn) {
  ASSERT_NO_FATAL_FAILURE(startWith({}));
  ASSERT_NO_FATAL_FAILURE(fillAccountState());
  // A cache entry under the account's own prefix, which has to be gone once the account is left.
  Preferences::instance().setString("halvix:app_cache:a:dashboard:a", "{}");
  // Taken before the change, because the number has to be higher afterwards. Its actual value
  // doesn't matter.
  const quint64 epoch = AccountSession::current().number();

  ASSERT_TRUE(driveTask(clock, switcher->addAccount()));

  EXPECT_EQ(sheetsClosed, 1);
  EXPECT_GT(AccountSession::current().number(), epoch);
  EXPECT_EQ(savedIds(), QStringList{"a"});
  EXPECT_EQ(store->contents().value(AccountStore::activeAccountKey), "a");
  // Unlike a switch, this leaves both the session and the active entry on "a". Only its
  // per-account state is cleared.
  EXPECT_EQ(session().userId.value_or(""), "a") << "the account being left stays stored";
  EXPECT_FALSE(Preferences::instance().contains("halvix:app_cache:a:dashboard:a"));
  expectAccountStateGone();
  EXPECT_EQ(CallManager::instance().initializeCount(), 0) << "no calls while the new account signs in";
  ASSERT_EQ(nav.gone.size(), 1);
  EXPECT_EQ(nav.gone[0].route, "/login");
  EXPECT_TRUE(nav.gone[0].removeAll);
  // Tells the sign-in page that it was opened to add an account and not after a sign-out.
  EXPECT_EQ(nav.gone[0].arguments.toMap().value("fromAddAccount"), QVariant(true));
}

TEST_F(AccountSwitchTest, RemovingAnotherAccountRevokesItAndClearsOnlyItsData) {
  SavedAccount other = namedAccount("b", "Bea", inOneHour(), "refresh-b");
  other.provider = "google";
  ASSERT_NO_FATAL_FAILURE(startWith({other}));
  // Both accounts get the same kinds of data, so the checks can tell clearing one account from
  // clearing everything.
  for (const QString& uid : {QString("a"), QString("b")}) {
    store->seed(SecureCredentials::userKey(uid), uid + "@example.com");
    store->seed(lanPskKey(uid), "psk-" + uid);
    Preferences::instance().setString("halvix:app_cache:" + uid + ":dashboard:" + uid, "{}");
  }

  ASSERT_TRUE(driveTask(clock, switcher->removeAccount(switcher->accounts().at(1))));

  const auto bodies = logoutBodies();
  ASSERT_EQ(bodies.size(), 1);
  // The body is compared as a whole, so it also shows that no user id is sent for an account that
  // isn't live. The removal of the live one below does send it.
  EXPECT_EQ(bodies[0], (QJsonObject{{"refreshToken", "refresh-b"}, {"provider", "google"}}));
  // The live token belongs to "a", so it must not go along with a request that revokes the session
  // of "b".
  EXPECT_TRUE(backend.requestsTo("/token/logout")[0].header("Authorization").isEmpty());
  EXPECT_EQ(savedIds(), QStringList{"a"});
  EXPECT_EQ(session().userId.value_or(""), "a");
  EXPECT_EQ(session().token.value_or(""), "access-a");
  const auto contents = store->contents();
  EXPECT_FALSE(contents.contains(SecureCredentials::userKey("b")));
  EXPECT_FALSE(contents.contains(lanPskKey("b")));
  EXPECT_FALSE(Preferences::instance().contains("halvix:app_cache:b:dashboard:b"));
  EXPECT_TRUE(contents.contains(SecureCredentials::userKey("a"))) << "the active account's data stays";
  EXPECT_TRUE(contents.contains(lanPskKey("a")));
  EXPECT_TRUE(Preferences::instance().contains("halvix:app_cache:a:dashboard:a"));
  EXPECT_TRUE(nav.gone.isEmpty()) << "the current page stays";
  EXPECT_EQ(shown, QStringList{"Removed Bea."});
  ASSERT_EQ(switcher->accounts().size(), 1);
}

TEST_F(AccountSwitchTest, RemovingTheActiveAccountSignsItOutAndSwitchesToTheFirstLeft) {
  ASSERT_NO_FATAL_FAILURE(startWith({namedAccount("b", "Bea", inOneHour()), namedAccount("c", "Cy", inOneHour())}));
  store->seed(SecureCredentials::userKey("a"), "ann@example.com");

  ASSERT_TRUE(driveTask(clock, switcher->removeAccount(switcher->accounts().at(0))));
  // The switch to the next account can still be running when the removal's own task has ended, so
  // the test waits for the navigation that completes it.
  ASSERT_TRUE(driveUntil(clock, [&] { return !nav.gone.isEmpty(); }));

  const auto bodies = logoutBodies();
  ASSERT_EQ(bodies.size(), 1);
  EXPECT_EQ(bodies[0].value("userId"), "a");
  EXPECT_EQ(bodies[0].value("refreshToken"), "refresh-a");
  EXPECT_FALSE(store->contents().contains(SecureCredentials::userKey("a")));
  // The removed account is gone from the list and the others keep their order, which makes "b" the
  // first one left.
  EXPECT_EQ(savedIds(), (QStringList{"b", "c"}));
  EXPECT_EQ(session().userId.value_or(""), "b");
  EXPECT_EQ(nav.last(), "/dashboard");
}

TEST_F(AccountSwitchTest, RemovingTheActiveAccountTakesEverySignOutStepAndAnotherTakesNone) {
  AppModules::install(QStringLiteral("recording"), &installRecordingSignOut);
  // A guard object, so the recording module is replaced even when a failed assertion returns from
  // the test early.
  struct Uninstall {
    ~Uninstall() { AppModules::install(QStringLiteral("recording"), &installNothing); }
  } uninstall;
  signOutCalls().clear();
  ASSERT_NO_FATAL_FAILURE(startWith({namedAccount("b", "Bea", inOneHour()), namedAccount("c", "Cy", inOneHour())}));

  // Removes "b" first, which leaves "a" and "c". The next removal then ends on "c", the only
  // account left to switch to.
  ASSERT_TRUE(driveTask(clock, switcher->removeAccount(switcher->accounts().at(1))));
  EXPECT_TRUE(signOutCalls().isEmpty()) << "removing another account signs nobody out";

  ASSERT_TRUE(driveTask(clock, switcher->removeAccount(switcher->accounts().at(0))));
  // The module is asked for its secure keys between the two hooks, so it can still name them
  // before anything that runs after the wipe.
  EXPECT_EQ(signOutCalls(), (QStringList{"before the wipe", "its secure keys", "after the wipe"}));
  ASSERT_TRUE(driveUntil(clock, [&] { return !nav.gone.isEmpty(); }));
  EXPECT_EQ(session().userId.value_or(""), "c");
}

TEST_F(AccountSwitchTest, RemovingTheOnlyAccountClearsTheSessionAndOpensSignIn) {
  ASSERT_NO_FATAL_FAILURE(startWith({}));
  // With no other account to move to, the removal ends at sign-in with no token left in the
  // session.
  ASSERT_TRUE(driveTask(clock, switcher->removeAccount(switcher->accounts().at(0))));
  EXPECT_TRUE(savedIds().isEmpty());
  EXPECT_FALSE(session().token);
  EXPECT_EQ(nav.last(), "/login");
  EXPECT_EQ(sheetsClosed, 1);
}

TEST_F(AccountSwitchTest, OpeningTheSwitcherFillsNamelessAccountsFirst) {
  // Saved without a name, so opening the switcher has to ask the backend for the profile before
  // the list is worth showing.
  SavedAccount nameless = savedAccount("b");
  ASSERT_NO_FATAL_FAILURE(startWith({nameless}));
  ASSERT_TRUE(driveTask(clock, switcher->openSwitcher()));
  EXPECT_EQ(sheetsOpened, 1);
  ASSERT_EQ(switcher->accounts().size(), 2);
  EXPECT_EQ(switcher->accounts().at(1).displayName, "B");
  EXPECT_EQ(switcher->accounts().at(1).email, "b@example.com");
}

TEST_F(AccountSwitchTest, PictureAddressesAndInitials) {
  struct Case {
    const char* in;
    const char* out;
  };
  const QString api = AppEnv::apiBaseUrl();
  const QUrl apiUrl(api);
  // The expected address is built from the configured API address, so the test holds in any
  // environment. QUrl returns -1 when no port is given, and then none is added.
  const QString host = apiUrl.scheme() + "://" + apiUrl.host() + (apiUrl.port() >= 0 ? ":" + QString::number(apiUrl.port()) : "");
  EXPECT_EQ(AccountSwitcher::normalizeMediaUrl("  "), "");
  // A loopback address would point at the user's own device, so its scheme, host and port are
  // replaced by those of the API and the path is kept. Other hosts and texts that aren't addresses
  // come back unchanged.
  EXPECT_EQ(AccountSwitcher::normalizeMediaUrl("http://127.0.0.1:5000/p/a.png"), host + "/p/a.png");
  EXPECT_EQ(AccountSwitcher::normalizeMediaUrl("https://cdn.example.com/a.png"), "https://cdn.example.com/a.png");
  EXPECT_EQ(AccountSwitcher::normalizeMediaUrl("not a url"), "not a url");
  // The initial is the first basic Latin letter or digit, in upper case. "Émile zola" gives "M"
  // because the accented letter is skipped, and a name with neither gives an empty text.
  for (const Case& c : std::vector<Case>{{"ann", "A"}, {"  زهره 7", "7"}, {"Émile zola", "M"}, {"زهره", ""}})
    EXPECT_EQ(AccountSwitcher::initialOf(QString::fromUtf8(c.in)), c.out) << c.in;
}

}  // namespace
