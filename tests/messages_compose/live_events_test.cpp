// The hub's live events for the screen: new messages in and out of the open
// thread with the unread counts they raise, the peers' typing and presence,
// group previews, and this user's own typing signals on the fake clock.

#include "messages_compose/compose_world.h"

#include "core/services/realtime/unread_service.h"

namespace {

using LiveEventsTest = ComposeWorld;

}  // namespace

// The same hub event is sent for a closed and for an open conversation. Both are acknowledged and
// stored, but only the closed one raises a count and only the open one is marked read.
TEST_F(LiveEventsTest, ANewMessageJoinsTheOpenThreadOrRaisesItsConversationsCount) {
  openPeer();
  // Setting the counts also publishes their sum as the app's direct-message count, which gives the
  // starting value of 2 for the steps below.
  live->setUnreadCounts({{"other", 2}});
  EXPECT_EQ(UnreadService::instance().dmCount().value(), 2);
  QStringList touched;
  QObject::connect(live.get(), &DmLiveEvents::conversationTouched, live.get(),
                   [&](const QString& peer, const QVariantMap&) { touched << peer; });

  chatHub.sendEvent("DirectMessageReceived",
                    QJsonArray{QJsonObject{{"id", "in1"}, {"from", "other"}, {"to", "me"}, {"body", "psst"}}});
  ASSERT_TRUE(waitFor([&] { return live->unreadFor("other") == 3; }));
  EXPECT_EQ(UnreadService::instance().dmCount().value(), 3);
  EXPECT_TRUE(rows.list.isEmpty()) << "another conversation's message stays out of the open thread";
  // Receiving and reading are reported separately: the closed chat's message is acknowledged,
  // while MarkRead has to wait until its conversation is open.
  ASSERT_TRUE(waitFor([&] { return calls("AcknowledgeReceived").size() == 1; }));
  EXPECT_TRUE(calls("MarkRead").isEmpty());

  chatHub.sendEvent("DirectMessageReceived",
                    QJsonArray{QJsonObject{{"id", "in2"}, {"from", "peer"}, {"to", "me"}, {"body", "hi"}}});
  ASSERT_TRUE(waitFor([&] { return rows.list.size() == 1; }));
  EXPECT_EQ(value(rows.at(0), "id"), "in2");
  EXPECT_EQ(live->unreadFor("peer"), 0);
  // The acknowledgements add up over the test, in1 and then in2, so two are expected here.
  // MarkRead names the peer, AcknowledgeReceived the message.
  ASSERT_TRUE(waitFor([&] { return calls("MarkRead").size() == 1 && calls("AcknowledgeReceived").size() == 2; }));
  EXPECT_EQ(calls("MarkRead").first().arguments, QJsonArray{"peer"});
  EXPECT_EQ(calls("AcknowledgeReceived").last().arguments, QJsonArray{"in2"});
  ASSERT_TRUE(waitFor([&] { return stored("peer").size() == 1 && stored("other").size() == 1; }));

  // The same message again updates its row in place.
  chatHub.sendEvent("DirectMessageReceived",
                    QJsonArray{QJsonObject{{"id", "in2"}, {"from", "peer"}, {"to", "me"}, {"body", "hi"}}});
  // A voice note for a closed chat is counted but not stored yet.
  chatHub.sendEvent("DirectVoiceReceived", QJsonArray{QJsonObject{{"id", "v1"}, {"from", "other"}, {"to", "me"}}});
  // The repeated in2 was sent before this voice note on the same connection, so once the count has
  // gone from 3 to 4 the repeat has been handled as well and the row count below is meaningful.
  ASSERT_TRUE(waitFor([&] { return live->unreadFor("other") == 4; }));
  EXPECT_EQ(rows.list.size(), 1);
  EXPECT_EQ(stored("other").size(), 1);
  // One entry for each of the four events, the repeated message included, in the order they were
  // sent.
  EXPECT_EQ(touched, (QStringList{"other", "peer", "peer", "other"}));
}

