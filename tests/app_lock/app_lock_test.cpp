// The app lock's decisions: start-up and idle locking on the fake clock, the
// call exemptions, password unlock against the fake backend (two-factor
// accounts included), the locked account's identifiers only, biometrics,
// and sign-out from the lock.

#include "app_lock_support.h"

#include "core/runtime/service_owner.h"
#include "support/test_world.h"

#include "core/app_root/account_session.h"
#include "core/services/app_lock/app_lock.h"
#include "core/services/app_lock/app_lock_gate.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_push_bridge.h"
#include "core/services/session/secure_credentials.h"
#include "shell/links/app_link_service.h"
#include "core/shared/services/auth/account_store.h"
#include "l10n/keys/app.h"

#include <QJsonArray>
#include <QTest>
#include <QUrl>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// A successful answer to the password check. Its tokens differ from those the tests sign in with,
// so a renewed session can be told from the old one.
FakeReply tokensFor(const QString& userId) {
  return FakeReply::json(QJsonObject{{"success", true},
                                     {"data", QJsonObject{{"token", "access-new"},
                                                          {"refreshToken", "refresh-new"},
                                                          {"userId", userId},
                                                          {"expireDate", "2030-01-01T00:00:00Z"}}}});
}

class AppLockTest : public TestWorld {
protected:
  // Fetched on each call and never kept: some tests destroy the lock or restart the app, and a
  // stored reference would then point at the old object.
  static AppLock& lock() { return AppLock::instance(); }
  // Writes the stored time directly, as if the app had last been used that long before the fake
  // clock's now.
  void setLastActive(std::chrono::milliseconds ago) {
    Preferences::instance().setInt(AppLock::lastActiveKey, clock.nowMsSinceEpoch() - ago.count());
  }
  void saveAccount(const QString& userId, const QString& email) {
    SavedAccount account;
    account.userId = userId;
    account.email = email;
    account.token = "t-" + userId;
    ASSERT_TRUE(runTask(AccountStore::addOrUpdateAccount(account)));
  }
};

