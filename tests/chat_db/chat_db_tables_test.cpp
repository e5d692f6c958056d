// Conversations, contacts, stars, the outbox, AI rooms and the two clean-ups.

#include "chat_db_fixture.h"
#include "support/qt_printers.h"

#include "core/services/ai_chat/chat_message.h"
#include "core/services/ai_chat/chat_room.h"

#include <QDateTime>
#include <QJsonObject>

#include <cstdlib>
#include <ctime>

namespace {

// A minimal inbox entry. It has no lastAt, so a test that needs one adds it.
QVariantMap conversation(const QString& peer, const QString& last = "hi") {
  return {{"userId", peer}, {"displayName", "Name " + peer}, {"lastMessage", last}};
}

// Reduces records to one field in their given order, so that a single comparison checks both
// content and sorting. A record without the key gives an empty string and still takes its place in
// the list.
QStringList ids(const QVariantList& records, const char* key = "userId") {
  QStringList out;
  for (const auto& r : records) out << r.toMap().value(key).toString();
  return out;
}

// Carries no id, so saving it makes the store generate one.
QVariantMap turn(const QString& text, qint64 created, const QString& role = "user") {
  return {{"role", role}, {"sendMessage", text}, {"createdDate", created}};
}

// Every user-owned table holds rows of u1 and u2.
QCoro::Task<> fillForTwoUsers() {
  // The two users are each other's peer, so a clean-up that matched on the wrong column would hit
  // the other user's rows.
  for (const QString user : {"u1", "u2"}) {
    const QString peer = user == "u1" ? "u2" : "u1";
    co_await ChatLocalDb::saveConversation(user, conversation(peer));
    const QVariantMap message{{"id", "m-" + user}, {"from", user}, {"to", peer}, {"body", "x"}};
    co_await ChatLocalDb::saveMessage(user, message);
    const QVariantList contacts{QVariantMap{{"userId", peer}, {"displayName", "P"}}};
    co_await ChatLocalDb::saveContacts(user, contacts);
    // Takes the whole message as the star's snapshot.
    co_await ChatLocalDb::starMessage(user, "m-" + user, peer, message);
    const QVariantMap payload{{"body", "later"}};
    co_await ChatLocalDb::outboxEnqueue("o-" + user, user, peer, "text", payload);
    // Of the two rows queued per user, the one with the s- prefix is sent and moves to the ledger,
    // while the o- row stays. That fills both outbox and outbox_sent and leaves one queued row per
    // user.
    co_await ChatLocalDb::outboxEnqueue("s-" + user, user, peer, "text", payload);
    co_await ChatLocalDb::outboxPutOnWire("s-" + user);
    co_await ChatLocalDb::outboxMarkSent("s-" + user, user, false, true);
    // Sets just the anchor and settles no rows, so outbox_anchors gets its row while the ledger
    // keeps the one just written.
    ChatLocalDb::OutboxSettlement seen;
    seen.anchor = 5;
    co_await ChatLocalDb::outboxSettle(user, "text", peer, seen);
    const QVariantList turns{turn("hello", 1)};
    const QVariantMap room{{"id", "r-" + user}, {"userId", user}, {"messages", turns}};
    co_await ChatLocalDb::saveChatRoom(room);
  }
  // Gives u1's room a second turn, saved on its own and not along with the room. In all there are
  // three turns: two of u1 and one of u2.
  co_await ChatLocalDb::saveChatMessage("r-u1", "u1", turn("more", 2));
}

// metadata is missing because its rows belong to no user. A new table with user data belongs in
// this list and in fillForTwoUsers(), or the clean-up tests won't cover it.
const QStringList userTables = {"conversations", "messages", "contacts",       "starred_messages", "outbox",
                                "outbox_sent",   "outbox_anchors", "chat_rooms", "chat_messages"};

}  // namespace

using ChatDbTablesTest = ChatDbTest;

