// Call invitations that arrive by push: which data is one, the payload it
// gives, its stay in the preferences until the next start (restored within
// 90 s, a missed call after), and how the call console is brought back.

#include "call_overlay_world.h"

#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_push_bridge.h"
#include "features/calls/services/incoming_call_notification_service.h"
#include "core/app_root/account_session.h"
#include "core/shared/services/auth/user_scope.h"
#include "core/shared/services/storage/preferences.h"

#include <QJsonDocument>

namespace {

class CallPushTest : public CallOverlayWorld {
protected:
  // Two layers of optional become one: a task that gave no result and a finished task without an
  // invitation both read as no payload.
  std::optional<CallNotificationPayload> consume() {
    return runTask(CallPushBridge::consumeStoredPayload()).value_or(std::nullopt);
  }
  // The signed-in account's key.
  static QString key() { return CallPushBridge::pendingKey(userScopeFor(AccountSession::current().userId())); }
  void store(const QString& text) { Preferences::instance().setString(key(), text); }
  // Writes an invitation dated secondsAgo before the simulated now, in the same JSON form the
  // bridge reads. The markup in the name lets a test see whether it reaches the notification
  // unchanged.
  void storeAged(int secondsAgo) {
    CallNotificationPayload p{"call-7", "ana", "Ana <b>Lima</b>", true, clock.nowUtc().addSecs(-secondsAgo)};
    store(QString::fromUtf8(QJsonDocument(p.toJson()).toJson()));
  }
  bool stored() const { return Preferences::instance().contains(key()); }
};

// Each row goes through three steps: is it an invitation, which payload does it give, and is
// anything stored when it arrives in the background. The type outranks the ids: a missed, handled
// or ended call is no invitation even with a caller in it.
TEST_F(CallPushTest, PushDataAsATable) {
  // An invitation without a call id gets one made from the caller and the current milliseconds,
  // such as "u2_" plus this number. The rows hold the time read here, so they match only while the
  // clock stands still.
  const QString nowMs = QString::number(clock.nowUtc().toMSecsSinceEpoch());
  struct Case {
    const char* what;
    QVariantMap data;
    // Kept apart from the payload because data can look like an invitation and still give none, as
    // in the row of type call that names no caller.
    bool invite;
    std::optional<CallNotificationPayload> payload;
  };
  // Half a minute precision matters here: the payload must carry the time from the data and not
  // the moment of arrival, or its age would be counted from too late.
  const QDateTime sent = QDateTime::fromString("2026-01-15T08:59:30Z", Qt::ISODate);
  const Case cases[] = {
      {"missed_call with ids", {{"type", "missed_call"}, {"callId", "c1"}, {"callerId", "u2"}}, false, std::nullopt},
      {"call_handled by notification_type", {{"notification_type", "call_handled"}, {"callId", "c1"}, {"callerId", "u2"}},
       false, std::nullopt},
      {"call_ended under event", {{"Event", "CALL_ENDED"}, {"callerId", "u2"}}, false, std::nullopt},
      {"callerid alone", {{"callerid", "u2"}}, true, CallNotificationPayload{"u2_" + nowMs, "u2", "", false, clock.nowUtc()}},
      {"CallerId alone", {{"CallerId", "u2"}}, true, std::nullopt},
      {"type call without a caller", {{"type", "call"}, {"callId", "c1"}}, true, std::nullopt},
      {"is_video Yes", {{"callerId", "u2"}, {"callId", "c2"}, {"is_video", "Yes"}}, true,
       CallNotificationPayload{"c2", "u2", "", true, clock.nowUtc()}},
      {"callType voice", {{"callerId", "u2"}, {"callId", "c3"}, {"callType", "voice"}}, true,
       CallNotificationPayload{"c3", "u2", "", false, clock.nowUtc()}},
      {"type call.invite with the other keys",
       {{"type", "Call.Invite"}, {"fromUserId", "u3"}, {"caller", "Ana"}, {"sentAt", "2026-01-15T08:59:30Z"}, {"id", "c9"},
        {"call_type", "video"}},
       true, CallNotificationPayload{"c9", "u3", "Ana", true, sent}},
      {"a chat message", {{"type", "chat"}, {"body", "hi"}}, false, std::nullopt},
      {"nothing", {}, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CallPushBridge::looksLikeCallInvite(c.data), c.invite);
    EXPECT_EQ(CallPushBridge::payloadFromMessage(c.data), c.payload);
    ASSERT_TRUE(runTask(CallPushBridge::handleBackgroundMessage(RemoteMessage{c.data, {}})));
    EXPECT_EQ(stored(), c.payload.has_value()) << "only a payload is kept";
    // Empties the store, so the check in the next row cannot be satisfied by this row's payload.
    CallPushBridge::clearStoredPayload();
  }
}

TEST_F(CallPushTest, AStoredInviteIsRestoredUpTo90SecondsAndRecordedMissedAfter) {
  // Exactly 90 s is still restored and 91 s is not, so the limit itself belongs to the valid
  // range.
  storeAged(90);
  const auto restored = consume();
  ASSERT_TRUE(restored.has_value());
  EXPECT_EQ(restored->callId, "call-7");
  // Reading the store does more than return the payload: it also makes it the active invitation
  // and removes the stored text, so a second start cannot restore it again.
  EXPECT_EQ(CallPushBridge::activeInvite(), restored);
  EXPECT_FALSE(stored());
  EXPECT_TRUE(notifications->shown.isEmpty());

  // The first half left an active invitation behind; without this the check that none is active
  // after the expired one would fail.
  CallPushBridge::clearActivePayload();
  storeAged(91);
  EXPECT_FALSE(consume().has_value());
  EXPECT_FALSE(CallPushBridge::activeInvite().has_value());
  EXPECT_FALSE(stored());
  ASSERT_EQ(notifications->shown.size(), 1) << "a missed-call notification is prepared";
  const LocalNotification& missed = notifications->shown.front();
  EXPECT_EQ(missed.title, "Missed video call");
  EXPECT_EQ(missed.body, "From Ana <b>Lima</b> · tap to call back");
  // The id is derived from the call id with a prefix, so the same missed call leads to the same
  // notification and a test can compute it.
  EXPECT_EQ(missed.id, IncomingCallNotificationService::notificationIdFor("missed_call-7"));
  EXPECT_EQ(systemUi->ended, QStringList{"call-7"}) << "its ringing is ended first";
}

TEST_F(CallPushTest, TheKeyIsGoneWhateverItHeld) {
  const QString fresh = QString::fromUtf8(
      QJsonDocument(CallNotificationPayload{"c", "ana", "", false, clock.nowUtc()}.toJson()).toJson());
  for (const QString& text : {QString("not json"), QString("[1,2]"), QString("{}"), QString(R"({"callId":"c"})"),
                              QString("   "), fresh}) {
    SCOPED_TRACE(text.toStdString());
    store(text);
    // Only the last text is a complete and recent invitation. Broken JSON, an array, an empty
    // object, a missing caller and blanks all give nothing, and the key is removed in each case,
    // so bad text cannot come back at every start.
    EXPECT_EQ(consume().has_value(), text == fresh);
    EXPECT_FALSE(stored());
  }
}

TEST_F(CallPushTest, TheConsoleIsAskedForOnceAtATimeAndOnlyWithAReason) {
  // No reason: nothing happens.
  ASSERT_TRUE(runTask(CallPushBridge::ensureCallConsoleVisible()));
  EXPECT_FALSE(CallPushBridge::isNavigationPending());

  // An outgoing call is a reason by itself, without any invitation by push.
  CallManager::instance().setCallState(CallPhase::calling, "ana");
  // No navigator yet: retried in 350 ms, one retry however often asked.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(runTask(CallPushBridge::ensureCallConsoleVisible()));
  EXPECT_TRUE(CallPushBridge::isNavigationPending());
  useNavigator();
  // 349 ms must not be enough and the next millisecond must be, which pins the retry to 350 ms.
  // The navigator is installed before that, so the empty list shows waiting and not a missing
  // target.
  clock.advance(Millis(349));
  EXPECT_TRUE(navigator.pushes.isEmpty());
  clock.advance(Millis(1));
  ASSERT_TRUE(driveUntil(clock, [&] { return !navigator.pushes.isEmpty() && !CallPushBridge::isNavigationPending(); }));
  // The first ask starts a navigation and the other two find it pending, so together they add a
  // single push.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(runTask(CallPushBridge::ensureCallConsoleVisible()));
  ASSERT_TRUE(driveUntil(clock, [&] { return !CallPushBridge::isNavigationPending(); }));
  ASSERT_EQ(navigator.pushes.size(), 2) << "one push for the retry, one for the three asks after it";
  EXPECT_EQ(navigator.pushes[0].route, "/dashboard/messages");
  EXPECT_EQ(navigator.pushes[0].arguments, (QVariantMap{{"callRestore", true}}));

  // A hidden page brings it back unless the call is minimised.
  navigator.pushes.clear();
  CallPushBridge::markCallPageVisible(true);
  // Only the change from visible to hidden asks for the page again, which is why it is marked
  // visible first.
  CallPushBridge::markCallPageVisible(false);
  ASSERT_TRUE(driveUntil(clock, [&] { return navigator.pushes.size() == 1; }));
  CallPushBridge::markCallPageVisible(true);
  CallPushBridge::minimizeCall();
  // The notifier and isCallPageVisible() differ on purpose while minimised: the page has not
  // reported itself hidden yet, but it no longer counts as shown.
  EXPECT_TRUE(CallPushBridge::callPageVisibleNotifier().value()) << "minimising leaves the page's notifier";
  EXPECT_FALSE(CallPushBridge::isCallPageVisible());
  CallPushBridge::markCallPageVisible(false);
  (void)driveUntil(clock, [] { return false; }, 200);
  // Still the one push from before: hiding the page of a minimised call asks for nothing, even
  // after 200 ms.
  EXPECT_EQ(navigator.pushes.size(), 1);

  // Expanding ends the minimised state and brings it back.
  CallPushBridge::expandCall();
  EXPECT_FALSE(CallPushBridge::minimizedNotifier().value());
  ASSERT_TRUE(driveUntil(clock, [&] { return navigator.pushes.size() == 2; }));

  // The end of the call clears the invitation, the minimised state and the store.
  CallPushBridge::minimizeCall();
  // A fresh invitation is stored again so that the last check has something to be removed.
  storeAged(0);
  CallPushBridge::clearActivePayload();
  EXPECT_FALSE(CallPushBridge::isMinimized());
  EXPECT_FALSE(CallPushBridge::minimizedNotifier().value());
  EXPECT_FALSE(stored());
}

// The age counts from the invitation's own time and not from its restoring: 10 s + 80 s = 90 s is
// still a reason. Another 1,001 ms make 91.001 s, past the limit even when counted in whole
// seconds.
TEST_F(CallPushTest, AnActiveInviteIsAReasonUntilItIsMissed) {
  storeAged(10);
  ASSERT_TRUE(consume().has_value());
  EXPECT_TRUE(CallPushBridge::hasReasonToShowCallConsole());
  clock.advance(Millis(80'000));
  EXPECT_TRUE(CallPushBridge::hasReasonToShowCallConsole());
  clock.advance(Millis(1'001));
  EXPECT_FALSE(CallPushBridge::hasReasonToShowCallConsole());
}

}  // namespace
