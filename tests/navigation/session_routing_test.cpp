// What follows an expired session: recovery, the fall-back to another saved
// account through the account-change routine, and sign-in otherwise.

#include "nav_test_support.h"
#include "support/test_world.h"

#include "core/app_root/account_session.h"
#include "features/calls/services/call_manager.h"
#include "core/services/cameras/camera_frame_service.h"
#include "shell/navigation/app_route_table.h"
#include "core/shared/navigation/logging_navigator_observer.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/auth/account_store.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Runs AppNavigator's session-end and recovery flows against a live Navigator whose routes come
// from AppRouteTable. The routing tests start from two open routes, store a session and saved
// accounts, trigger a flow, wait for it to settle, and then judge it by the route names left on
// the stack and by the stored session. Waiting matters: a flow goes on after the call that starts
// it, so a stack read too early shows the old routes.
class SessionRoutingTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    openNavigator();
  }
  void TearDown() override {
    // The navigator and its screens go first, while the services they may use are still set up.
    nav.reset();
    TestWorld::TearDown();
  }
  // A new start with nothing stored in the secure storage.
  void restart() {
    // SetUp runs once per test, so the table-driven tests call this for each row to shed the
    // stack, session and store left by the row before. The old navigator is released before the
    // app restarts beneath it.
    nav.reset();
    restartApp(false);
    openNavigator();
  }
  void openNavigator() {
    AppRoutes::setScreenBuilder(QStringLiteral("Splash"), {});
    nav = std::make_unique<Navigator>();
    // Fixed names such as "/dashboard/settings" are answered by named; tabs and names with
    // identifiers fall through to generate. Null means neither knows the name.
    nav->setRouteFactory([](const RouteSettings& s) -> std::unique_ptr<Route> {
      if (auto t = AppRouteTable::named(s)) return AppRoutes::build(*t);
      if (auto t = AppRouteTable::generate(s)) return AppRoutes::build(*t);
      return nullptr;
    });
    nav->setUnknownRouteFactory([](const RouteSettings& s) { return AppRoutes::build(AppRouteTable::unknown(s)); });
    nav->addObserver(std::make_unique<LoggingNavigatorObserver>());
    // Hands over a bare pointer; nav keeps ownership. It is set before any flow runs, since the
    // flows change the stack of this navigator.
    AppNavigator::setKey(nav.get());
    // These two routes are the stack that the recovery test lists as "stay", so a change here must
    // be repeated there.
    nav->pushNamed("/dashboard/settings");
    nav->pushNamed("/dashboard/account");
  }

  // Writes the stored form directly under AccountStore's own keys, so the flow has to parse it as
  // it would after a start. The list order is kept, and the active id is stored apart from it.
  void saveAccounts(const QList<SavedAccount>& accounts, const QString& active) {
    QJsonArray list;
    for (const auto& a : accounts) list.append(a.toJson());
    store->seed(AccountStore::savedAccountsKey, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
    store->seed(AccountStore::activeAccountKey, active);
  }
  // The access token is good for an hour in every account built here; only the refresh expiry
  // decides whether an account is usable.
  SavedAccount account(const QString& id, const QString& refreshExpire) const {
    SavedAccount a;
    a.userId = id;
    a.token = "token-" + id;
    a.refreshToken = "refresh-" + id;
    a.expireDate = hoursFromNow(1);
    a.refreshTokenExpireDate = refreshExpire;
    return a;
  }
  // Names run from the bottom of the stack to the top.
  QStringList stack() const {
    QStringList names;
    for (const auto* r : nav->routes()) names.append(r->name());
    return names;
  }
  // False means the guard refused to start a flow or the flow did not settle. True says only that
  // it ran: it is also the result when the flow ends at sign-in.
  bool endFlow() {
    if (!AppNavigator::routeSessionEndGuarded()) return false;
    return runTask(AppNavigator::sessionEndSettled());
  }

  std::unique_ptr<Navigator> nav;
};

// A date that is missing, empty or unreadable counts as expired, so bad data leads to a refresh
// and not to the use of an old token. In the offset row, if the clock says 12:00 UTC, the text
// reads 13:30+01:00, which is 12:30 UTC and still ahead.
TEST_F(SessionRoutingTest, AccessTokenExpiry) {
  struct Case {
    const char* label;
    std::optional<QString> expireDate;
    bool expired;
  };
  const std::vector<Case> cases = {
      {"missing", std::nullopt, true},
      {"empty", QString(), true},
      {"not a date", QString("soon"), true},
      {"an hour ago", hoursFromNow(-1), true},
      {"in an hour", hoursFromNow(1), false},
      {"with an offset, still ahead", clock.nowUtc().addSecs(1800).toOffsetFromUtc(3600).toString(Qt::ISODate), false},
  };
  for (const auto& c : cases) EXPECT_EQ(ApiClient::isExpiredUtc(c.expireDate), c.expired) << c.label;
}