TEST_F(ChatDbTablesTest, ConversationEntryRoundTrip) {
  // The odd 123 milliseconds would be lost if times were stored in whole seconds.
  const QDateTime lastAt = QDateTime::fromMSecsSinceEpoch(1767000000123);
  await(ChatLocalDb::saveConversation("u1", {{"userId", "u2"},
                                             {"displayName", "Bea"},
                                             {"lastMessage", "see you"},
                                             {"lastAt", lastAt},
                                             {"lastOutgoing", true},
                                             {"lastVoice", "true"},
                                             {"unread", 3}}));
  const QVariantList all = await(ChatLocalDb::getConversations("u1"));
  ASSERT_EQ(all.size(), 1);
  const QVariantMap c = all.first().toMap();
  EXPECT_EQ(c.value("userId").toString(), "u2");
  EXPECT_EQ(c.value("email").toString(), "");
  EXPECT_TRUE(c.value("lastOutgoing").toBool());
  // It was saved as the text "true". QVariant would convert that to true, but the store accepts a
  // real boolean and takes other types as false.
  EXPECT_FALSE(c.value("lastVoice").toBool());
  EXPECT_EQ(c.value("unread").toInt(), 3);
  EXPECT_EQ(c.value("lastAt").toDateTime(), lastAt);
  // Times come back in local time; the line above checks that the instant is the same.
  EXPECT_EQ(c.value("lastAt").toDateTime().timeSpec(), Qt::LocalTime);
  EXPECT_TRUE(await(ChatLocalDb::getConversations("u2")).isEmpty());

  // A peer id must be text here. The contact cache is more lenient and turns the number 42 into
  // "42".
  EXPECT_THROW(await(ChatLocalDb::saveConversation("u1", {{"userId", 7}})), ChatRecordError);
  // u3 is a valid entry and comes first, so it would remain if the entries were stored one by one
  // until the bad lastAt of u4.
  EXPECT_THROW(await(ChatLocalDb::saveConversations("u1", {conversation("u3"), QVariantMap{{"userId", "u4"}, {"lastAt", "yesterday"}}})),
               ChatRecordError);
  EXPECT_EQ(await(ChatLocalDb::getConversations("u1")).size(), 1) << "the failed batch stored none";
}

TEST_F(ChatDbTablesTest, InboxKeepsTheOrderOfSaving) {
  // Saved within one millisecond: the order of saving still decides.
  QVariantList entries;
  // lastAt runs against the order of saving: p0 has the newest and p44 the oldest. Sorting by
  // lastAt would therefore put p0 first.
  for (int i = 0; i < 45; ++i) {
    QVariantMap entry = conversation(QStringLiteral("p%1").arg(i));
    entry.insert("lastAt", QDateTime::fromMSecsSinceEpoch(1767000000000 - i * 1000));
    entries << entry;
  }
  await(ChatLocalDb::saveConversations("u1", entries));
  QStringList inbox = ids(await(ChatLocalDb::getConversations("u1")));
  ASSERT_EQ(inbox.size(), ChatLocalDb::conversationPageSize);
  // The test clock stands still during the batch, so the entries share their save time. The last
  // one saved leads, and a page of 40 runs from p44 down to p5, leaving out p4 to p0.
  EXPECT_EQ(inbox.first(), "p44");
  EXPECT_EQ(inbox.last(), "p5");
  clock.advance(Millis(5));
  // p0 had dropped off the page. Saving it again at a later time brings it to the top.
  await(ChatLocalDb::saveConversation("u1", conversation("p0", "new")));
  inbox = ids(await(ChatLocalDb::getConversations("u1")));
  EXPECT_EQ(inbox.first(), "p0");
}

TEST_F(ChatDbTablesTest, DeletingAConversationKeepsItsStars) {
  await(ChatLocalDb::saveConversation("u1", conversation("u2")));
  await(ChatLocalDb::saveMessages("u1", "u2", {QVariantMap{{"id", "m1"}, {"from", "u1"}, {"to", "u2"}}}));
  await(ChatLocalDb::starMessage("u1", "m1", "u2", {{"body", "keep"}}));
  // An empty peer matches nothing and must not be read as "all conversations".
  await(ChatLocalDb::deleteConversation("u1", ""));
  EXPECT_EQ(count("messages"), 1);
  await(ChatLocalDb::deleteConversation("u1", "u2"));
  EXPECT_EQ(count("messages"), 0);
  EXPECT_EQ(count("conversations"), 0);
  // A star holds its own snapshot of the message, so it stays useful after the message row is
  // gone.
  EXPECT_EQ(await(ChatLocalDb::getStarredMessageIds("u1")), QSet<QString>{"m1"});
}

