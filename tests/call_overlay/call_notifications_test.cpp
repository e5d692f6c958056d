// The notifications of calls and messages: the incoming call's data as
// pushes carry it, when a call is still fresh, one notification per call
// id, the caller's name from the caller index, and what each notification
// would show (this platform has no facility to show them).

#include "call_overlay_world.h"

#include "features/calls/services/call_manager.h"
#include "features/calls/services/caller_identity_resolver.h"
#include "features/calls/services/incoming_call_notification_service.h"

#include <QJsonArray>
#include <QUuid>

namespace {

// Fixture built on CallOverlayWorld, whose fake clock, backend, notification recorder and system
// call screen the tests drive and inspect. The service is a singleton, so within a test the call
// ids it has already handled carry over from one show to the next.
class CallNotificationsTest : public CallOverlayWorld {
protected:
  IncomingCallNotificationService& service() { return IncomingCallNotificationService::instance(); }
  // Counts back from the fixture's clock, not the machine's, so an age of 90 or 91 seconds is
  // exact. The result is in whole seconds.
  qint64 secondsAgo(int s) const { return clock.nowUtc().addSecs(-s).toSecsSinceEpoch(); }
  // Leaves the timestamp key out altogether when none is given. fromMap then dates the call at the
  // clock's present time, so such a call is fresh. There is no caller name either, which is why
  // later bodies read "Halvix Caller" unless the caller index supplies one.
  IncomingCallData call(const QString& id, const QVariant& timestamp = {}) {
    QVariantMap map{{"call_id", id}, {"caller_id", "ana"}, {"callType", "video"}};
    if (timestamp.isValid()) map.insert("timestamp", timestamp);
    return IncomingCallData::fromMap(map);
  }
};

TEST_F(CallNotificationsTest, TheCallsDataTakesSnakeThenCamelKeysAndRefusesWhatIsNotText) {
  const IncomingCallData full = IncomingCallData::fromMap({{"call_id", "c1"},
                                                           {"callId", "ignored"},
                                                           {"callerId", "ana"},
                                                           {"caller_name", "Ana"},
                                                           {"callerAvatarUrl", "https://x/a.png"},
                                                           {"call_type", "video"},
                                                           {"timestamp", "1768467600"}});
  // Both spellings of the id are present and call_id wins. The other fields arrive under one
  // spelling each, so either form is accepted alone.
  EXPECT_EQ(full.callId, "c1");
  EXPECT_EQ(full.callerId, "ana");
  EXPECT_EQ(full.callerName, "Ana");
  EXPECT_EQ(full.callerAvatarUrl, "https://x/a.png");
  EXPECT_EQ(full.callType, "video");
  EXPECT_EQ(full.timestamp.toSecsSinceEpoch(), 1768467600);
  const QVariantMap map = full.toMap();
  // Seconds came in, but toMap writes milliseconds: 1768467600 becomes 1768467600000. That is
  // above the limit where numbers are read as milliseconds, so parsing it again gives the same
  // instant.
  EXPECT_EQ(map.value("timestamp").toLongLong(), 1768467600000LL);
  EXPECT_EQ(map.value("callerAvatarUrl").toString(), "https://x/a.png");
  // Leaving out the avatar argument keeps the present avatar; passing one replaces it.
  EXPECT_EQ(full.copyWith("Ana Lima").callerAvatarUrl, "https://x/a.png");
  EXPECT_EQ(full.copyWith("Ana Lima", QString("https://x/b.png")).callerAvatarUrl, "https://x/b.png");

  const IncomingCallData bare = IncomingCallData::fromMap({});
  // Without an id a random UUID is made, so two calls lacking the key do not count as duplicates
  // of each other.
  EXPECT_EQ(QUuid::fromString(bare.callId).version(), QUuid::Random);
  EXPECT_EQ(bare.callerName, "Halvix Caller");
  EXPECT_EQ(bare.callType, "voice");
  EXPECT_FALSE(bare.callerAvatarUrl.has_value());
  EXPECT_EQ(bare.timestamp, clock.nowUtc());

  // A number is refused, not turned into the text "42", and a list is refused in the same way.
  EXPECT_THROW(IncomingCallData::fromMap({{"call_id", 42}}), std::invalid_argument);
  EXPECT_THROW(IncomingCallData::fromMap({{"callerName", QVariantList{"x"}}}), std::invalid_argument);
}

TEST_F(CallNotificationsTest, TimestampsAndFreshness) {
  const QDateTime now = clock.nowUtc();
  struct Case {
    QVariant value;
    QDateTime expected;
  };
  // The unit is chosen by size. 99'999'999'999 is still seconds, while 100'000'000'000 is
  // milliseconds and lands in 1973. Text is trimmed before it is read, and unreadable, zero,
  // negative or absent values fall back to the current time.
  const Case cases[] = {
      {QString("1768467600"), QDateTime::fromSecsSinceEpoch(1768467600)},
      {QString(" 1768467600123 "), QDateTime::fromMSecsSinceEpoch(1768467600123)},
      {qint64(99'999'999'999), QDateTime::fromSecsSinceEpoch(99'999'999'999)},
      {qint64(100'000'000'000), QDateTime::fromMSecsSinceEpoch(100'000'000'000)},
      {QString("soon"), now}, {QString("0"), now}, {QString("-5"), now}, {QVariant(), now},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.toString().toStdString());
    const QDateTime parsed = parseIncomingCallTimestamp(c.value);
    EXPECT_EQ(parsed, c.expected);
    // QDateTime equality compares instants and ignores the time spec, so local time needs a check
    // of its own.
    EXPECT_EQ(parsed.timeSpec(), Qt::LocalTime);
  }
  // The limit is inclusive: 90 seconds old is fresh, 91 is not. A time ahead of the clock, here by
  // an hour, also counts as fresh.
  EXPECT_TRUE(incomingCallAcceptIsFresh(now.addSecs(-90), now));
  EXPECT_FALSE(incomingCallAcceptIsFresh(now.addSecs(-91), now));
  EXPECT_TRUE(incomingCallAcceptIsFresh(now.addSecs(3600), now));
  EXPECT_FALSE(incomingCallAcceptIsFresh(QDateTime(), now)) << "a time beyond the dates held";
}