// Pins the limit from both sides: 29:59 away opens and exactly 30 minutes locks. With biometrics a
// signed-in account locks even when no time is stored, and without a session nothing locks, not
// even after two hours with biometrics there.
TEST_F(AppLockTest, LocksOnStartOnlyAfterALongPauseOrWithBiometrics) {
  struct Case {
    const char* name;
    bool session;
    bool biometrics;
    // Empty means no time is stored at all, as on a first run.
    std::optional<std::chrono::milliseconds> lastActiveAgo;
    bool locked;
  };
  const Case cases[] = {
      {"signed out", false, true, 2h, false},
      {"first run without biometrics", true, false, std::nullopt, false},
      {"29:59 away", true, false, 30min - 1s, false},
      {"exactly 30 minutes away", true, false, 30min, true},
      {"biometrics available", true, true, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The next lock() builds a new object with its decision pending. Preferences outlive it, so
    // both stored values are removed by hand or a row would start with the lock of the one before.
    AppRoot::current().destroy<AppLock>();  // a fresh start
    (void)runTask(AuthStorage::clear());
    Preferences::instance().remove(AppLock::lastActiveKey);
    Preferences::instance().remove(AppLock::lockedKey);
    ScriptedBiometrics::install().available = c.biometrics;
    if (c.session) signIn("u1");
    if (c.lastActiveAgo) setLastActive(*c.lastActiveAgo);
    // Read before the start-up, which may write it. The biometrics row has none, and must have
    // none afterwards.
    const std::optional<qint64> before = Preferences::instance().getInt(AppLock::lastActiveKey);
    EXPECT_TRUE(lock().coldStartPending().value());
    ASSERT_TRUE(runTask(lock().lockOnColdStart()));
    EXPECT_EQ(lock().locked().value(), c.locked);
    EXPECT_FALSE(lock().coldStartPending().value());
    // Marked active only when it opened: a locked start is no activity.
    EXPECT_EQ(Preferences::instance().getInt(AppLock::lastActiveKey),
              c.locked ? before : std::optional<qint64>(clock.nowMsSinceEpoch()));
  }
}

// The first pause ends one second short of the limit and opens. The second has two background
// events: 20 and 10 minutes make 30 from the first one, while counting from the later one would
// give 10 and leave the app open.
TEST_F(AppLockTest, LocksOnResumeAfterThirtyMinutesCountedFromTheFirstBackgrounding) {
  signIn("u1");
  ASSERT_TRUE(runTask(lock().lockOnColdStart()));
  ASSERT_FALSE(lock().locked().value());

  lock().markBackgrounded();
  EXPECT_TRUE(lock().obscured().value()) << "the cover is up while in the background";
  clock.advance(29min + 59s);
  ASSERT_TRUE(runTask(lock().onResume()));
  EXPECT_FALSE(lock().locked().value());
  EXPECT_FALSE(lock().obscured().value());

  lock().markBackgrounded();
  clock.advance(20min);
  lock().markBackgrounded();  // a later event keeps the first time
  clock.advance(10min);
  ASSERT_TRUE(runTask(lock().onResume()));
  EXPECT_TRUE(lock().locked().value());
}

// Each exemption is shown by taking it away. During the call there is no gate, no cover and no
// lock after two hours; once the call is idle the same session gates, so it was the call that held
// it off. Clearing the session then turns the gate off again.
TEST_F(AppLockTest, NeverGatesDuringACallOrWhenSignedOut) {
  signIn("u1");
  CallManager::instance().setCallState(CallPhase::inCall, "peer");
  EXPECT_TRUE(CallPushBridge::hasReasonToShowCallConsole());
  EXPECT_EQ(runTask(lock().shouldGate()), std::optional<bool>(false));
  lock().markBackgrounded();
  EXPECT_FALSE(lock().obscured().value());
  clock.advance(2h);
  ASSERT_TRUE(runTask(lock().onResume()));
  EXPECT_FALSE(lock().locked().value());

  CallManager::instance().setCallState(CallPhase::idle, {});
  EXPECT_EQ(runTask(lock().shouldGate()), std::optional<bool>(true));
  (void)runTask(AuthStorage::clear());
  EXPECT_EQ(runTask(lock().shouldGate()), std::optional<bool>(false));
  lock().markBackgrounded();
  EXPECT_FALSE(lock().obscured().value()) << "never covered when signed out";
}

// The decision hangs on the device question while the timeout is called directly, without moving
// the clock. It must settle on locked by itself, and the late answer may finish the old task but
// not undo that.
TEST_F(AppLockTest, AStalledDecisionShowsTheLockNotTheApp) {
  signIn("u1");
  auto& biometrics = ScriptedBiometrics::install();
  biometrics.stallDeviceQuestion = true;
  auto decision = startVoid(lock().lockOnColdStart());
  // Real time, to give the event loop its turns; the decision must still be waiting after it.
  QTest::qWait(20);
  EXPECT_FALSE(decision.done());
  EXPECT_TRUE(lock().coldStartPending().value());
  lock().onColdStartTimeout();
  EXPECT_TRUE(lock().locked().value()) << "fail closed";
  EXPECT_FALSE(lock().coldStartPending().value());
  biometrics.stalled.complete(true);
  // The task has to run to its end before the lock is checked, or the late answer would not have
  // been tried.
  ASSERT_TRUE(QTest::qWaitFor([&] { return decision.done(); }, 2000));
  EXPECT_TRUE(lock().locked().value());
}

// An empty error means the lock opened. The blank password is refused without a request. A
// two-factor answer carries no tokens, yet it comes only once the password is accepted, so it
// opens the lock like a full sign-in.
TEST_F(AppLockTest, PasswordUnlockAgainstTheBackend) {
  struct Case {
    const char* name;
    QString password;
    FakeReply answer;
    std::optional<QString> error;
    // Whether the password check reaches the backend at all.
    bool sends;
  };
  const Case cases[] = {
      {"blank", "   ", tokensFor("u1"), "Enter your password.", false},
      {"wrong password", "nope", FakeReply::json(QJsonObject{{"success", false}, {"message", "Invalid credentials"}}, 401),
       "Incorrect password. Try again.", true},
      {"no answer in time", "pw", FakeReply::never(), "Could not verify — check your connection.", true},
      {"two-factor account, right password", "pw",
       FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"twoFactorRequired", true}, {"challengeId", "c"}}}}),
       std::nullopt, true},
      {"right password", " pw ", tokensFor("u1"), std::nullopt, true},
  };
  // The rows share one world, so each signs in, saves the name and locks again, whatever the row
  // before left.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    signIn("u1");
    (void)runTask(SecureCredentials::rememberSignInNameOnly("u1", "ann@example.com"));
    lock().locked().setValue(true);
    // Without this a row would count the requests of earlier rows.
    backend.clearLog();
    backend.on("POST", "/token/create", c.answer);
    auto unlock = start(lock().unlockWithPassword(c.password));
    // Up to 400 steps of 100 ms give 40 seconds of fake time for little real time, enough for the
    // row without an answer to reach its own time limit. The short wait lets the event loop
    // deliver replies in between.
    for (int step = 0; step < 400 && !unlock.done(); ++step) {
      clock.advance(Millis(100));
      QTest::qWait(1);
    }
    ASSERT_TRUE(unlock.done()) << "did not finish";
    EXPECT_EQ(unlock.value(), c.error);
    // Locked exactly when there is an error: no row may fail and open, or succeed and stay shut.
    EXPECT_EQ(lock().locked().value(), c.error.has_value());
    EXPECT_EQ(backend.requestsTo("/token/create").isEmpty(), !c.sends);
    if (c.sends) {
      EXPECT_TRUE(backend.requestsTo("/token/create").last().body.contains("ann@example.com"));
    }
  }
}