TEST_F(ChatDbTablesTest, ContactCache) {
  await(ChatLocalDb::saveContacts("u1", {QVariantMap{{"userId", "c1"}, {"displayName", "alpha"}}}));
  // A second save adds to the cache and doesn't replace it. The entry with a null id is skipped
  // without failing the rest, the number 42 becomes the text "42", and a null status is read back
  // as an empty string.
  await(ChatLocalDb::saveContacts("u1", {QVariantMap{{"userId", QVariant()}, {"displayName", "nobody"}},
                                         QVariantMap{{"userId", 42}, {"displayName", "Beta"}, {"status", QVariant()}}}));
  // Contacts without an owner are not stored, and the call doesn't throw.
  await(ChatLocalDb::saveContacts("", {QVariantMap{{"userId", "c9"}}}));
  const QVariantList contacts = await(ChatLocalDb::getContacts("u1"));
  // Names sort by character code, where capitals come before small letters, so "Beta" precedes
  // "alpha".
  EXPECT_EQ(ids(contacts), (QStringList{"42", "c1"})) << "capitals first; earlier contacts stay";
  EXPECT_EQ(contacts.first().toMap().value("status").toString(), "");
  // firstName was not given for this contact. Checking the type shows that readers get a string
  // and not an invalid variant, which toString() would hide.
  EXPECT_EQ(contacts.first().toMap().value("firstName").typeId(), QMetaType::QString);
  EXPECT_TRUE(await(ChatLocalDb::getContacts("")).isEmpty());
}

TEST_F(ChatDbTablesTest, Stars) {
  await(ChatLocalDb::starMessage("u1", "m1", "u2", {{"body", "first"}}));
  clock.advance(Millis(1000));
  // Starring the same message again replaces the snapshot and renews the time; no second row
  // appears.
  await(ChatLocalDb::starMessage("u1", "m1", "u2", {{"body", "second"}}));
  const qint64 secondStar = clock.nowMsSinceEpoch();
  // An empty message id is ignored, as the list of two stars below confirms.
  await(ChatLocalDb::starMessage("u1", "", "u2", {}));
  clock.advance(Millis(1000));
  await(ChatLocalDb::starMessage("u1", "g1", "group-7", {}));
  const QVariantList starred = await(ChatLocalDb::getStarredMessages("u1"));
  // Newest star first: g1 was starred a second after m1's second star.
  EXPECT_EQ(ids(starred, "messageId"), (QStringList{"g1", "m1"}));
  const QVariantMap m1 = starred.last().toMap();
  EXPECT_EQ(m1.value("snapshot").toMap().value("body").toString(), "second");
  EXPECT_EQ(m1.value("starredAt").toLongLong(), secondStar);
  EXPECT_TRUE(await(ChatLocalDb::getStarredMessageIds("")).isEmpty());
  await(ChatLocalDb::unstarMessage("u1", "m1"));
  EXPECT_EQ(await(ChatLocalDb::getStarredMessageIds("u1")), QSet<QString>{"g1"});
}