TEST_F(CallNotificationsTest, OneIncomingNotificationPerCallIdAndOnlyWhileFresh) {
  ASSERT_TRUE(runTask(service().showIncomingCall(call("c1", QString::number(secondsAgo(90))))));
  // The repeat succeeds too; only the number of recorded notifications shows that it was dropped.
  ASSERT_TRUE(runTask(service().showIncomingCall(call("c1", QString::number(secondsAgo(90))))));
  ASSERT_EQ(notifications->shown.size(), 1);
  // This refers to an element inside the recorder's list, so it is read only before the next show,
  // which may grow the list and leave the reference dangling.
  const LocalNotification& shown = notifications->shown.front();
  EXPECT_EQ(shown.id, IncomingCallNotificationService::notificationIdFor("c1"));
  EXPECT_EQ(shown.title, "Halvix - Incoming video call");
  EXPECT_EQ(shown.body, "Halvix Caller is calling you");
  EXPECT_EQ(shown.expandedText, "Halvix Caller is calling you on Halvix");
  EXPECT_EQ(shown.vibrationPattern, (QList<int>{0, 1000, 500, 1000}));
  EXPECT_EQ(shown.payload.value("callId").toString(), "c1");

  ASSERT_TRUE(runTask(service().showIncomingCall(call("c2", QString::number(secondsAgo(91))))));
  EXPECT_EQ(notifications->shown.size(), 1) << "91 s old: dropped";

  // An empty id is handled every time; the mark is cleared on request.
  IncomingCallData noId = call("");
  ASSERT_TRUE(runTask(service().showIncomingCall(noId)));
  ASSERT_TRUE(runTask(service().showIncomingCall(noId)));
  EXPECT_EQ(notifications->shown.size(), 3);
  service().resetIncomingDedup();
  // c1 was shown at the start of the test, so it can appear again only because the reset cleared
  // its mark. The count goes from 3 to 4.
  ASSERT_TRUE(runTask(service().showIncomingCall(call("c1"))));
  EXPECT_EQ(notifications->shown.size(), 4);

  // A call being answered here shows nothing.
  CallManager::instance().setCallIds(std::nullopt, QString("c3"));
  // The id and the phase are both set before the show, as callAnswered judges c3 by the call
  // manager's state. The show still succeeds, but the count stays at 4.
  CallManager::instance().setCallState(CallPhase::connecting, "ana");
  EXPECT_TRUE(IncomingCallNotificationService::callAnswered("c3"));
  ASSERT_TRUE(runTask(service().showIncomingCall(call("c3"))));
  EXPECT_EQ(notifications->shown.size(), 4);

  // On this platform the hand-over fails, quietly.
  LocalNotifications::setInstance(nullptr);
  // c4 is a new id, so the duplicate check cannot be what hides the failure. An incoming call
  // swallows the missing facility, whereas a direct message passes it to the caller as an
  // exception.
  EXPECT_TRUE(runTask(service().showIncomingCall(call("c4"))));
  EXPECT_THROW(runTask(service().showDirectMessage("hi", "ana", "Ana")), LocalNotificationsUnavailable);
}

