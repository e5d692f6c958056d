// Signing out against the fake backend: the logout payload, what is removed
// from this computer, falling back to the next saved account that can be
// entered, the residue message, and a server that never answers.

#include "shell_test_support.h"

#include "core/runtime/async.h"
#include "features/calls/services/call_manager.h"
#include "core/services/location/user_location_service.h"
#include "core/services/session/secure_credentials.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/auth/saved_accounts_marker.h"
#include "core/shared/services/storage/preferences.h"
#include "features/auth/presentation/controller/logout_controller.h"

namespace {

// Seeds a secure store, the preferences and a fake backend with account "a", runs the logout
// coroutine through LogoutController and compares what it reported with what is still stored.
// startWith() has to run before the logout, because it writes the accounts, the credential and the
// cached page whose removal is checked. The controller's ports append to lists of the fixture
// instead of opening pages, and comparing whole lists also catches a second navigation or message.
// Replies set in SetUp() are the normal case; a test that needs a silent server sets its own
// before it starts.
class LogoutTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    // The key is a plain pointer to a member of this fixture, so TearDown() has to clear it before
    // the member is destroyed.
    AppNavigator::setKey(&nav);
    backend.on("POST", "/token/logout", FakeReply::json(QJsonObject{{"success", true}}));
    backend.on("POST", "/token/refresh", refreshAnswer("access-b2", "refresh-b2"));
    backend.on("GET", "/User/get", FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"id", "x"}}}}));
  }
  void TearDown() override {
    AppNavigator::setKey(nullptr);
    TestWorld::TearDown();
  }
  // Account "a" is saved and marked active in either case; signedIn only decides whether there is
  // a session for it as well. The others follow "a" in the saved list, in the order given.
  void startWith(const QList<SavedAccount>& others, bool signedIn = true) {
    if (signedIn) signIn("a", "access-a", "refresh-a");
    QList<SavedAccount> all{namedAccount("a", "Ann", inOneHour(), "refresh-a")};
    all.append(others);
    store->seed(AccountStore::savedAccountsKey, accountsJson(all));
    store->seed(AccountStore::activeAccountKey, "a");
    store->seed(SecureCredentials::userKey("a"), "ann@example.com");
    Preferences::instance().setString("halvix:app_cache:a:dashboard:a", "{}");
  }
  // The whole screen sequence, through the controller and its ports.
  void logOut() {
    // The ports capture this, and the controller lives only until the task is done, so nothing is
    // appended to the lists once the test is over.
    LogoutControllerPorts ports;
    ports.replaceAll = [this](const QString& route) { routes.append(route); };
    ports.showMessage = [this](const QString& text) { messages.append(text); };
    ports.showResidue = [this](const QString& text) { residue.append(text); };
    LogoutController controller(std::move(ports));
    ASSERT_TRUE(driveTask(clock, controller.logout()));
  }
  QStringList savedIds() {
    QStringList ids;
    // The order of the saved list is kept, so a test can check it too.
    for (const auto& a : runTask(AccountStore::listAccounts()).value_or(QList<SavedAccount>{})) ids.append(a.userId);
    return ids;
  }

  RecordingNavigator nav;
  QStringList routes;
  QStringList residue;
};

TEST_F(LogoutTest, TheOnlyAccountIsSignedOutAndSignInOpensSayingSo) {
  startWith({});
  ASSERT_NO_FATAL_FAILURE(logOut());
  EXPECT_EQ(SavedAccountsMarker::saved(), SavedAccountsMarker::Saved::none) << "the next start opens no keyring";

  ASSERT_TRUE(backend.waitForRequest("/token/logout")) << "the revoke goes on in the background";
  // The request can arrive after logOut() has returned, so it is read only after the wait above.
  const auto posted = backend.requestsTo("/token/logout");
  ASSERT_EQ(posted.size(), 1);
  const QJsonObject body = posted[0].json();
  EXPECT_EQ(body.value("userId"), "a");
  EXPECT_EQ(body.value("refreshToken"), "refresh-a");
  // The refresh token in the body is all that names the session; no access token goes along.
  EXPECT_TRUE(posted[0].header("Authorization").isEmpty());
  EXPECT_EQ(routes, QStringList{"/login"});
  EXPECT_EQ(messages, QStringList{"You're signed out."});
  EXPECT_TRUE(residue.isEmpty());
  EXPECT_TRUE(savedIds().isEmpty());
  EXPECT_FALSE(session().token);
  EXPECT_FALSE(store->contents().contains(SecureCredentials::userKey("a")));
  EXPECT_FALSE(Preferences::instance().contains("halvix:app_cache:a:dashboard:a"));
  EXPECT_FALSE(UserLocationService::instance().isTracking().value());
  EXPECT_EQ(authEvents("logout: removed active account, 0 saved account(s) remain").size(), 1);
}

TEST_F(LogoutTest, AnotherSavedAccountThatCanBeEnteredTakesOver) {
  startWith({namedAccount("b", "Bea", inOneHour())});
  // The call manager is shared by the whole process and may have been started before, so the test
  // compares with a count taken here and not with a fixed number.
  const int startsBefore = CallManager::instance().initializeCount();
  ASSERT_NO_FATAL_FAILURE(logOut());
  EXPECT_EQ(routes, QStringList{"/dashboard"});
  EXPECT_EQ(messages, QStringList{"You're signed out. Now using Bea."}) << "another account opening is never silent";
  EXPECT_EQ(savedIds(), QStringList{"b"});
  EXPECT_EQ(session().userId.value_or(""), "b");
  EXPECT_EQ(store->contents().value(AccountStore::activeAccountKey), "b");
  EXPECT_EQ(CallManager::instance().initializeCount(), startsBefore + 1) << "calls start for the account taken over";
}