TEST_F(ChatDbTablesTest, Outbox) {
  await(ChatLocalDb::outboxEnqueue("c1", "u1", "", "text", {}));
  // The clock moves 10 ms per row, because the queue is read in order of createdAt.
  for (const QString id : {"c1", "c2", "c3"}) {
    await(ChatLocalDb::outboxEnqueue(id, "u1", "u2", "text", {{"body", id}}));
    clock.advance(Millis(10));
  }
  await(ChatLocalDb::outboxSetState("c2", "failed"));
  // Without a state the call lists rows in every state, so the failed c2 keeps its place between
  // the others.
  EXPECT_EQ(ids(await(ChatLocalDb::outboxAll("u1")), "clientMsgId"), (QStringList{"c1", "c2", "c3"}));
  EXPECT_EQ(ids(await(ChatLocalDb::outboxAll("u1", QString("pending"))), "clientMsgId"), (QStringList{"c1", "c3"}));
  // Returns the count after the increase, so two attempts give 1 and 2. An unknown id gives 0 and
  // is not an error.
  EXPECT_EQ(await(ChatLocalDb::outboxMarkAttempt("c1")), 1);
  EXPECT_EQ(await(ChatLocalDb::outboxMarkAttempt("c1")), 2);
  EXPECT_EQ(await(ChatLocalDb::outboxMarkAttempt("nope")), 0);

  // Written past the API, which would store proper JSON. The damaged row must still be listed,
  // with an empty payload, so that it can't block reading the rest of the queue.
  RawDb(dbPath()).exec("UPDATE outbox SET payload = 'not json' WHERE clientMsgId = 'c3'");
  const QVariantMap c3 = await(ChatLocalDb::outboxAll("u1")).last().toMap();
  EXPECT_EQ(c3.value("payload").toMap(), QVariantMap());

  // Enqueued again: a fresh start at the back of the queue.
  await(ChatLocalDb::outboxEnqueue("c1", "u1", "u2", "text", {{"body", "again"}}));
  // The clock is 30 ms past the first enqueue, so c1 now sorts behind c2 and c3. Its two counted
  // attempts are forgotten as well.
  const QVariantMap c1 = await(ChatLocalDb::outboxAll("u1")).last().toMap();
  EXPECT_EQ(c1.value("clientMsgId").toString(), "c1");
  EXPECT_EQ(c1.value("retryCount").toInt(), 0);
  EXPECT_EQ(c1.value("state").toString(), "pending");
  EXPECT_EQ(c1.value("createdAt").toLongLong(), clock.nowMsSinceEpoch());
  EXPECT_EQ(c1.value("payload").toMap().value("body").toString(), "again");
  // An empty id removes nothing; with c2 gone, c1 and c3 remain.
  await(ChatLocalDb::outboxRemove(""));
  await(ChatLocalDb::outboxRemove("c2"));
  EXPECT_EQ(count("outbox"), 2);
}

TEST_F(ChatDbTablesTest, OutboxRowsGoOnTheWireInTurnAndIntoTheLedgerWithTheirOptimisticRows) {
  // The message row to show before the server has confirmed anything. It has no id; the store uses
  // the outbox row's client id both as id and as localId.
  const auto optimistic = [](const QString& body) {
    return QVariantMap{{"from", "u1"}, {"to", "u2"}, {"body", body}, {"type", "text"}};
  };
  for (const QString id : {"a", "b", "c"}) {
    await(ChatLocalDb::outboxEnqueue(id, "u1", "u2", "text", {{"body", id}}, optimistic(id)));
    clock.advance(Millis(10));
  }
  EXPECT_EQ(count("messages"), 3) << "each row is written with the row it shows as";
  EXPECT_EQ(ids(await(ChatLocalDb::getMessages("u1", "u2")), "localId"), (QStringList{"c", "b", "a"}));
  // Put on the wire in a different order from the queue, so that the numbers can be told apart
  // from the order of enqueuing: b gets 1 and a gets 2, although a was queued first.
  for (const QString id : {"b", "a"}) await(ChatLocalDb::outboxPutOnWire(id));
  // Reads the outbox anew on each call. A row on no wire yet has 0, and an id that has left the
  // outbox gives -1.
  const auto seqOf = [&](const QString& id) {
    for (const QVariant& v : await(ChatLocalDb::outboxAll("u1")))
      if (v.toMap().value("clientMsgId") == id) return v.toMap().value("wireSeq").toLongLong();
    return -1LL;
  };
  EXPECT_EQ(seqOf("b"), 1);
  EXPECT_EQ(seqOf("a"), 2);
  EXPECT_EQ(seqOf("c"), 0);

  // Taken by the server: into the ledger, its optimistic row gone; the row the
  // echo brought under the server's id stays. The numbers go on from the ledger.
  await(ChatLocalDb::saveMessage("u1", QVariantMap{{"id", "m1"}, {"messageId", "m1"}, {"from", "u1"}, {"to", "u2"}, {"body", "b"}}));
  // The two calls show both outcomes. With false, true the row b enters the ledger and its
  // optimistic message goes; with true, false the row a leaves the outbox without a ledger entry
  // and its message stays.
  await(ChatLocalDb::outboxMarkSent("b", "u1", false, true));
  await(ChatLocalDb::outboxMarkSent("a", "u1", true, false));
  EXPECT_EQ(ids(await(ChatLocalDb::outboxLedger("u1", "text", "u2")), "clientMsgId"), QStringList{"b"});
  EXPECT_EQ(ids(await(ChatLocalDb::getMessages("u1", "u2")), "id"), (QStringList{"m1", "c", "a"}));
  await(ChatLocalDb::outboxPutOnWire("c"));
  // Neither a nor b is in the outbox any more, so the next number comes from the ledger: b has 1
  // there, which makes c 2. Had the ledger been left out, the count would have begun again at 1.
  EXPECT_EQ(seqOf("c"), 2);

  // A settlement: the anchor only moves on.
  ChatLocalDb::OutboxSettlement first;
  // Resending puts c back to pending, and naming b as seen takes it out of the ledger. The
  // settlement applies to one user, kind and peer.
  first.resend = {"c"};
  first.ledgerSeen = {"b"};
  first.anchor = 2000;
  await(ChatLocalDb::outboxSettle("u1", "text", "u2", first));
  EXPECT_EQ(await(ChatLocalDb::outboxAnchor("u1", "text", "u2")), std::optional<qint64>(2000));
  EXPECT_TRUE(await(ChatLocalDb::outboxLedger("u1", "text", "u2")).isEmpty());
  EXPECT_EQ(ids(await(ChatLocalDb::outboxAll("u1", QString("pending"))), "clientMsgId"), QStringList{"c"});
  ChatLocalDb::OutboxSettlement second;
  // Delivery removes the outbox row and the optimistic message with it, leaving m1 and a.
  second.delivered = {"c"};
  // Lower than the stored 2000, as when an older answer is handled late. The stored anchor must
  // not go back.
  second.anchor = 1000;
  await(ChatLocalDb::outboxSettle("u1", "text", "u2", second));
  EXPECT_EQ(await(ChatLocalDb::outboxAnchor("u1", "text", "u2")), std::optional<qint64>(2000));
  EXPECT_EQ(count("outbox"), 0);
  EXPECT_EQ(ids(await(ChatLocalDb::getMessages("u1", "u2")), "id"), (QStringList{"m1", "a"}));
  // Anchors are kept per kind, so the one for "text" says nothing about "group". With none stored
  // the result is empty, which differs from an anchor of 0.
  EXPECT_FALSE(await(ChatLocalDb::outboxAnchor("u1", "group", "u2")));
}