// The password check renews the locked account's tokens like a refresh: its
// session, which the screens and connections behind the lock belong to,
// goes on instead of starting again without them.
TEST_F(AppLockTest, AnUnlockKeepsTheAccountsSessionGoing) {
  backend.on("POST", "/token/create", tokensFor("u1"));
  signIn("u1");
  (void)runTask(SecureCredentials::rememberSignInNameOnly("u1", "ann@example.com"));
  // The epoch and the session's address are noted before the unlock. The new token below proves
  // that the renewal took place, so finding these two unchanged means they were kept through it.
  const quint64 epoch = AuthStorage::epoch();
  AccountSession* before = &AccountSession::current();
  lock().locked().setValue(true);
  // The outer optional says that the task finished in time, the inner one holds the error. A
  // filled outer with an empty inner is a successful unlock; a bare nullopt would be a task that
  // never ended.
  EXPECT_EQ(runTask(lock().unlockWithPassword("pw"), Millis(10000)),
            std::optional<std::optional<QString>>(std::optional<QString>()));
  EXPECT_EQ(session().token.value_or(""), "access-new");
  EXPECT_EQ(AuthStorage::epoch(), epoch);
  EXPECT_EQ(&AccountSession::current(), before);
}

TEST_F(AppLockTest, OnlyTheLockedAccountsIdentifiersAreUsed) {
  // Another saved account comes first; the locked user has no saved name.
  signIn("u1");
  saveAccount("other", "other@example.com");
  // Nothing belongs to u1, so the answer is no name, and not the address of the account that
  // happens to be saved. Taking that one would check the password of a different account.
  EXPECT_EQ(runTask(lock().currentUsername()), std::optional<std::optional<QString>>(std::optional<QString>()));
  lock().locked().setValue(true);
  EXPECT_EQ(runTask(lock().unlockWithPassword("pw")),
            std::optional<std::optional<QString>>(QString("Couldn't find your account — sign in again.")));
  // The unlock gives up before asking the backend, as there is no name to send.
  EXPECT_TRUE(backend.requestsTo("/token/create").isEmpty());

  // The locked user's own saved account is taken; then the profile.
  saveAccount("u1", " me@example.com ");
  // Found by user id although it was saved second, and trimmed of its blanks.
  EXPECT_EQ(runTask(lock().currentUsername()), std::optional<std::optional<QString>>(QString("me@example.com")));
}

// With neither a saved name nor a saved account, the name comes from the profile of the signed-in
// user, trimmed as well.
TEST_F(AppLockTest, TheProfileNamesTheAccountWhenNothingIsSaved) {
  signIn("u1");
  backend.on("GET", "/User/get",
             FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"id", "u1"}, {"userName", " ann "}}}}));
  EXPECT_EQ(runTask(lock().currentUsername(), Millis(10000)), std::optional<std::optional<QString>>(QString("ann")));
  // value(0) gives an empty request if none was sent, so the check fails instead of reading past
  // the list.
  EXPECT_EQ(backend.requestsTo("/User/get").value(0).query.queryItemValue("userId"), "u1");
}

