// Nothing of one account is found through any per-account service once
// another account is active, however the first one was left.

#include "support/test_world.h"

#include "core/services/account_scope.h"
#include "core/services/calls/call_push_bridge.h"
#include "core/services/calls/call_history_store.h"
#include "core/services/calls/caller_name_cache.h"
#include "core/services/calls/missed_call_service.h"
#include "core/services/unread_service.h"
#include "core/services/user_location_service.h"
#include "core/shared/services/api/auth_refresh_gate.h"
#include "core/shared/services/app_data_cache.h"
#include "core/shared/services/auth/account_store.h"
#include "core/shared/services/auth/active_account_change.h"
#include "features/support/services/support_console_session.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <functional>
#include <stdexcept>

namespace {

// Leaves traces of account u-a in the per-account services, makes u-b active, and then looks for
// those traces through the same calls that left them.
class AccountScopeTest : public ApiWorld {
protected:
  // Tokens follow from the id: "u-a" gets "token-u-a" and "refresh-u-a", the same strings the
  // tests pass to `signIn`, so the saved account and the live session agree. Both expiry times lie
  // hours ahead, far beyond the seconds by which the test moves the clock.
  SavedAccount account(const QString& id) const {
    SavedAccount a;
    a.userId = id;
    a.token = "token-" + id;
    a.refreshToken = "refresh-" + id;
    a.expireDate = hoursFromNow(1);
    a.refreshTokenExpireDate = hoursFromNow(24);
    return a;
  }
  // Writes straight into the store, with both accounts listed whichever is active, so that a later
  // switch finds u-b there.
  void saveAccounts(const QString& active) {
    QJsonArray list{account("u-a").toJson(), account("u-b").toJson()};
    store->seed(AccountStore::savedAccountsKey, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
    store->seed(AccountStore::activeAccountKey, active);
  }

  // Fills every per-account service with something of the signed-in account.
  void fillWithAccountA() {
    CallerNameCache::instance().put("caller-1", "Alice's contact");
    Preferences::instance().setString(CallPushBridge::pendingKey, R"({"callId":"c-1","callerId":"caller-1"})");
    // Consuming the stored payload is what gives the bridge an invite of A's. The assertion proves
    // it did, as otherwise the later check for no active invite would pass without showing
    // anything.
    ASSERT_TRUE(runTask(CallPushBridge::consumeStoredPayload()).value_or(std::nullopt).has_value());
    ASSERT_TRUE(runTask(AppDataCache::instance().writeJson("dashboard:", QJsonObject{{"userName", "Alice"}})));
    backend.on("GET", "/profile", FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"name", "Alice"}}}}));
    // A successful answer has to come first, so that there is something of A's that could wrongly
    // be served to B when B's own request gets no answer.
    ASSERT_TRUE(call("/profile").response);
    // Fails as many refreshes in a row as the gate takes before it backs off, so a count carried
    // over to B would hold back B's first refresh.
    for (int i = 0; i < AuthRefreshGate::backOffAfterFailures; ++i) {
      AuthRefreshGate::Refresh failing = []() -> QCoro::Task<> {
        throw std::runtime_error("refused");
        // Never reached, but it makes the lambda a coroutine. Without it the exception would leave
        // the call itself instead of being carried by the task.
        co_return;
      };
      AuthRefreshGate::StillNeeded needed = []() -> QCoro::Task<bool> { co_return true; };
      EXPECT_THROW(runTask(AuthRefreshGate::run(failing, needed)), std::runtime_error);
    }
    CallHistoryStore::instance().add({{"peer", "caller-1"}});
    MissedCallService::instance().recordMissed("caller-1");
    UnreadService::instance().setDmCount(3);
    SupportConsoleSession::setCheck([]() -> QCoro::Task<bool> { co_return true; });
    // Asking once puts the answer `true` in the cache that `cachedFlag` reads later.
    ASSERT_EQ(runTask(SupportConsoleSession::isSupportStaffAccount()), std::optional<bool>(true));
    LocationSharingState sharing;
    sharing.enabled = true;
    sharing.consumers.append(LocationSharingConsumer{"friend-of-a", "Bob"});
    UserLocationService::instance().sharingState().setValue(sharing);
    // After the failed refreshes A must still be the active user, or the change that follows would
    // not start from A.
    ASSERT_EQ(runTask(activeUserScope()).value_or(""), "u-a");
  }
};