TEST_F(ChatDbTablesTest, RoomWithPascalCaseKeys) {
  // Rooms may arrive with capitalised keys, at the room level and inside its turns. Reading gives
  // them back with a small first letter.
  await(ChatLocalDb::saveChatRoom({{"Id", "r1"},
                                   {"UserId", "u1"},
                                   {"Server", "eu"},
                                   {"Model", "m-2"},
                                   {"PureSentTokenCount", 5},
                                   {"ApiTotalTokenCount", 9},
                                   {"CreatedDate", "2024-01-02T03:04:05Z"},
                                   {"Messages", QVariantList{QVariantMap{{"Id", "t1"},
                                                                         {"Role", "assistant"},
                                                                         {"ReceivedMessage", "hi"},
                                                                         {"ReceivedVoiceBase64", "AAA="},
                                                                         {"CreatedDate", qint64(1704164646000)}}}}}));
  const QVariantList rooms = await(ChatLocalDb::getChatRooms("u1"));
  ASSERT_EQ(rooms.size(), 1);
  const QVariantMap room = rooms.first().toMap();
  EXPECT_EQ(room.value("server").toString(), "eu");
  EXPECT_EQ(room.value("model").toString(), "m-2");
  EXPECT_EQ(room.value("pureSentTokenCount").toInt(), 5);
  // A counter that the room didn't carry reads as 0.
  EXPECT_EQ(room.value("pureReceivedTokenCount").toInt(), 0);
  EXPECT_EQ(room.value("apiTotalTokenCount").toInt(), 9);
  // 03:04:05 UTC on 2 January 2024 is 1704164645000 in milliseconds, one second before the turn's
  // own time.
  EXPECT_EQ(ChatLocalDb::parseTimestamp(room.value("createdDate")), 1704164645000);
  const QVariantList turns = room.value("messages").toList();
  ASSERT_EQ(turns.size(), 1);
  EXPECT_EQ(turns.first().toMap().value("role").toString(), "assistant");
  EXPECT_EQ(turns.first().toMap().value("receivedVoiceBase64").toString(), "AAA=");

  // The error comes from the database, whose userId column takes no NULL, and not from the check
  // of the record.
  EXPECT_THROW(await(ChatLocalDb::saveChatRoom({{"id", "r2"}})), SqliteError) << "a room needs an owner";
}