TEST_F(LogoutTest, AccountsThatCannotBeEnteredStaySavedAndSignInAsksAgain) {
  // An expired access token alone could still be renewed. With the refresh token cleared too,
  // there is nothing left to enter the account with.
  SavedAccount b = namedAccount("b", "Bea", expiredAMinuteAgo());
  SavedAccount c = namedAccount("c", "Cy", expiredAMinuteAgo());
  b.refreshToken.clear();
  c.refreshToken.clear();
  startWith({b, c});
  ASSERT_NO_FATAL_FAILURE(logOut());
  EXPECT_EQ(routes, QStringList{"/login"});
  EXPECT_EQ(SavedAccountsMarker::saved(), SavedAccountsMarker::Saved::some) << "the next start reads them";
  EXPECT_EQ(messages, QStringList{"Couldn't sign in to that account. Please sign in again."});
  EXPECT_EQ(savedIds(), (QStringList{"b", "c"}));
  EXPECT_FALSE(session().token);
  // With "a" removed, "b" is tried and then "c". Each try marks its account active, and the
  // failure of "c" does not undo that, although no session is left.
  EXPECT_EQ(store->contents().value(AccountStore::activeAccountKey), "c") << "the last account tried";
}

TEST_F(LogoutTest, ACredentialThatCannotBeWipedIsReportedWhicheverPageOpens) {
  startWith({});
  // Both operations fail for this one key, so the credential can be neither deleted nor
  // overwritten. The rest of the sign-out still works and ends on the sign-in page.
  store->failOn(FakeSecureStore::Op::remove, SecureCredentials::userKey("a"));
  store->failOn(FakeSecureStore::Op::write, SecureCredentials::userKey("a"));
  ASSERT_NO_FATAL_FAILURE(logOut());
  EXPECT_EQ(routes, QStringList{"/login"});
  ASSERT_EQ(residue.size(), 1);
  EXPECT_TRUE(residue[0].startsWith("You're signed out and this session has been ended on the server"));
}

TEST_F(LogoutTest, WithoutAReadableSessionTheActiveSavedAccountIsStillRemoved) {
  // No session, but "a" is still the stored active account, and that is where the logout has to
  // find the id.
  startWith({}, false);
  ASSERT_NO_FATAL_FAILURE(logOut());
  EXPECT_TRUE(backend.requestsTo("/token/logout").isEmpty()) << "no server call for an id found this way";
  EXPECT_TRUE(savedIds().isEmpty());
  EXPECT_FALSE(store->contents().contains(SecureCredentials::userKey("a")));
  EXPECT_EQ(routes, QStringList{"/login"});
}

// A stalled server: the local sign-out finishes at once and says so, the
// revoke is still sent, and neither it nor a request of the signed-out
// account that runs out its time afterwards says the server is slow.
TEST_F(LogoutTest, AStalledServerDoesNotHoldSignOutNorSpeakAfterIt) {
  backend.on("POST", "/token/logout", FakeReply::never());
  backend.on("GET", "/User/get", FakeReply::never());
  startWith({});
  auto pending = std::make_shared<bool>(true);
  // The flag is a parameter and not a capture: parameters are copied into the coroutine's frame,
  // while captures would be gone with the lambda object. Errors are swallowed so that the flag is
  // cleared however the request ends.
  auto stale = [](std::shared_ptr<bool> flag) -> QCoro::Task<> {
    try {
      co_await ApiClient::request(QStringLiteral("/User/get"));
    } catch (...) {
    }
    *flag = false;
  };
  fireAndForget(stale(pending), QStringLiteral("test.stale"));
  // The request must be on its way while "a" is still signed in, or it would not be one of the
  // signed-out account.
  ASSERT_TRUE(backend.waitForRequest("/User/get"));

  LogoutControllerPorts ports;
  ports.replaceAll = [this](const QString& route) { routes.append(route); };
  ports.showMessage = [this](const QString& text) { messages.append(text); };
  LogoutController controller(std::move(ports));
  // Time is measured on the app clock, which the test drives itself, so a slow machine does not
  // add to it.
  const qint64 start = clock.monotonicMs();
  ASSERT_TRUE(driveTask(clock, controller.logout()));
  EXPECT_LT(clock.monotonicMs() - start, 2000) << "no wait for the server";
  EXPECT_EQ(routes, QStringList{"/login"});
  EXPECT_EQ(messages, QStringList{"You're signed out."});
  EXPECT_FALSE(session().token);
  EXPECT_TRUE(savedIds().isEmpty());
  ASSERT_TRUE(backend.waitForRequest("/token/logout"));
  EXPECT_EQ(backend.requestsTo("/token/logout")[0].json().value("refreshToken"), "refresh-a") << "the revoke went out";

  // Both conditions are needed: the old request has ended, and 61 s of app time have gone by since
  // the logout began. At 500 ms a step that is about 122 steps.
  ASSERT_TRUE(driveUntil(clock, [&] { return !*pending && clock.monotonicMs() - start >= 61000; }, 8000, Millis(500)));
  EXPECT_EQ(messages, QStringList{"You're signed out."}) << "nothing about a slow server after the sign-out";
}

}  // namespace