TEST_F(CallNotificationsTest, TheCallersNameComesFromTheCallerIndex) {
  // Only ana is in the index. Her first and last names are joined into "Ana Lima", and her picture
  // fills the avatar that the call itself lacked. bo is absent, so the name sent with his call is
  // used.
  backend.on("GET", "/connections/list",
             ok(QJsonArray{QJsonObject{{"connectionId", "k1"},
                                       {"status", "connected"},
                                       {"user", QJsonObject{{"userId", "ana"}, {"firstName", "Ana"}, {"lastName", "Lima"},
                                                            {"pictureUrl", "https://x/ana.png"}}}}}));
  ASSERT_TRUE(drive(service().showIncomingCall(call("c1"))));
  ASSERT_TRUE(drive(service().showIncomingCall(
      IncomingCallData::fromMap({{"call_id", "c2"}, {"caller_id", "bo"}, {"caller_name", "  Bo  "}}))));
  ASSERT_EQ(notifications->shown.size(), 2);
  EXPECT_EQ(notifications->shown[0].body, "Ana Lima is calling you") << "in place of Halvix Caller";
  EXPECT_EQ(notifications->shown[0].payload.value("callerAvatarUrl").toString(), "https://x/ana.png");
  EXPECT_EQ(notifications->shown[1].body, "Bo is calling you") << "an unknown caller keeps their own name, trimmed";
}

TEST_F(CallNotificationsTest, ThePreparedContents) {
  using S = IncomingCallNotificationService;
  // A blank name counts as missing and becomes the placeholder in both body and payload. The id is
  // made from "missed_c9" rather than "c9", which keeps it apart from the key of the incoming
  // call.
  const LocalNotification missed = S::missedCallNotification("c9", "ana", "  ", false);
  EXPECT_EQ(missed.id, S::notificationIdFor("missed_c9"));
  EXPECT_EQ(missed.title, "Missed voice call");
  EXPECT_EQ(missed.body, "From Halvix Caller · tap to call back");
  EXPECT_EQ(missed.payload, (QJsonObject{{"notification_type", "missed_call"},
                                         {"callId", "c9"},
                                         {"callerId", "ana"},
                                         {"callerName", "Halvix Caller"},
                                         {"callType", "voice"}}));
  const LocalNotification dm = S::directMessageNotification("  see you  ", "ana", " ");
  // Keyed by sender, not by message, so further messages from ana share one id.
  EXPECT_EQ(dm.id, S::notificationIdFor("dm_ana"));
  EXPECT_EQ(dm.title, "New message");
  EXPECT_EQ(dm.body, "see you");
  EXPECT_EQ(dm.payload, (QJsonObject{{"notification_type", "dm"}, {"senderId", "ana"}, {"senderName", "New message"}}));
  const LocalNotification group = S::groupMessageNotification("g1", "", "Ana: <b>hi</b>");
  EXPECT_EQ(group.id, S::notificationIdFor("group_g1"));
  EXPECT_EQ(group.title, "Group message");
  // The text is passed on as it stands, tags included.
  EXPECT_EQ(group.body, "Ana: <b>hi</b>");
  EXPECT_EQ(group.payload, (QJsonObject{{"notification_type", "group"}, {"groupId", "g1"}, {"groupName", "Group message"}}));
  // The same key gives the same id in every run.
  EXPECT_EQ(S::notificationIdFor("c1"), 136962009);
}

TEST_F(CallNotificationsTest, WhatTheSystemCallScreenReports) {
  ASSERT_TRUE(runTask(service().showIncomingCall(call("c1"))));
  systemUi->report(SystemCallEvent::accept, "c1");
  EXPECT_EQ(service().acceptedCallId(), "c1");
  systemUi->report(SystemCallEvent::decline, "c1");
  EXPECT_EQ(service().acceptedCallId(), "");
  // The accepted id is cleared at once, but ending the call on the system screen finishes later,
  // so the clock is driven until that end is recorded.
  ASSERT_TRUE(driveUntil(clock, [&] { return systemUi->ended == QStringList{"c1"}; }));

  // Accepted again so that endCall has an id to clear.
  systemUi->report(SystemCallEvent::accept, "c1");
  ASSERT_TRUE(runTask(service().endCall("c1")));
  EXPECT_EQ(service().acceptedCallId(), "");
  // The whole list is compared: the decline and endCall together leave exactly one cancellation.
  EXPECT_EQ(notifications->cancelled, QList<int>{IncomingCallNotificationService::notificationIdFor("c1")});

  // Without a system call screen, ending fails and nothing is cancelled.
  SystemCallUi::setInstance(nullptr);
  // The system screen is dealt with before the notification, so when it throws, the cancellation
  // is not reached and the count stays at 1.
  EXPECT_THROW(runTask(service().endCall("c2")), SystemCallUiUnavailable);
  EXPECT_EQ(notifications->cancelled.size(), 1);
}

}  // namespace