TEST_F(ChatDbTablesTest, RoomTimesAreTheSameInstantInEveryZone) {
  // Kept because TZ applies to the whole process, and tests that run later would see the change.
  const QByteArray zoneBefore = qgetenv("TZ");
  const QDateTime at(QDate(2026, 3, 1), QTime(10, 0, 0, 500), Qt::UTC);
  // One zone lies ahead of UTC and one behind, so an error in either direction shows.
  for (const char* zone : {"Asia/Tehran", "America/Los_Angeles"}) {
    qputenv("TZ", zone);
    // Makes the C library read TZ again; setting the variable alone need not reach its time
    // functions.
    tzset();
    // The server's zone-less UTC text, and an instant given with its offset.
    await(ChatLocalDb::saveChatRoom({{"id", "r1"},
                                     {"userId", "u1"},
                                     {"createdDate", "2026-03-01T10:00:00.500"},
                                     {"messages", QVariantList{turn("q", at.toMSecsSinceEpoch())}}}));
    // 13:30 at an offset of +03:30 is 10:00 UTC, the same instant as r1's text without a zone.
    await(ChatLocalDb::saveChatRoom({{"id", "r2"}, {"userId", "u1"}, {"createdDate", "2026-03-01T13:30:00.500+03:30"}}));
    for (const auto& item : await(ChatLocalDb::getChatRooms("u1"))) {
      QVariantMap room = item.toMap();
      EXPECT_EQ(ChatRoom::fromMap(QJsonObject::fromVariantMap(room)).createdDate, at) << zone;
      // Saved again as read, the room keeps its time.
      room.remove("messages");
      // Reading local time and storing it back as if it were UTC would shift the room by its
      // offset, 3.5 hours in Tehran, with each save. The loop below reads once more to catch that.
      // Removing the turns first keeps this save to the room row.
      await(ChatLocalDb::saveChatRoom(room));
    }
    for (const auto& item : await(ChatLocalDb::getChatRooms("u1")))
      EXPECT_EQ(ChatRoom::fromMap(QJsonObject::fromVariantMap(item.toMap())).createdDate, at) << zone;
    const auto turns = await(ChatLocalDb::getChatMessages("r1"));
    ASSERT_EQ(turns.size(), 1);
    EXPECT_EQ(ChatMessage::fromMap(QJsonObject::fromVariantMap(turns.first().toMap())).createdDate, at) << zone;
  }
  // A null value means that TZ was not set, which is not the same as set but empty, so it is
  // removed instead of being written back.
  if (zoneBefore.isNull()) qunsetenv("TZ");
  else qputenv("TZ", zoneBefore);
  tzset();
}

TEST_F(ChatDbTablesTest, SavingARoomReplacesItsTurnsOnlyWhenItCarriesSome) {
  QVariantList five;
  for (int i = 0; i < 5; ++i) five << turn(QStringLiteral("t%1").arg(i), 100 + i);
  await(ChatLocalDb::saveChatRoom({{"id", "r1"}, {"userId", "u1"}, {"messages", five}}));
  // An empty list and a missing one both mean that the caller has no turns at hand, not that the
  // room has none. Rooms listed without their turns can thus be saved without losing the history.
  await(ChatLocalDb::saveChatRoom({{"id", "r1"}, {"userId", "u1"}, {"messages", QVariantList()}}));
  await(ChatLocalDb::saveChatRoom({{"id", "r1"}, {"userId", "u1"}}));
  EXPECT_EQ(await(ChatLocalDb::getChatMessages("r1")).size(), 5) << "replacing the room row keeps its turns";
  // Three turns replace all five; merging would have left eight.
  await(ChatLocalDb::saveChatRoom({{"id", "r1"}, {"userId", "u1"}, {"messages", QVariantList{turn("a", 1), turn("b", 2), turn("c", 3)}}}));
  EXPECT_EQ(ids(await(ChatLocalDb::getChatMessages("r1")), "sendMessage"), (QStringList{"a", "b", "c"}));
}