TEST_F(SessionRoutingTest, AnExpiredSessionFallsBackToTheNextUsableAccount) {
  signIn("u1", "token-u1", "refresh-u1", hoursFromNow(-1));
  // u1 is in the list with a refresh token good for 24 h, so the flow must pass over the account
  // that just ended, not only expired ones. u2 expired an hour ago, which leaves u3.
  saveAccounts({account("u1", hoursFromNow(24)), account("u2", hoursFromNow(-1)), account("u3", hoursFromNow(24))}, "u1");
  // Without this the old account would have no camera connection, and the later isWanted check
  // would prove nothing.
  fireAndForget(CameraFrameService::instance().ensureConnected(), QStringLiteral("test.camera_frames"));
  // The next account's session begins only after the old account's
  // connections closed, and the last one to begin is the new account's.
  struct Seen {
    int begun = 0;
    bool connectionsOpen = false;
    quint64 epoch = 0;
  };
  auto seen = std::make_shared<Seen>();
  // Turns null when the object is destroyed, so the probe below checks that the old service object
  // itself is gone, not merely disconnected.
  QPointer<CameraFrameService> oldFrames(&CameraFrameService::instance());
  // Serves as the connection's context: when it goes out of scope at the end of the test, the
  // handler is disconnected.
  QObject probe;
  QObject::connect(&AccountSession::events(), &AccountSessionEvents::began, &probe,
                   [seen, oldFrames](AccountSession* session) {
                     ++seen->begun;
                     // Accumulates, so a single session that began too early stays recorded,
                     // whereas the epoch below is overwritten and keeps the last one.
                     seen->connectionsOpen = seen->connectionsOpen || !oldFrames.isNull();
                     seen->epoch = session->number();
                   });
  const quint64 epochBefore = AuthStorage::epoch();

  ASSERT_TRUE(endFlow());
  EXPECT_EQ(session().userId.value_or(""), "u3") << "u2's refresh token has expired";
  // Two layers can be empty, the task's result and the stored id; both collapse to "" and fail the
  // comparison.
  EXPECT_EQ(runTask(AccountStore::getActiveUserId()).value_or(std::nullopt).value_or(""), "u3");
  EXPECT_GT(AuthStorage::epoch(), epochBefore);
  settle(clock);
  EXPECT_EQ(stack(), QStringList{"/dashboard"});
  EXPECT_FALSE(CameraFrameService::instance().isWanted()) << "the old account's connections closed";
  EXPECT_GE(seen->begun, 1);
  EXPECT_FALSE(seen->connectionsOpen) << "the next session begins after the connections closed";
  EXPECT_EQ(seen->epoch, AuthStorage::epoch()) << "and the live one is the new account's";
  EXPECT_EQ(CallManager::instance().initializeCount(), 1) << "calls start again for the new account";

  // Late failures of the old account within 10 s change nothing.
  nav->pushNamed("/settings");
  // 9 s falls inside the 10 s window, so both a guarded flow and a direct call to sign-in must be
  // ignored. The "/settings" route pushed just before makes any clearing of the stack visible. The
  // further 1000 ms below completes the 10 s and opens the guard again.
  clock.advance(Millis(9000));
  EXPECT_FALSE(AppNavigator::routeSessionEndGuarded());
  AppNavigator::toLoginClearingHistory();
  settle(clock);
  EXPECT_EQ(stack(), (QStringList{"/dashboard", "/settings"}));
  clock.advance(Millis(1000));
  EXPECT_TRUE(AppNavigator::routeSessionEndGuarded()) << "after the quiet window the guard lets a new flow run";
  // The guard check above started a real flow, which has to finish before the fixture is taken
  // down.
  runTask(AppNavigator::sessionEndSettled());
}

