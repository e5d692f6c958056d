// Calls for the other saved accounts: which accounts get a call-hub
// connection, the offers and invites that ring there, the recent call ids,
// the two-minute slot of an offer without an id, declining over that
// account's connection, and the answered call waiting for its resend.

#include "call_overlay_world.h"

#include "support/fake_call_hub.h"

#include "core/app_root/account_session.h"
#include "features/calls/services/multi_account_call_listener.h"
#include "core/shared/services/auth/account_store.h"

#include <QJsonArray>

namespace {

// Only "work" gets a display name, and that one contains markup characters, so a test can see
// whether the name is passed on unchanged. An account made without an expiry date has an empty
// one.
SavedAccount account(const QString& id, const QString& token, const QString& expireDate = {}) {
  SavedAccount a;
  a.userId = id;
  a.token = token;
  a.refreshToken = QStringLiteral("refresh-") + id;
  a.displayName = id == "work" ? QStringLiteral("Work <i>desk</i>") : QString();
  a.email = id + QStringLiteral("@example.com");
  a.expireDate = expireDate;
  return a;
}

// Each test talks to two sides: the listener, which opens connections for the saved accounts, and
// the fake hub, which sends events to those connections and records what comes back over them.
class CrossAccountTest : public CallOverlayWorld {
protected:
  void SetUp() override {
    CallOverlayWorld::SetUp();
    // The hub is built on the backend, so the base set-up must have run first. The two tokens are
    // tied to users because the tests look up connections by user id.
    hub = std::make_unique<FakeCallHub>(backend);
    hub->setUserForToken("access-1", "me");
    hub->setUserForToken("work-token", "work");
    // Puts the signed-in account "me" among the saved ones. It has to be there for the listener to
    // connect it once another account becomes active.
    ASSERT_TRUE(runTask(AccountStore::captureActiveSession()));
  }
  void TearDown() override {
    // The listener is a singleton and outlives the test. It is stopped before the base tears down
    // its world, so no connection is still in use then.
    MultiAccountCallListener::instance().stop();
    CallOverlayWorld::TearDown();
  }
  void save(const SavedAccount& a) { ASSERT_TRUE(runTask(AccountStore::addOrUpdateAccount(a))); }
  MultiAccountCallListener& listener() { return MultiAccountCallListener::instance(); }
  bool connect() {
    listener().start();
    // Both ends must agree before a test goes on: toWork takes the first of the hub's connections
    // for "work", and first() must not be called on an empty list.
    return driveUntil(clock, [&] { return !listener().connectedAccounts().isEmpty() && !hub->connectionsOf("work").isEmpty(); });
  }
  void toWork(const QString& event, const QJsonArray& args) {
    hub->hub().sendEventTo(hub->connectionsOf("work").first(), event, args);
  }
  const std::optional<PendingCrossAccountCall>& pending() { return listener().pending().value(); }