TEST_F(ChatDbTablesTest, GeneratedTurnIds) {
  // With neither role nor time given, the store takes the role "user" and the current time of the
  // clock.
  await(ChatLocalDb::saveChatMessage("r1", "u1", {{"sendMessage", "hi"}}));
  await(ChatLocalDb::saveChatMessage("r1", "u1", turn("same", 10)));
  // The same room, role, time and text give the same id, so this save overwrites the one before.
  // Four saves end as three rows. An id with a random part would store a repeated turn twice.
  await(ChatLocalDb::saveChatMessage("r1", "u1", turn("same", 10)));
  await(ChatLocalDb::saveChatMessage("r1", "u1", turn("same", 11)));
  RawDb db(dbPath());
  // Sorted by time, the turns from 10 and 11 come first and "hi", stamped by the clock, is row 2.
  const auto rows = db.rows("SELECT id, role, createdDate FROM chat_messages ORDER BY createdDate");
  ASSERT_EQ(rows.size(), 3);
  const QString saved = rows[2][0].toString();
  EXPECT_TRUE(saved.startsWith(QStringLiteral("r1_user_%1_").arg(clock.nowMsSinceEpoch()))) << saved.toStdString();
  EXPECT_EQ(rows[2][1].toString(), "user");
  EXPECT_NE(rows[0][0], rows[1][0]);
  // The id begins with room, role and time, so the turn at 11 gets a different one despite its
  // equal text.
  EXPECT_TRUE(rows[0][0].toString().startsWith("r1_user_10_"));
}

TEST_F(ChatDbTablesTest, RoomListAndLongRooms) {
  QVariantList rooms;
  // The user passed to saveChatRooms wins over the userId inside a room, which is why "ignored"
  // doesn't appear later.
  for (int i = 0; i < 60; ++i) rooms << QVariantMap{{"id", QStringLiteral("r%1").arg(i)}, {"userId", "ignored"}, {"createdDate", 1000 + i}};
  QVariantList many;
  for (int i = 0; i < 1200; ++i) many << QVariantMap{{"id", QStringLiteral("t%1").arg(i)}, {"createdDate", 5000 + i}};
  rooms[59] = QVariantMap{{"id", "r59"}, {"createdDate", 1059}, {"messages", many}};
  // Two sides of one turn share their time: the one saved first comes first.
  rooms[58] = QVariantMap{{"id", "r58"}, {"createdDate", 1058},
                          {"messages", QVariantList{QVariantMap{{"id", "late"}, {"createdDate", 9}},
                                                    QVariantMap{{"id", "ask"}, {"createdDate", 7}},
                                                    QVariantMap{{"id", "reply"}, {"createdDate", 7}}}}};
  await(ChatLocalDb::saveChatRooms("u1", rooms));
  const QVariantList listed = await(ChatLocalDb::getChatRooms("u1"));
  ASSERT_EQ(listed.size(), ChatLocalDb::chatRoomPageSize);
  EXPECT_EQ(listed.first().toMap().value("id").toString(), "r59");
  // Newest first, 50 rooms to a page: r59 down to r10, with r9 to r0 left out.
  EXPECT_EQ(listed.last().toMap().value("id").toString(), "r10");
  EXPECT_EQ(listed.first().toMap().value("userId").toString(), "u1");
  // A long room shows its newest turns, oldest of those first.
  const QStringList turns = ids(listed.first().toMap().value("messages").toList(), "id");
  ASSERT_EQ(turns.size(), ChatLocalDb::chatMessagePageSize);
  // Of 1200 turns the newest 1000 are kept, t200 to t1199. Taking the first 1000 by ascending time
  // would have shown the start of the room and hidden its latest turns.
  EXPECT_EQ(turns.first(), "t200");
  EXPECT_EQ(turns.last(), "t1199");
  // The time decides first, so "late" at 9 moves behind the two at 7 although it was saved before
  // them.
  EXPECT_EQ(ids(listed[1].toMap().value("messages").toList(), "id"), (QStringList{"ask", "reply", "late"}));

  // The summaries: the same rooms as they are, each with only the turn the full read gives first.
  const QVariantList summaries = await(ChatLocalDb::getChatRoomSummaries("u1"));
  ASSERT_EQ(ids(summaries, "id"), ids(listed, "id"));
  // Taking the turns out of both maps lets everything else be compared as a whole, so a field
  // missing from the summary would show. r57 to r10 have no turns, and their summaries must have
  // none either.
  for (qsizetype i = 0; i < listed.size(); ++i) {
    QVariantMap full = listed[i].toMap();
    QVariantMap summary = summaries[i].toMap();
    const QVariantList all = full.take("messages").toList();
    const QVariantList first = summary.take("messages").toList();
    EXPECT_EQ(summary, full);
    ASSERT_EQ(first.size(), all.isEmpty() ? 0 : 1) << full.value("id").toString().toStdString();
    if (!all.isEmpty()) {
      EXPECT_EQ(first.first(), all.first());
    }
  }
  // The first turn of the page and not of the room: t200, although t0 is still stored.
  EXPECT_EQ(ids(summaries[0].toMap().value("messages").toList(), "id"), QStringList{"t200"});
  EXPECT_EQ(ids(summaries[1].toMap().value("messages").toList(), "id"), QStringList{"ask"});
}