TEST_F(LiveEventsTest, VoiceAndAttachmentEchoesConfirmTheNewestRowOfTheirKind) {
  openPeer();
  // None of these rows has a server id and the echoes below carry no localId, so a row can be
  // matched only by its type. The text row is added last to show that being the newest is not
  // enough.
  rows.add({{"localId", "voice-1-0"}, {"from", "me"}, {"to", "peer"}, {"type", "voice"}, {"sendStatus", "sending"}});
  rows.add({{"localId", "attach-2"}, {"from", "me"}, {"to", "peer"}, {"type", "attachment"}, {"isDelivered", true}});
  rows.add({{"localId", "local-3"}, {"from", "me"}, {"to", "peer"}, {"type", "text"}, {"body", "x"}});
  chatHub.sendEvent("DirectAttachmentSent", QJsonArray{QJsonObject{{"id", "a1"}, {"from", "me"}, {"to", "peer"}}});
  chatHub.sendEvent("DirectVoiceSent",
                    QJsonArray{QJsonObject{{"id", "v1"}, {"from", "me"}, {"to", "peer"}, {"isRead", true}}});
  ASSERT_TRUE(waitFor([&] { return rows.find("a1") && rows.find("v1"); }));
  const QVariantMap attachment = *rows.find("a1");
  // The attachment's echo says nothing about reading, so its row ends as "sent". The voice echo
  // already says it was read, and its row keeps no sendStatus at all.
  EXPECT_EQ(value(attachment, "sendStatus"), "sent");
  EXPECT_TRUE(attachment.value("isDelivered").toBool()) << "kept when the echo does not say";
  // Once confirmed, the row is known by its server id alone; the local one is dropped.
  EXPECT_FALSE(attachment.contains("localId"));
  const QVariantMap voice = *rows.find("v1");
  EXPECT_TRUE(voice.value("isRead").toBool());
  EXPECT_FALSE(voice.contains("sendStatus"));
  EXPECT_TRUE(rows.find("local-3")) << "a text row is no media echo's";
}

TEST_F(LiveEventsTest, APeersTypingEndsBetweenFiveAndSixSeconds) {
  openPeer();
  chatHub.sendEvent("DirectTyping", QJsonArray{QJsonObject{{"from", "peer"}, {"isTyping", true}}});
  chatHub.sendEvent("DirectTyping", QJsonArray{QJsonObject{{"from", "other"}, {"isTyping", true}}});
  ASSERT_TRUE(waitFor([&] { return live->isPeerTyping("peer") && live->isPeerTyping("other"); }));
  // Only the boolean true counts.
  chatHub.sendEvent("DirectTyping", QJsonArray{QJsonObject{{"from", "other"}, {"isTyping", "true"}}});
  // The string "true" is taken as not typing, so it ends the state that the boolean had started,
  // with no need for the clock to move.
  ASSERT_TRUE(waitFor([&] { return !live->isPeerTyping("other"); }));
  // Taken after both peers' changes have arrived, so a higher value later can come only from what
  // happens as time passes.
  const int tick = live->peerActivityTick();
  clock.advance(Millis(4900));
  QCoreApplication::processEvents();
  EXPECT_TRUE(live->isPeerTyping("peer"));
  // 4900 + 200 = 5100 ms, just over the five seconds. No events are processed before the check, so
  // the answer has to come from comparing times when asked and not from the sweep having run.
  clock.advance(Millis(200));
  EXPECT_FALSE(live->isPeerTyping("peer"));
  // Ten steps of 100 ms bring the total to 6100 ms. Events are processed after each step so that
  // timers which have become due can run and raise the tick.
  for (int i = 0; i < 10; ++i) {
    clock.advance(Millis(100));
    QCoreApplication::processEvents();
  }
  EXPECT_GT(live->peerActivityTick(), tick) << "the sweep tells the screen by six seconds";
}

TEST_F(LiveEventsTest, PresenceIsAskedForTheFirstHundredDistinctPeers) {
  QJsonArray asked;
  chatHub.onInvoke("GetPresence", [&](const QJsonArray& args) {
    asked = args[0].toArray();
    QJsonArray answer;
    // Presence is looser than typing: the string "true" counts as online here. The extra entry
    // added after the loop has no userId and must not disturb the others.
    for (const QJsonValue& id : asked) answer.append(QJsonObject{{"userId", id}, {"online", "true"}});
    answer.append(QJsonObject{{"online", true}});
    return HubAnswer::ok(answer);
  });
  // With the loop this makes 153 ids, of which one is empty and p000 occurs three times. Only the
  // 150 distinct ones count towards the limit, so the request runs from p000 to p099.
  QStringList ids{"", "p000", "p000"};
  for (int i = 0; i < 150; ++i) ids << QStringLiteral("p%1").arg(i, 3, 10, QChar('0'));
  // Without a connection nothing is asked.
  taskResult(live->fetchPresence(ids));
  EXPECT_TRUE(calls("GetPresence").isEmpty());
  // Opening the peer also brings up the connection that the first fetch lacked.
  openPeer();
  taskResult(live->fetchPresence(ids));
  ASSERT_EQ(asked.size(), 100);
  EXPECT_EQ(asked.first().toString(), "p000");
  EXPECT_EQ(asked.last().toString(), "p099");
  EXPECT_TRUE(live->presenceOf("p099").value().online);
  EXPECT_FALSE(live->presenceOf("p100"));
  // The pushed event spells its keys with capitals, unlike the answer above, and p140 was beyond
  // the hundred asked for; its presence is taken in all the same.
  chatHub.sendEvent("PresenceChanged", QJsonArray{QJsonObject{{"UserId", "p140"}, {"Online", true}}});
  ASSERT_TRUE(waitFor([&] { return live->presenceOf("p140").has_value(); }));
}