TEST_F(SessionRoutingTest, WithoutAnAccountToTakeOverTheUserSignsIn) {
  struct Case {
    const char* label;
    bool saveFails;
    QList<SavedAccount> accounts;
  };
  const std::vector<Case> cases = {
      {"no other account", false, {account("u1", hoursFromNow(24))}},
      {"the other cannot be activated", true, {account("u1", hoursFromNow(24)), account("u2", QString())}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    restart();
    signIn("u1", "token-u1", "refresh-u1", hoursFromNow(-1));
    saveAccounts(c.accounts, "u1");
    // Armed only after signIn, whose own save has to succeed. The later attempt to activate u2
    // then hits the failing write, although u2 itself is usable.
    if (c.saveFails) store->failOn(FakeSecureStore::Op::write, QStringLiteral("auth_token"));
    ASSERT_TRUE(endFlow());
    settle(clock);
    EXPECT_EQ(stack(), QStringList{"/login"}) << "the history is cleared";
    // Calls start once when an account takes over, as in the test above, and not at all when the
    // user has to sign in.
    EXPECT_EQ(CallManager::instance().initializeCount(), 0);
    // The flag must drop even when activation failed, or the session would look as if it were
    // still ending.
    EXPECT_FALSE(AppNavigator::isSessionEnding());
  }
}

TEST_F(SessionRoutingTest, RecoveryTellsWhetherTheSessionStillWorks) {
  // Names what happens while the refresh is under way; none means the row sets up no refresh
  // reply.
  enum class Refresh { none, succeeds, fails, otherRefresherHangs, accountSwitched, signedOut };
  const QStringList stay{"/dashboard/settings", "/dashboard/account"};
  const QStringList login{"/login"};
  struct Case {
    const char* label;
    bool signedIn;
    bool accessExpired;
    Refresh refresh;
    RecoveryOutcome outcome;
    QStringList stack;
  };
  const std::vector<Case> cases = {
      {"valid token", true, false, Refresh::none, RecoveryOutcome::recovered, stay},
      {"expired, refreshed", true, true, Refresh::succeeds, RecoveryOutcome::recovered, stay},
      {"expired, refresh fails for now", true, true, Refresh::fails, RecoveryOutcome::transient, stay},
      // Waiting out another refresher that leaves no fresh token is no recovery.
      {"expired, another refresh holds the lock", true, true, Refresh::otherRefresherHangs,
       RecoveryOutcome::transient, stay},
      // The account changed during the refresh: its new token is not the caller's.
      {"expired, switched to another account meanwhile", true, true, Refresh::accountSwitched,
       RecoveryOutcome::routed, stay},
      {"expired, signed out meanwhile", true, true, Refresh::signedOut, RecoveryOutcome::routed, login},
      {"no session", false, false, Refresh::none, RecoveryOutcome::routed, login},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    restart();
    // The refresh token is good for 24 h in every signed-in row, so only the access token's expiry
    // decides whether a refresh is needed.
    if (c.signedIn) signIn("u1", "token-u1", "refresh-u1", hoursFromNow(c.accessExpired ? -1 : 1), hoursFromNow(24));
    const FakeReply fresh = refreshAnswer("token-2");
    switch (c.refresh) {
      case Refresh::none:
        break;
      case Refresh::succeeds:
        backend.on("POST", "/token/refresh", fresh);
        break;
      case Refresh::fails:
        backend.on("POST", "/token/refresh", FakeReply::json(QJsonObject{{"success", false}, {"message", "busy"}}, 503));
        break;
      case Refresh::otherRefresherHangs:
        // The test plays the other refresher: an empty result means it took the lock itself, and
        // it keeps it while recovery waits.
        ASSERT_FALSE(AuthStorage::beginRefresh().has_value());
        break;
      case Refresh::accountSwitched:
        // The handler runs while the request is in flight, so the account changes between question
        // and answer. The reply is still a valid one, which shows that success alone is not
        // enough: the token belongs to u1, while u2 is now signed in.
        backend.on("POST", "/token/refresh", [this, fresh](const RecordedRequest&) {
          AuthSessionSave other;
          other.token = "token-u2";
          other.refreshToken = "refresh-u2";
          other.userId = "u2";
          other.expireDateUtc = hoursFromNow(1);
          start(AuthStorage::save(other));
          return fresh;
        });
        break;
      case Refresh::signedOut:
        backend.on("POST", "/token/refresh", [fresh](const RecordedRequest&) {
          start(AuthStorage::clear());
          return fresh;
        });
        break;
    }
    // Started without waiting, because in the lock case it can finish only if the loop below moves
    // the clock.
    auto recovery = start(AppNavigator::recoverSessionOrRoute());
    // The other refresher never ends: the lock is waited out on the clock.
    const bool waitOut = c.refresh == Refresh::otherRefresherHangs;
    // The condition has a side effect: in the lock case each check moves the fake clock on by 1 s,
    // so the wait passes without real time. The assertion must be fatal, as the outcome is read
    // next.
    ASSERT_TRUE(settleUntil(clock, [&] {
      if (waitOut) clock.advance(Millis(1000));
      return recovery.done();
    }, 10000));
    EXPECT_EQ(recovery.value(), c.outcome);
    // Gives back the lock taken by the test itself.
    if (c.refresh == Refresh::otherRefresherHangs) AuthStorage::endRefresh();
    // Recovery may report "routed" before the move to sign-in is complete, so the flow is waited
    // for before the stack is compared.
    runTask(AppNavigator::sessionEndSettled());
    settle(clock);
    // "routed" does not imply sign-in: after a switch to u2 both routes stay, and only the rows
    // left without a session end at "/login".
    EXPECT_EQ(stack(), c.stack);
  }
}

}  // namespace