TEST_F(ChatDbTablesTest, RemovingRooms) {
  await(fillForTwoUsers());
  // This room has two turns, one saved with it and one added later; both must go with it.
  await(ChatLocalDb::deleteChatRoom("r-u1"));
  EXPECT_TRUE(await(ChatLocalDb::getChatMessages("r-u1")).isEmpty());
  // u1 has no room left at this point, so clearing needs a new one to work on.
  await(ChatLocalDb::saveChatRoom({{"id", "r-u1b"}, {"userId", "u1"}, {"messages", QVariantList{turn("x", 1)}}}));
  await(ChatLocalDb::clearChatRooms("u1"));
  EXPECT_TRUE(await(ChatLocalDb::getChatRooms("u1")).isEmpty());
  // What remains is the single turn in u2's room.
  EXPECT_EQ(count("chat_messages"), 1);
  EXPECT_EQ(await(ChatLocalDb::getChatRooms("u2")).first().toMap().value("messages").toList().size(), 1);
}

TEST_F(ChatDbTablesTest, ClearingOneUserLeavesTheOthers) {
  await(fillForTwoUsers());
  // An empty user id must clear nothing. Both users have a row in each of these tables, hence at
  // least two.
  await(ChatLocalDb::clearUserData(""));
  RawDb db(dbPath());
  for (const auto& table : userTables) EXPECT_EQ(db.value("SELECT COUNT(*) FROM " + table).toInt() >= 2, true) << table.toStdString();
  await(ChatLocalDb::clearUserData("u1"));
  for (const auto& table : userTables) {
    // In contacts, userId is the contact and ownerUserId the account that keeps it. u2's contact
    // has userId u1, so counting by userId would take that row for one of u1's.
    const QString owner = table == "contacts" ? "ownerUserId" : "userId";
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = 'u1'").arg(table, owner)).toInt(), 0)
        << table.toStdString();
    EXPECT_GE(db.value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = 'u2'").arg(table, owner)).toInt(), 1)
        << table.toStdString();
  }
}

TEST_F(ChatDbTablesTest, ClearingOneUserIsAllOrNothing) {
  await(fillForTwoUsers());
  RawDb db(dbPath());
  // The trigger makes any delete from outbox fail. It is part of the schema in the file, so it
  // also applies to the app's own connection.
  db.exec("CREATE TRIGGER keep_outbox BEFORE DELETE ON outbox BEGIN SELECT RAISE(ABORT, 'outbox is busy'); END");
  EXPECT_THROW(await(ChatLocalDb::clearUserData("u1")), SqliteError);
  // These rows must still be there whichever table is cleared first: anything deleted before the
  // failure has to be rolled back.
  EXPECT_EQ(db.value("SELECT COUNT(*) FROM conversations WHERE userId = 'u1'").toInt(), 1);
  EXPECT_EQ(db.value("SELECT COUNT(*) FROM messages WHERE userId = 'u1'").toInt(), 1);
}

TEST_F(ChatDbTablesTest, ClearingTheCacheKeepsOutboxAndStars) {
  await(fillForTwoUsers());
  await(ChatLocalDb::clearCache());
  for (const char* table : {"conversations", "messages", "metadata", "chat_messages", "chat_rooms", "contacts"})
    EXPECT_EQ(count(table), 0) << table;
  // Two rows are left because each user has one message still queued; the sent ones had already
  // moved to the ledger. Queued messages and stars can't be fetched anew like a cache, so clearing
  // it must spare them.
  EXPECT_EQ(count("outbox"), 2);
  EXPECT_EQ(count("starred_messages"), 2);
}