// The first half must run before install(), while the platform's default is still in place.
// Afterwards only verifies changes: a refused check leaves the lock shut and the accepted one
// opens it.
TEST_F(AppLockTest, BiometricUnlockIsUnavailableOnLinuxAndWorksWhereItExists) {
  signIn("u1");
  lock().locked().setValue(true);
  // The platform's default: no biometric service.
  EXPECT_EQ(runTask(SecureCredentials::isBiometricAvailable()), std::optional<bool>(false));
  EXPECT_EQ(runTask(lock().tryBiometricUnlock()), std::optional<bool>(false));
  EXPECT_TRUE(lock().locked().value());

  auto& biometrics = ScriptedBiometrics::install();
  biometrics.verifies = false;
  EXPECT_EQ(runTask(lock().tryBiometricUnlock()), std::optional<bool>(false));
  EXPECT_TRUE(lock().locked().value());
  biometrics.verifies = true;
  EXPECT_EQ(runTask(lock().tryBiometricUnlock()), std::optional<bool>(true));
  EXPECT_FALSE(lock().locked().value());
}

TEST_F(AppLockTest, SignOutFromTheLockEndsTheSessionAndClearsTheSavedCredentials) {
  signIn("u1");
  (void)runTask(SecureCredentials::rememberSignInNameOnly("u1", "ann@example.com"));
  // A password is put in beside the name, so that the sign-out has both to clear.
  store->seed(SecureCredentials::passwordKey("u1"), "saved-password");
  lock().locked().setValue(true);
  // True here means only that the task ended, since it returns an optional error. The checks that
  // follow tell whether the sign-out took effect.
  ASSERT_TRUE(runTask(lock().signOutFromLock()));
  EXPECT_FALSE(lock().locked().value());
  EXPECT_FALSE(lock().coldStartPending().value());
  // A token that is missing and one that is empty both count as signed out.
  EXPECT_FALSE(session().token.has_value() && !session().token->isEmpty());
  for (const auto& key : store->contents().keys()) EXPECT_FALSE(key.startsWith("sc_")) << key.toStdString();
}

// The locked account leaves the saved accounts and its refresh token is
// revoked: signing in with another account and switching back cannot open
// it without a password.
TEST_F(AppLockTest, SignOutFromTheLockRemovesTheAccountSoSwitchingBackCannotOpenIt) {
  backend.on("POST", "/token/logout", FakeReply::json(QJsonObject{}));
  signIn("u1", "access-u1", "refresh-u1");
  // Puts u1 among the saved accounts, which is what the sign-out has to undo; u2 is added as the
  // one to switch to.
  ASSERT_TRUE(runTask(AccountStore::captureActiveSession()));
  SavedAccount other;
  other.userId = "u2";
  other.token = "access-u2";
  other.refreshToken = "refresh-u2";
  ASSERT_TRUE(runTask(AccountStore::addOrUpdateAccount(other)));
  lock().locked().setValue(true);

  ASSERT_TRUE(runTask(lock().signOutFromLock()));
  // The sign-out returns before the revoke is sent, so the request has to be waited for.
  ASSERT_TRUE(backend.waitForRequest("/token/logout")) << "the revoke goes on in the background";
  const auto revoked = backend.requestsTo("/token/logout");
  ASSERT_EQ(revoked.size(), 1);
  EXPECT_TRUE(revoked[0].body.contains("refresh-u1"));
  const QMap<QString, QString> kept = store->contents();
  // Looks through the values of the whole store, so a copy of either token under any key fails.
  for (const auto& [key, value] : kept.asKeyValueRange())
    EXPECT_FALSE(value.contains("refresh-u1") || value.contains("access-u1")) << key.toStdString();

  EXPECT_EQ(runTask(AccountStore::setActive("u2")), std::optional<bool>(true));
  // Refused because u1 is no longer saved, and the refusal must leave u2 as the active session.
  EXPECT_EQ(runTask(AccountStore::setActive("u1")), std::optional<bool>(false));
  EXPECT_EQ(session().userId.value_or(""), "u2");
}