TEST_F(AccountScopeTest, NothingOfTheLastAccountSurvivesAChange) {
  enum class Leave { switchAccount, signOutThenSignIn, signInOverIt };
  struct Case {
    const char* label;
    Leave leave;
  };
  const std::vector<Case> cases = {
      {"switch through the account switcher", Leave::switchAccount},
      {"sign out, then sign in as another", Leave::signOutThenSignIn},
      {"sign in as another over the session", Leave::signInOverIt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The framework has already run `SetUp` before the test body, so that world is taken down
    // first and each case gets a new one. The last case's world is left to the framework's own
    // `TearDown`.
    TearDown();
    SetUp();
    saveAccounts("u-a");
    signIn("u-a", "token-u-a", "refresh-u-a");
    fillWithAccountA();

    switch (c.leave) {
      case Leave::switchAccount: {
        std::function<QCoro::Task<bool>()> change = []() -> QCoro::Task<bool> {
          co_return co_await AccountStore::setActive(QStringLiteral("u-b"));
        };
        // A change that gives no result and one that answers false both fail here.
        ASSERT_TRUE(runTask(ActiveAccountChange::run(std::move(change))).value_or(false));
        break;
      }
      case Leave::signOutThenSignIn:
        ASSERT_TRUE(runTask(AuthStorage::clear()).has_value());
        signIn("u-b", "token-u-b", "refresh-u-b");
        break;
      case Leave::signInOverIt:
        signIn("u-b", "token-u-b", "refresh-u-b");
        break;
    }

    // Checked first, as finding the services empty means little unless B is the active user.
    EXPECT_EQ(runTask(activeUserScope()).value_or(""), "u-b");
    EXPECT_EQ(CallerNameCache::instance().size(), 0);
    EXPECT_TRUE(CallHistoryStore::instance().entries().value().isEmpty());
    EXPECT_EQ(MissedCallService::instance().total(), 0);
    EXPECT_EQ(UnreadService::instance().dmCount().value(), 0);
    EXPECT_FALSE(SupportConsoleSession::cachedFlag());
    EXPECT_FALSE(CallPushBridge::activeInvite().has_value());
    EXPECT_EQ(UserLocationService::instance().sharingState().value(), LocationSharingState{});
    EXPECT_EQ(AuthRefreshGate::consecutiveFailures(), 0) << "B's first refresh is not held back by A's failures";
    // Reads the very key A wrote. The key does not name an account, so the cache itself has to
    // keep the two apart.
    EXPECT_FALSE(runTask(AppDataCache::instance().readJson("dashboard:")).value_or(std::nullopt).has_value());

    // With no answer in time, B gets no offline copy of A's profile.
    backend.on("GET", "/profile", FakeReply::never());
    PendingCall pending(ApiClient::request("/profile"));
    // A's call in `fillWithAccountA` was the first request to this path, so B's is the second. The
    // clock moves only once it has arrived, when the call is already waiting for its answer.
    ASSERT_TRUE(backend.waitForRequest("/profile", Millis(5000), 2));
    clock.advance(Millis(12000));
    const ApiOutcome& out = pending.wait();
    EXPECT_FALSE(out.response.has_value()) << "answered from another account's copy";
  }
}

// A new per-account service shows up here: check that it is filled and found
// empty in the test above, then add it to this list.
TEST_F(AccountScopeTest, ListsTheRegisteredServices) {
  // These calls bring the services into being, so that they are registered before the names are
  // read. Two of them are reached through a static query instead of `instance()`.
  CallerNameCache::instance();
  CallPushBridge::activeInvite();
  AuthRefreshGate::consecutiveFailures();
  CallHistoryStore::instance();
  MissedCallService::instance();
  UnreadService::instance();
  SupportConsoleSession::instance();
  UserLocationService::instance();
  QStringList names = AccountScope::services();
  // Sorting makes the result independent of the order of registration. It goes by character code,
  // capitals first, which is why "CallPushBridge" comes before "CallerNameCache".
  names.sort();
  EXPECT_EQ(names, (QStringList{"AuthRefreshGate", "CallHistoryStore", "CallPushBridge", "CallerNameCache",
                                "MissedCallService", "SupportConsoleSession", "UnreadService", "UserLocationService"}));
}

TEST_F(AccountScopeTest, ResetsRunInOrderAndSurviveAThrowingOne) {
  QStringList ran;
  {
    // The returned handle keeps the reset registered for as long as it lives, so it needs a name:
    // a discarded one would end its registration at once.
    const auto first = AccountScope::add("first", [&] { ran.append("first"); });
    const auto broken = AccountScope::add("broken", [] { throw std::runtime_error("boom"); });
    const auto last = AccountScope::add("last", [&] { ran.append("last"); });
    AuthStorage::bumpEpoch();
    // "last" was added after the throwing reset and still ran. The exception goes to the crash
    // record under the name of its service instead of to the caller of `bumpEpoch`.
    EXPECT_EQ(ran, (QStringList{"first", "last"}));
    EXPECT_EQ(crashes->at("account_scope.reset:broken").size(), 1);
  }
  EXPECT_FALSE(AccountScope::services().contains("first")) << "a destroyed service is no longer reset";
  ran.clear();
  // The handles ended with the block above, so a second bump finds none of the three resets and
  // `ran` stays empty.
  AuthStorage::bumpEpoch();
  EXPECT_TRUE(ran.isEmpty());
}

TEST_F(AccountScopeTest, ALateResultOfTheOldAccountIsDropped) {
  signIn("u-a", "token-u-a", "refresh-u-a");
  // Work that may finish late keeps the number it started under and compares it before using its
  // result. Signing in as another account moves the number on.
  const quint64 started = AccountScope::epoch();
  EXPECT_TRUE(AccountScope::isCurrent(started));
  signIn("u-b", "token-u-b", "refresh-u-b");
  EXPECT_FALSE(AccountScope::isCurrent(started));
}

}  // namespace