TEST_F(LiveEventsTest, GroupMessagesMovePreviewsAndCounts) {
  openPeer();
  // Only g1 is listed, so a message for g2 has no preview to move: it raises a count and asks for
  // a reload.
  live->setGroupConversations({QVariantMap{{"userId", "g1"}, {"lastMessage", "old"}}});
  int reloads = 0;
  QObject::connect(live.get(), &DmLiveEvents::groupsReloadRequested, live.get(), [&] { ++reloads; });
  struct Case {
    const char* name;
    QJsonObject message;
    QString preview;  // of g1 afterwards
    int g1Unread, g2Unread, reloads;
  };
  // The cases build on each other, so the numbers are running totals: g1 goes 1, 1, 2 and then
  // stays, as this user's own message adds nothing. Text is trimmed, " hey " becoming "hey", and a
  // message without text shows "Attachment".
  const Case cases[] = {
      {"a member's text", {{"groupId", "g1"}, {"senderUserId", "u7"}, {"text", " hey "}}, "hey", 1, 0, 0},
      {"my own from elsewhere", {{"groupId", "g1"}, {"senderUserId", "me"}, {"text", "mine"}}, "You: mine", 1, 0, 0},
      {"an attachment only", {{"groupId", "g1"}, {"senderUserId", "u7"}, {"attachment", QJsonObject{{"url", "https://x/a.png"}}}},
       "Attachment", 2, 0, 0},
      {"a group not listed", {{"groupId", "g2"}, {"senderUserId", "u7"}, {"text", "new"}}, "Attachment", 2, 1, 1},
      {"no group id", {{"senderUserId", "u7"}, {"text", "lost"}}, "Attachment", 2, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = live->peerActivityTick() + static_cast<int>(live->unreadCounts().size()) + reloads;
    chatHub.sendEvent("GroupMessageReceived", QJsonArray{c.message});
    (void)before;
    // Preview, counts and reloads are awaited together, so the check does not depend on which of
    // them changes first.
    ASSERT_TRUE(waitFor([&] {
      return value(live->groupConversations().value(0).toMap(), "lastMessage") == c.preview &&
             live->unreadFor("g1") == c.g1Unread && live->unreadFor("g2") == c.g2Unread && reloads == c.reloads;
    })) << value(live->groupConversations().value(0).toMap(), "lastMessage").toStdString();
  }
  chatHub.sendEvent("GroupMemberAdded", QJsonArray{QJsonObject{}});
  ASSERT_TRUE(waitFor([&] { return reloads == 2; }));
}

TEST_F(LiveEventsTest, OwnTypingGoesOutAboutEveryTwoSecondsAndStopsOnce) {
  openPeer();
  // "peer+" stands for a start sent to peer and "peer-" for a stop.
  auto typing = [&] {
    QStringList out;
    for (const auto& c : calls("Typing")) out << c.arguments[0].toString() + (c.arguments[1].toBool() ? "+" : "-");
    return out;
  };
  // Five seconds of keystrokes every 250 ms.
  QString text;
  // Keystrokes fall at 0, 250 and so on up to 4750 ms. Starts go out at 0, 2000 and 4000 ms, which
  // makes three.
  for (int i = 0; i < 20; ++i) {
    text += "a";
    sender->setText(text);
    clock.advance(Millis(250));
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(waitFor([&] { return typing().size() == 3; }));
  QTest::qWait(50);
  EXPECT_EQ(typing(), (QStringList{"peer+", "peer+", "peer+"}));
  // The second call finds typing already stopped and sends nothing, so the total goes from three
  // to four.
  sender->focusLost();
  sender->focusLost();
  ASSERT_TRUE(waitFor([&] { return typing().size() == 4; }));
  EXPECT_EQ(typing().last(), "peer-");

  // Typing, then another chat: the stop goes to the first peer.
  sender->setText("b");
  // Only one second has passed since the last start at 4000 ms, yet this one goes out at once: a
  // stop also ends the two-second spacing.
  ASSERT_TRUE(waitFor([&] { return typing().size() == 5; }));
  open("peer2");
  ASSERT_TRUE(waitFor([&] { return typing().size() == 6; }));
  EXPECT_EQ(typing().last(), "peer-");

  // Five idle seconds stop it too.
  sender->setText("c");
  ASSERT_TRUE(waitFor([&] { return typing().size() == 7; }));
  (void)driveUntil(clock, [&] { return typing().size() == 8; }, 3000, Millis(100));
  EXPECT_EQ(typing().last(), "peer2-");

  // Nothing while editing or local-only.
  sender->startEdit({{"id", "m1"}, {"body", "old"}});
  sender->setText("old and new");
  // Switched on before the edit is cancelled, so there is no moment between the two states in
  // which a change of text could be signalled.
  localOnly = true;
  sender->cancelEdit();
  sender->setText("lan");
  QTest::qWait(100);
  EXPECT_EQ(typing().size(), 8);
}