// Locked, closed and started again: it opens locked, also when the lock came
// from the timeout running out while the app was closed; a start after an
// unlock opens. Time spent locked is no activity.
TEST_F(AppLockTest, ALockHoldsAcrossARestart) {
  struct Case {
    const char* name;
    bool lockBeforeClosing;
    std::chrono::milliseconds closedFor;
    bool unlockBeforeClosing;
    bool opensLocked;
  };
  const Case cases[] = {
      {"locked by a long pause, closed a minute", true, 1min, false, true},
      {"unlocked, closed past the timeout", false, 31min, false, true},
      {"unlocked, closed a minute", false, 1min, false, false},
      {"locked, unlocked with the password, closed a minute", true, 1min, true, false},
  };
  backend.on("POST", "/token/create", tokensFor("u1"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A restart keeps the preferences, so the stored time and lock of the previous row are removed
    // after it, before the new start reads them.
    restartApp();
    Preferences::instance().remove(AppLock::lastActiveKey);
    Preferences::instance().remove(AppLock::lockedKey);
    signIn("u1");
    (void)runTask(SecureCredentials::rememberSignInNameOnly("u1", "ann@example.com"));
    ASSERT_TRUE(runTask(lock().lockOnColdStart()));
    ASSERT_FALSE(lock().locked().value());
    lock().markBackgrounded();
    // The one time that may remain stored through the locked stretch. It is read before the clock
    // moves on.
    const qint64 backgrounded = clock.nowMsSinceEpoch();
    // 45 minutes pass the limit and 1 does not, so the resume itself brings about the state the
    // row asks for.
    clock.advance(c.lockBeforeClosing ? 45min : 1min);
    ASSERT_TRUE(runTask(lock().onResume()));
    ASSERT_EQ(lock().locked().value(), c.lockBeforeClosing);
    if (c.lockBeforeClosing) {
      lock().markBackgrounded();
      // Another trip to the background while locked. If it or the resume wrote a new time, locked
      // time would pass for use.
      clock.advance(5min);
      ASSERT_TRUE(runTask(lock().onResume()));
      EXPECT_EQ(Preferences::instance().getInt(AppLock::lastActiveKey), backgrounded) << "written while locked";
    }
    if (c.unlockBeforeClosing) {
      EXPECT_EQ(runTask(lock().unlockWithPassword("pw"), Millis(10000)),
                std::optional<std::optional<QString>>(std::optional<QString>()));
    }
    restartApp();  // closed
    clock.advance(c.closedFor);
    ASSERT_TRUE(runTask(lock().lockOnColdStart()));
    EXPECT_EQ(lock().locked().value(), c.opensLocked);
  }
}

// A sign-out from the lock whose saved-account write is refused leaves
// everything as it was: the account locked, its session and entry kept, and
// the lock screen saying so.
TEST_F(AppLockTest, ASignOutTheKeyringRefusesLeavesTheAccountLocked) {
  backend.on("POST", "/token/logout", FakeReply::json(QJsonObject{}));
  signIn("u1", "access-u1", "refresh-u1");
  ASSERT_TRUE(runTask(AccountStore::captureActiveSession()));
  lock().locked().setValue(true);
  // Refuses only the write of the saved-accounts entry, and only from here on, since the capture
  // above needs that same write.
  store->failOn(FakeSecureStore::Op::write, QString(AccountStore::savedAccountsKey));

  // The controller is used without a screen; it carries the two-press rule and the error text
  // itself.
  AppLockScreenController screen;
  ASSERT_TRUE(runTask(screen.signOut()));  // the first press asks again
  ASSERT_TRUE(runTask(screen.signOut()));
  EXPECT_TRUE(lock().locked().value());
  EXPECT_EQ(screen.error(), AppLocalizations::of(nullptr).text(tx::appLockSignOutFailed));
  EXPECT_FALSE(screen.busy());
  EXPECT_EQ(session().token.value_or(""), "access-u1");
  EXPECT_EQ(runTask(AccountStore::listAccounts()).value_or(QList<SavedAccount>{}).size(), 1);
  // The order matters: the entry is removed before the refresh token is revoked, so a refused
  // write stops the sign-out while the session still works.
  EXPECT_TRUE(backend.requestsTo("/token/logout").isEmpty()) << "nothing was revoked";

  store->clearFaults();
  // The same sign-out goes through once writes work, so the failed try has left nothing behind
  // that blocks it.
  EXPECT_EQ(runTask(lock().signOutFromLock()), std::optional<std::optional<QString>>(std::optional<QString>()));
  EXPECT_FALSE(lock().locked().value());
}

// Every other saved account stays behind a lock that a sign-out left on:
// switching to one brings the lock up for it, also after a restart, until
// its own password opens it. An account that signed in with its password
// since is not held.
TEST_F(AppLockTest, TheOtherSavedAccountsAskForTheLock) {
  backend.on("POST", "/token/logout", FakeReply::json(QJsonObject{}));
  backend.on("POST", "/token/create", tokensFor("u2"));
  signIn("u1", "access-u1", "refresh-u1");
  ASSERT_TRUE(runTask(AccountStore::captureActiveSession()));
  SavedAccount other;
  other.userId = "u2";
  // The name that u2's unlock will send, as no sign-in name is saved for it.
  other.email = "bo@example.com";
  other.token = "access-u2";
  other.refreshToken = "refresh-u2";
  ASSERT_TRUE(runTask(AccountStore::addOrUpdateAccount(other)));
  lock().locked().setValue(true);
  ASSERT_TRUE(runTask(lock().signOutFromLock()));
  ASSERT_FALSE(lock().locked().value()) << "the sign-in screen shows";

  // A newcomer who signs in with a password is not held.
  signIn("u3", "access-u3", "refresh-u3");
  ASSERT_TRUE(runTask(AccountStore::captureActiveSession()));
  EXPECT_FALSE(lock().locked().value());
  restartApp();
  ASSERT_TRUE(runTask(lock().lockOnColdStart()));
  EXPECT_FALSE(lock().locked().value()) << "the newcomer opens after a restart";

  // The switch itself succeeds: u2 becomes the active session and the lock comes up over it,
  // instead of the switch being refused.
  EXPECT_EQ(runTask(AccountStore::setActive("u2")), std::optional<bool>(true));
  EXPECT_EQ(session().userId.value_or(""), "u2");
  EXPECT_TRUE(lock().locked().value()) << "the saved account asks for the lock";
  restartApp();
  ASSERT_TRUE(runTask(lock().lockOnColdStart()));
  EXPECT_TRUE(lock().locked().value()) << "and still does after a restart";

  EXPECT_EQ(runTask(lock().unlockWithPassword("pw"), Millis(10000)),
            std::optional<std::optional<QString>>(std::optional<QString>()));
  // The password was checked against u2's own address, not that of an account used earlier.
  EXPECT_TRUE(backend.requestsTo("/token/create").last().body.contains("bo@example.com"));
  EXPECT_EQ(runTask(AccountStore::setActive("u3")), std::optional<bool>(true));
  EXPECT_FALSE(lock().locked().value()) << "an unlock opens the lock for every account";
}

// A link that comes while locked asks nothing until the unlock; one held
// when the account signs out from the lock is dropped with a note.
TEST_F(AppLockTest, LinksWaitBehindTheLockAndLeaveWithTheAccount) {
  backend.on("POST", "/token/logout", FakeReply::json(QJsonObject{}));
  QStringList asked;
  QStringList notes;
  AppLinkPorts ports;
  ports.confirm = [&asked](LinkConfirmation request) -> QCoro::Task<bool> {
    asked.append(request.title);
    // Answers no, so that no call starts.
    co_return false;
  };
  ports.showMessage = [&notes](const QString& text) { notes.append(text); };
  AppLinkService::instance().setPorts(ports);
  signIn("u1");
  lock().locked().setValue(true);
  // The handling ends at once although the link is only held; nothing waits here for the unlock.
  ASSERT_TRUE(runTask(AppLinkService::instance().handleUri(QUrl("halvix://call/u2"))));
  EXPECT_TRUE(asked.isEmpty()) << "asked over the lock";
  lock().locked().setValue(false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, 3000));
  EXPECT_EQ(asked, QStringList{"Start a call?"});

  lock().locked().setValue(true);
  ASSERT_TRUE(runTask(AppLinkService::instance().handleUri(QUrl("halvix://call/u3"))));
  ASSERT_TRUE(runTask(lock().signOutFromLock()));
  // Gives the event loop time in which a link still held would ask, now that the lock is open.
  QTest::qWait(50);
  EXPECT_EQ(asked.size(), 1) << "the link outlived its account";
  EXPECT_EQ(notes, QStringList{AppLinkService::heldLinkDroppedText});
  // The ports hold references to the two local lists, so they are taken out before the lists go.
  AppLinkService::instance().setPorts({});
}

// The surface has two sources, a pending offer and a call under way. Each is set and cleared in
// turn, and the value follows at once without a turn of the event loop. The lock alone, with no
// call, must not raise it.
TEST_F(AppLockTest, TheCallPushBridgeAsksTheLockAndTheCallSurfaceFollowsTheCall) {
  EXPECT_FALSE(CallPushBridge::appLocked());
  lock().locked().setValue(true);
  EXPECT_TRUE(CallPushBridge::appLocked());
  EXPECT_FALSE(lock().callOverLock().value());
  CallManager::instance().setPendingIncoming(PendingCallOffer{});
  EXPECT_TRUE(lock().callOverLock().value());
  CallManager::instance().setPendingIncoming(std::nullopt);
  CallManager::instance().setCallState(CallPhase::connecting, "peer");
  EXPECT_TRUE(lock().callOverLock().value());
  CallManager::instance().setCallState(CallPhase::idle, {});
  EXPECT_FALSE(lock().callOverLock().value());
}

}  // namespace