  std::unique_ptr<FakeCallHub> hub;
};

TEST_F(CrossAccountTest, WhichSavedAccountsGetAConnection) {
  const QDateTime now = clock.nowUtc();
  // Expiry dates are counted from the fake clock and written in whole seconds, so the outcomes do
  // not depend on the real time.
  const auto at = [&](int seconds) { return now.addSecs(seconds).toString(Qt::ISODate); };
  struct Case {
    SavedAccount account;
    bool wanted;
  };
  // A missing or unreadable expiry date does not rule an account out. A token with exactly 30 s
  // left is still accepted and one with 20 s is not; an empty token, an empty id or the active
  // user's id excludes the account whatever the date.
  const Case cases[] = {
      {account("a", "t"), true},
      {account("a", "t", "not a date"), true},
      {account("a", "t", at(31)), true},
      {account("a", "t", at(30)), true},
      {account("a", "t", at(20)), false},
      {account("a", "", at(3600)), false},
      {account("", "t"), false},
      {account("me", "t"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account.userId.toStdString() + " " + c.account.expireDate.toStdString());
    EXPECT_EQ(MultiAccountCallListener::isWanted(c.account, "me", now), c.wanted);
  }

  save(account("work", "work-token"));
  save(account("soon", "soon-token", at(20)));
  ASSERT_TRUE(connect());
  (void)driveUntil(clock, [] { return false; }, 300);
  // The wait above has a condition that is never met: it only gives an unwanted connection time to
  // appear before the list is compared.
  EXPECT_EQ(listener().connectedAccounts(), QStringList{"work"}) << "none for the active account or a token that expires in 20 s";
  EXPECT_EQ(hub->connectionsOf("me").size(), 0);

  // A token that will expire goes at the next re-check.
  save(account("work", "work-token", at(60)));
  // After 31 of its 60 seconds the token has 29 left, under the 30 that are needed. The second
  // advance lets the periodic re-check come round and notice it.
  clock.advance(Millis(31'000));
  clock.advance(MultiAccountCallListener::recheckEvery);
  ASSERT_TRUE(driveUntil(clock, [&] { return listener().connectedAccounts().isEmpty(); }));
}

TEST_F(CrossAccountTest, OffersAndInvitesRingOnceAndDeclineOverTheirAccount) {
  save(account("work", "work-token"));
  ASSERT_TRUE(connect());
  // The first argument is the sender and the second the call's details. Later offers vary only the
  // form of those details.
  toWork("ReceiveOffer", {"caller", QJsonObject{{"callId", "c1"}, {"callerName", "Ana"}, {"video", true}}});
  ASSERT_TRUE(driveUntil(clock, [&] { return pending().has_value(); }));
  // In order: account id, account name, caller id, caller name, call id, video, group, room. The
  // account name arrives with its markup characters untouched.
  EXPECT_EQ(*pending(), (PendingCrossAccountCall{"work", "Work <i>desk</i>", "caller", "Ana", "c1", true, false, ""}));

  // The same offer again is not announced again; declining sends over work's connection.
  listener().pending().setValue(std::nullopt);
  // The pending call was emptied by hand, so only the remembered id "c1" can keep this repeat
  // silent.
  toWork("ReceiveOffer", {"caller", QJsonObject{{"callId", "c1"}}});
  (void)driveUntil(clock, [] { return false; }, 200);
  EXPECT_FALSE(pending().has_value());
  // The details may also arrive as JSON text instead of an object, and the id may be spelled
  // "call_id".
  toWork("ReceiveOffer", {"caller", QStringLiteral(R"({"call_id":"c2","callType":"video","video":"true"})")});
  ASSERT_TRUE(driveUntil(clock, [&] { return pending().has_value(); }));
  EXPECT_EQ(pending()->callerName, "caller") << "nobody named: the sender";
  EXPECT_TRUE(pending()->isVideo) << "a video flag that is text gives way to the call type";
  const int work = hub->connectionsOf("work").first();
  ASSERT_TRUE(drive(listener().decline()));
  EXPECT_FALSE(pending().has_value());
  // The invocation reaches the hub on its own time, so the test waits for it before reading
  // last(), which needs a list that is not empty.
  ASSERT_TRUE(hub->hub().waitForInvocations(1));
  HubInvocation sent = hub->hub().invocations().last();
  EXPECT_EQ(sent.target, "SendDecline");
  EXPECT_EQ(sent.connection, work);
  EXPECT_EQ(sent.arguments, (QJsonArray{"caller", QJsonObject{{"reason", "declined"}}}));

  toWork("IncomingGroupCall", {"inviter", QJsonObject{{"roomId", "room-9"}, {"callType", "voice"}}});
  ASSERT_TRUE(driveUntil(clock, [&] { return pending().has_value(); }));
  EXPECT_TRUE(pending()->isGroup);
  EXPECT_EQ(pending()->roomId, "room-9");
  ASSERT_TRUE(drive(listener().decline()));
  ASSERT_TRUE(hub->hub().waitForInvocations(2));
  sent = hub->hub().invocations().last();
  // Here the room comes first and the inviter second, whereas SendDecline names the caller first
  // and then gives a reason.
  EXPECT_EQ(sent.target, "DeclineGroupInvite");
  EXPECT_EQ(sent.arguments, (QJsonArray{"room-9", "inviter"}));

  // An invite without a room can only be dropped here.
  toWork("IncomingGroupCall", {"inviter", QJsonObject{{"callId", "g2"}}});
  ASSERT_TRUE(driveUntil(clock, [&] { return pending().has_value(); }));
  ASSERT_TRUE(drive(listener().decline()));
  (void)driveUntil(clock, [] { return false; }, 200);
  // The count stays at two: the pending invite is cleared, but without a room id there is nothing
  // to name in a decline, so none is sent.
  EXPECT_EQ(hub->hub().invocations().size(), 2);

  // Events with one argument or no sender change nothing.
  toWork("ReceiveOffer", {"caller"});
  toWork("ReceiveOffer", {"", QJsonObject{{"callId", "c5"}}});
  (void)driveUntil(clock, [] { return false; }, 200);
  EXPECT_FALSE(pending().has_value());
}

TEST_F(CrossAccountTest, AnOfferWithoutAnIdLastsItsTwoMinuteSlot) {
  // 09:00:00 is the start of a slot of the fake clock.
  const QJsonObject bare;
  const QString id = MultiAccountCallListener::callIdOf(bare, "caller");
  // The slot is the epoch time in milliseconds divided by 120,000 without remainder: 240,000 to
  // 359,999 all give 2. An offer and a hang-up without ids therefore match while they fall in the
  // same slot.
  EXPECT_EQ(id, "offer:caller:" + QString::number(clock.nowMsSinceEpoch() / 120'000));
  EXPECT_EQ(MultiAccountCallListener::callIdOf(QJsonObject{{"room_id", "r1"}}, "caller"), "r1");

  save(account("work", "work-token"));
  ASSERT_TRUE(connect());
  toWork("ReceiveOffer", {"caller", bare});
  ASSERT_TRUE(driveUntil(clock, [&] { return pending().has_value(); }));
  // This hang-up yields an id with another sender in it, so it does not match the pending call.
  toWork("ReceiveHangUp", {"someone-else", bare});
  (void)driveUntil(clock, [] { return false; }, 200);
  EXPECT_TRUE(pending().has_value());
  toWork("ReceiveHangUp", {"caller", bare});
  ASSERT_TRUE(driveUntil(clock, [&] { return !pending().has_value(); })) << "the same slot clears it";

  listener().pending().setValue(PendingCrossAccountCall{"work", "Work", "caller", "caller", id, false, false, ""});
  // The pending call keeps the id of its old slot, say N. A hang-up that arrives 120,000 ms later
  // is given N + 1 and no longer matches.
  clock.advance(Millis(120'000));
  toWork("ReceiveHangUp", {"caller", bare});
  (void)driveUntil(clock, [] { return false; }, 200);
  EXPECT_TRUE(pending().has_value()) << "a hang-up in the next slot does not";
}

TEST_F(CrossAccountTest, The129thCallIdPushesOutTheFirst) {
  save(account("work", "work-token"));
  ASSERT_TRUE(connect());
  // Sends 129 different ids, c0 to c128. With room for 128, the last one pushes out c0 and leaves
  // c1 as the oldest.
  for (int i = 0; i <= 128; ++i) toWork("ReceiveOffer", {"caller", QJsonObject{{"callId", QStringLiteral("c%1").arg(i)}}});
  ASSERT_TRUE(driveUntil(clock, [&] { return pending() && pending()->callId == "c128"; }));
  EXPECT_EQ(listener().recentCallIds().size(), 128);
  EXPECT_EQ(listener().recentCallIds().first(), "c1");
  toWork("ReceiveOffer", {"caller", QJsonObject{{"callId", "c0"}}});
  // The pending call still holds c128 at this point, so it can be read without a check while
  // waiting for c0 to replace it.
  ASSERT_TRUE(driveUntil(clock, [&] { return pending()->callId == "c0"; })) << "the first rings again";
}

TEST_F(CrossAccountTest, AnAnsweredCallIsAnsweredOnceWhenItRingsAgain) {
  save(account("work", "work-token"));
  ASSERT_TRUE(connect());
  toWork("ReceiveOffer", {"caller", QJsonObject{{"callId", "c1"}}});
  ASSERT_TRUE(driveUntil(clock, [&] { return pending().has_value(); }));
  ASSERT_TRUE(drive(listener().answer()));
  // Answering switches the account in both places: the stored active id and the running session.
  EXPECT_EQ(runTask(AccountStore::getActiveUserId()).value_or(std::nullopt), "work");
  EXPECT_EQ(AccountSession::current().userId(), "work");
  ASSERT_TRUE(listener().answeredCall().has_value());
  // Both the caller and the call id must match. The two failed tries must not use up the answered
  // call, or the matching one after them would fail as well.
  EXPECT_FALSE(listener().takeAnsweredOffer("stranger", "c1"));
  EXPECT_FALSE(listener().takeAnsweredOffer("caller", "c2"));
  EXPECT_TRUE(listener().takeAnsweredOffer("caller", "c1"));
  EXPECT_FALSE(listener().takeAnsweredOffer("caller", "c1")) << "once";

  // The account that was active rings here now.
  ASSERT_TRUE(driveUntil(clock, [&] { return listener().connectedAccounts() == QStringList{"me"}; }));
}

}  // namespace
