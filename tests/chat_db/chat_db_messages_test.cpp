// Direct-message rows: record to row and back, the row id, what a later save
// keeps, updates by any of a message's ids, search, expiry, and two local
// accounts in one conversation.

#include "chat_db_fixture.h"
#include "support/qt_printers.h"

#include "core/services/chat_db/chat_message_row.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QJsonDocument>
#include <QTime>

#include <cstdlib>
#include <ctime>
#include <optional>

namespace {

// Builds a minimal record, from u1 to u2 unless told otherwise. Tests that need separate client
// and server ids pass an empty id and add localId and messageId through with().
QVariantMap text(const QString& id, const QString& body, qint64 timestamp, const QString& from = "u1",
                 const QString& to = "u2") {
  return {{"id", id}, {"from", from}, {"to", to}, {"body", body}, {"timestamp", timestamp}};
}

// Works on its own copy, so a shared base record can be reused across cases. Keys in extra replace
// those in record; an invalid QVariant stays in the map as a value and does not remove the key.
QVariantMap with(QVariantMap record, const QVariantMap& extra) {
  for (auto it = extra.begin(); it != extra.end(); ++it) record.insert(it.key(), it.value());
  return record;
}

// Renders a value so that its kind shows as well as its content: the text "42" is printed with
// quotes, the number 42 without, and an invalid value as NULL. Comparing these strings therefore
// catches a column stored with the wrong type.
std::string show(const QVariant& v) {
  return v.isValid() ? (v.typeId() == QMetaType::QString ? '"' + v.toString().toStdString() + '"'
                                                         : v.toString().toStdString())
                     : "NULL";
}

constexpr qint64 t0 = 1767000000000;  // 2025-12-29

}  // namespace

using ChatDbMessagesTest = ChatDbTest;

TEST_F(ChatDbMessagesTest, RecordBecomesARow) {
  // One field laid over the base record, and what the named column must then hold. An invalid
  // stored value stands for SQL NULL.
  struct Case {
    const char* name;
    QVariantMap extra;
    const char* column;
    QVariant stored;
  };
  const QVariantMap attachment{{"name", "plan.pdf"}, {"size", 12}};
  const Case cases[] = {
      {"body missing", {{"body", QVariant()}}, "body", QString("")},
      {"type missing", {}, "type", QString("text")},
      {"type given", {{"type", "voice"}}, "type", QString("voice")},
      {"read flag true", {{"isRead", true}}, "isRead", 1LL},
      {"read flag as text", {{"isRead", "true"}}, "isRead", 0LL},
      {"read flag as number", {{"isRead", 1}}, "isRead", 0LL},
      {"delivered missing", {}, "isDelivered", 0LL},
      {"edited time as text", {{"editedAt", "2024-01-02T03:04:05Z"}}, "editedAt", 1704164645000LL},
      {"deleted time missing", {}, "deletedAt", QVariant()},
      {"numeric client id", {{"localId", 42}}, "localId", QString("42")},
      {"server id from id", {}, "messageId", QString("s-1")},
      {"server id preferred", {{"messageId", "s-2"}}, "messageId", QString("s-2")},
      {"attachment record", {{"attachment", attachment}}, "attachment",
       QString::fromUtf8(QJsonDocument::fromVariant(attachment).toJson(QJsonDocument::Compact))},
      {"attachment json text", {{"attachment", R"({"name":"a.png"})"}}, "attachment", QString(R"({"name":"a.png"})")},
      {"attachment blank", {{"attachment", "  "}}, "attachment", QVariant()},
      {"attachment empty record", {{"attachment", QVariantMap()}}, "attachment", QString("{}")},
      {"attachment of another kind", {{"attachment", 7}}, "attachment", QVariant()},
      {"reactions empty", {{"reactions", QVariantList()}}, "reactions", QVariant()},
      {"reactions text", {{"reactions", R"([{"e":"x"}])"}}, "reactions", QString(R"([{"e":"x"}])")},
      {"pinned by, padded", {{"pinnedByUserId", "  u9 "}}, "pinnedByUserId", QString("u9")},
      {"pinned by, blank", {{"pinnedByUserId", "   "}}, "pinnedByUserId", QVariant()},
      {"pinned flag as number", {{"isPinned", 1}}, "isPinned", 0LL},
      {"expiry", {{"expiresAt", t0 + 60000}}, "expiresAt", t0 + 60000},
      {"view once", {{"viewOnce", true}}, "viewOnce", 1LL},
      {"reply", {{"reply", QVariantMap{{"id", "p-1"}, {"from", "u2"}}}}, "replyToType", QString("text")},
      {"reply body missing", {{"reply", QVariantMap{{"id", "p-1"}}}}, "replyToBody", QString("")},
      {"reply without id", {{"reply", QVariantMap{{"id", ""}, {"body", "b"}}}}, "replyToBody", QVariant()},
      {"reply not a record", {{"reply", "p-1"}}, "replyToMessageId", QVariant()},
  };
  for (const auto& c : cases) {
    close();
    // The connection is closed before the file is removed, so the next save opens a new file. Each
    // case then finds exactly one row and can read it without a WHERE clause.
    QFile::remove(dbPath());
    await(ChatLocalDb::saveMessage("u1", with(text("s-1", "hi", t0), c.extra)));
    const QVariantMap row = RawDb(dbPath()).record("SELECT * FROM messages");
    // An empty map would return an invalid value for every column, and the cases that expect NULL
    // would then pass with nothing stored.
    ASSERT_FALSE(row.isEmpty()) << c.name;
    EXPECT_EQ(show(row.value(c.column)), show(c.stored)) << c.name;
    // The owner is u1 and the message goes to u2, so the other party is the recipient here.
    // PageReadsAsTypedRows covers the incoming direction.
    EXPECT_EQ(row.value("otherUserId").toString(), "u2") << c.name;
  }
}

TEST_F(ChatDbMessagesTest, RowReadsBackAsARecord) {
  // Mixes given fields with omitted ones, so the read shows both the stored values and the
  // defaults. The plain text among the reactions is there to be dropped.
  const QVariantMap record = with(text("s-1", "hello", t0),
                                  {{"localId", "c-1"},
                                   {"isDelivered", true},
                                   {"reply", QVariantMap{{"id", "p-1"}, {"from", "u2"}, {"body", "earlier"}}},
                                   {"attachment", QVariantMap{{"name", "a.png"}}},
                                   {"reactions", QVariantList{QVariantMap{{"emoji", "👍"}, {"by", "u2"}}, "stray"}},
                                   {"pinnedAt", t0 + 5},
                                   {"expiresAt", t0 + 1000}});
  await(ChatLocalDb::saveMessage("u1", record));
  const QVariantList messages = await(ChatLocalDb::getMessages("u1", "u2"));
  ASSERT_EQ(messages.size(), 1);
  const QVariantMap m = messages.first().toMap();
  // The record comes back under its row id, which is the client id when there is one. The id it
  // was saved with, s-1, is found under messageId instead.
  EXPECT_EQ(m.value("id").toString(), "c-1");
  EXPECT_EQ(m.value("messageId").toString(), "s-1");
  EXPECT_EQ(m.value("from").toString(), "u1");
  EXPECT_EQ(m.value("to").toString(), "u2");
  EXPECT_EQ(m.value("timestamp").toString(), QDateTime::fromMSecsSinceEpoch(t0).toString("yyyy-MM-ddTHH:mm:ss.zzz"));
  EXPECT_EQ(ChatLocalDb::parseTimestamp(m.value("timestamp")), t0) << "the text is local time";
  EXPECT_TRUE(m.value("isDelivered").toBool());
  EXPECT_FALSE(m.value("isRead").toBool());
  EXPECT_FALSE(m.value("editedAt").isValid());
  // The type was not in the saved reply; it is filled in as text on the way through.
  EXPECT_EQ(m.value("reply").toMap(),
            (QVariantMap{{"id", "p-1"}, {"from", "u2"}, {"body", "earlier"}, {"type", "text"}}));
  EXPECT_EQ(m.value("attachment").toMap().value("name").toString(), "a.png");
  const QVariantList reactions = m.value("reactions").toList();
  ASSERT_EQ(reactions.size(), 1) << "the text element is dropped";
  EXPECT_EQ(reactions.first().toMap().value("emoji").toString(), "👍");
  // Setting pinnedAt alone does not pin the message: the flag and the time are stored
  // independently.
  EXPECT_FALSE(m.value("isPinned").toBool());
  EXPECT_EQ(m.value("pinnedAt").toString(), ChatLocalDb::formatTimestamp(t0 + 5));
  // Unlike timestamp and pinnedAt, which come back as local text, the expiry stays a number of
  // milliseconds.
  EXPECT_EQ(m.value("expiresAt"), QVariant(t0 + 1000));
  EXPECT_FALSE(m.value("viewedAt").isValid());
  EXPECT_FALSE(m.value("viewOnce").toBool());

  const auto last = await(ChatLocalDb::getLastVisibleMessage("u1", "u2"));
  ASSERT_TRUE(last);
  EXPECT_EQ(last->value("id").toString(), "c-1");
  // The last-message record is narrower than a full one. The key is absent altogether, which
  // contains() can tell apart from a key with an invalid value.
  EXPECT_FALSE(last->contains("expiresAt"));
}

TEST_F(ChatDbMessagesTest, PageReadsAsTypedRows) {
  await(ChatLocalDb::saveMessage("u1", with(text("s-1", "hello", t0),
                                            {{"localId", "c-1"},
                                             {"isDelivered", true},
                                             {"reply", QVariantMap{{"id", "p-1"}, {"from", "u2"}}},
                                             {"editedAt", t0 + 7},
                                             {"expiresAt", t0 + 1000}})));
  // An incoming message saved by owner u1: the sender is u2, and otherUserId must be u2 as well,
  // not the recipient.
  await(ChatLocalDb::saveMessage("u1", text("s-2", "", t0 + 1, "u2", "u1")));
  await(ChatLocalDb::saveMessage("u1", text("s-3", "elsewhere", t0 + 2, "u1", "u3")));

  const QList<ChatMessageRow> rows = await(ChatLocalDb::getMessageRows("u1", "u2"));
  ASSERT_EQ(rows.size(), 2) << "only the conversation's rows";
  // Rows come newest first, so the message at t0 + 1 precedes the one at t0.
  const ChatMessageRow& newest = rows[0];
  EXPECT_EQ(newest.id, "s-2");
  EXPECT_EQ(newest.from, "u2");
  EXPECT_EQ(newest.otherUserId, "u2");
  EXPECT_TRUE(newest.body.isEmpty());
  EXPECT_FALSE(newest.body.isNull()) << "an empty text is not a missing one";
  EXPECT_TRUE(newest.localId.isNull());
  EXPECT_FALSE(newest.isDelivered);

  const ChatMessageRow& older = rows[1];
  EXPECT_EQ(older.id, "c-1");
  EXPECT_EQ(older.messageId, "s-1");
  EXPECT_EQ(older.body, "hello");
  EXPECT_EQ(older.type, "text");
  EXPECT_TRUE(older.audio.isNull());
  EXPECT_EQ(older.timestamp, t0);
  EXPECT_TRUE(older.isDelivered);
  EXPECT_EQ(older.editedAt, std::optional<qint64>(t0 + 7));
  EXPECT_EQ(older.expiresAt, std::optional<qint64>(t0 + 1000));
  // An unset time is an empty optional, not zero, so it can't be mistaken for the start of the
  // epoch.
  EXPECT_FALSE(older.viewedAt);
  EXPECT_FALSE(older.deletedAt);
  EXPECT_EQ(older.replyToMessageId, "p-1");
  EXPECT_EQ(older.replyToFromUserId, "u2");
  EXPECT_EQ(older.replyToType, "text");

  // The records keep the difference too: an empty body is a text, a missing audio no value.
  const QVariantList records = await(ChatLocalDb::getMessages("u1", "u2"));
  ASSERT_EQ(records.size(), 2);
  // An invalid QVariant does not equal one holding an empty string, so this fails if the empty
  // body is turned into a missing value.
  EXPECT_EQ(records[0].toMap().value("body"), QVariant(QString("")));
  EXPECT_FALSE(records[1].toMap().value("audio").isValid());
}

// The row id is the first of these that is not blank after trimming: the client id, then the
// server id. With neither, an id is built from the two users and the timestamp. Trimming affects
// the row id only; the messageId column keeps the padded text as it was given.
TEST_F(ChatDbMessagesTest, RowIdRule) {
  struct Case {
    const char* name;
    QVariantMap record;
    QString rowId;
    QVariant messageIdColumn;
  };
  const QVariantMap base{{"from", "u1"}, {"to", "u2"}, {"body", "hi"}, {"timestamp", t0}};
  // Just the fixed front of a built id, msg_u1_u2_1767000000000_ for t0. What follows the last
  // underscore is left open, which is why the check below compares prefixes.
  const QString hashed = QStringLiteral("msg_u1_u2_%1_").arg(t0);
  const Case cases[] = {
      {"client id first", with(base, {{"localId", "c-1"}, {"messageId", "s-9"}}), "c-1", QString("s-9")},
      {"padded server id", with(base, {{"id", "  s-9  "}}), "s-9", QString("  s-9  ")},
      {"blank client id skipped", with(base, {{"localId", "  "}, {"messageId", "s-9"}}), "s-9", QString("s-9")},
      {"no ids", base, hashed, QVariant()},
  };
  for (const auto& c : cases) {
    close();
    QFile::remove(dbPath());
    await(ChatLocalDb::saveMessage("u1", c.record));
    RawDb db(dbPath());
    const auto rows = db.rows("SELECT id, messageId FROM messages");
    ASSERT_EQ(rows.size(), 1) << c.name;
    EXPECT_TRUE(rows[0][0].toString().startsWith(c.rowId)) << c.name << ": " << show(rows[0][0]);
    EXPECT_EQ(show(rows[0][1]), show(c.messageIdColumn)) << c.name;
  }
}

TEST_F(ChatDbMessagesTest, RecordsWithoutIdsLandOnOneRowPerTimestamp) {
  const QVariantMap noIds{{"from", "u1"}, {"to", "u2"}, {"body", "same"}};
  await(ChatLocalDb::saveMessage("u1", with(noIds, {{"timestamp", t0}})));
  // The same users, body and timestamp build the same id, so the second save lands on the first
  // row instead of adding one.
  await(ChatLocalDb::saveMessage("u1", with(noIds, {{"timestamp", t0}})));
  EXPECT_EQ(count("messages"), 1);
  // Without a timestamp the save time counts.
  await(ChatLocalDb::saveMessage("u1", noIds));
  // Moves the fake clock so that the two saves without a timestamp get different ids. Without this
  // step they would share one row, as the pair above does.
  clock.advance(Millis(1000));
  await(ChatLocalDb::saveMessage("u1", noIds));
  RawDb db(dbPath());
  // Leaves out the row from the first half of the test and orders the other two by save time.
  const auto ids = db.rows("SELECT id FROM messages WHERE timestamp != ? ORDER BY timestamp", {t0});
  ASSERT_EQ(ids.size(), 2);
  // Read after the advance, so it matches the second save; the first happened 1000 ms earlier.
  const qint64 now = clock.nowMsSinceEpoch();
  EXPECT_TRUE(ids[0][0].toString().startsWith(QStringLiteral("msg_u1_u2_%1_").arg(now - 1000)));
  EXPECT_TRUE(ids[1][0].toString().startsWith(QStringLiteral("msg_u1_u2_%1_").arg(now)));
}

// A record that comes in again, for example from history, may lack state set locally since. The
// updates below each add such state, then a bare save checks that none of it is lost.
TEST_F(ChatDbMessagesTest, SavingAgainKeepsWhatTheRecordLacks) {
  const QVariantMap fromHistory = with(text("s-1", "hello", t0), {{"isRead", true}});
  await(ChatLocalDb::saveMessage("u1", fromHistory));
  await(ChatLocalDb::updateMessagePinned("u1", "s-1", true, QDateTime::fromMSecsSinceEpoch(t0 + 10), "u2"));
  await(ChatLocalDb::updateMessageReactions("u1", "s-1", QVariantList{QVariantMap{{"emoji", "🎉"}}}));
  // Returns the number of rows that were given a timer. The expiry counts from the message's own
  // time, not from the clock, hence t0 + 60000 below.
  EXPECT_EQ(await(ChatLocalDb::applyExpiryToConversation("u1", "u2", 60000)), 1);
  await(ChatLocalDb::updateMessageContent("u1", "s-1", "hello!", QDateTime::fromMSecsSinceEpoch(t0 + 20)));

  // Has no isRead key, although the first save set it to true. A missing key must not be taken as
  // false.
  await(ChatLocalDb::saveMessage("u1", text("s-1", "hello!", t0)));
  QVariantMap row = storedMessage("u1", "s-1");
  EXPECT_EQ(row.value("isPinned").toInt(), 1);
  EXPECT_EQ(row.value("pinnedAt").toLongLong(), t0 + 10);
  EXPECT_EQ(row.value("pinnedByUserId").toString(), "u2");
  EXPECT_TRUE(row.value("reactions").toString().contains("🎉"));
  EXPECT_EQ(row.value("expiresAt").toLongLong(), t0 + 60000) << "a re-save must not stop a message disappearing";
  EXPECT_EQ(row.value("isEdited").toInt(), 1);
  EXPECT_EQ(row.value("isRead").toInt(), 1);

  // What the record does carry replaces the stored value.
  await(ChatLocalDb::saveMessage("u1", with(text("s-1", "edited", t0), {{"isPinned", false}, {"isRead", false}})));
  row = storedMessage("u1", "s-1");
  EXPECT_EQ(row.value("isPinned").toInt(), 0);
  EXPECT_EQ(row.value("isRead").toInt(), 0);
  EXPECT_EQ(row.value("body").toString(), "edited");
  EXPECT_EQ(count("messages"), 1);
}

TEST_F(ChatDbMessagesTest, UpdatesFindTheRowByAnyOfItsIds) {
  // Stored under row id c-1 with messageId s-9, so the two ids lead to the same row through
  // different columns.
  const QVariantMap sent = with(text("", "hi", t0), {{"localId", "c-1"}, {"messageId", "s-9"}});
  // Wraps each update as a function of the id alone, so one loop can run them all with blank,
  // server and client ids.
  struct Case {
    const char* name;
    std::function<QCoro::Task<>(QString)> update;
    const char* column;
    QVariant changed;
  };
  const Case cases[] = {
      {"delivered", [](QString id) { return ChatLocalDb::updateMessageStatus("u1", id); }, "isDelivered", 1LL},
      {"edited",
       [](QString id) { return ChatLocalDb::updateMessageContent("u1", id, "new", QDateTime::fromMSecsSinceEpoch(t0)); },
       "body", QString("new")},
      {"reacted",
       [](QString id) { return ChatLocalDb::updateMessageReactions("u1", id, QVariantList{QVariantMap{{"e", "x"}}}); },
       "reactions", QString(R"([{"e":"x"}])")},
      {"pinned", [](QString id) { return ChatLocalDb::updateMessagePinned("u1", id, true, std::nullopt, "u2"); },
       "isPinned", 1LL},
      {"attachment", [](QString id) { return ChatLocalDb::updateMessageAttachment("u1", id, QVariantMap{{"n", 1}}); },
       "attachment", QString(R"({"n":1})")},
  };
  for (const auto& c : cases) {
    for (const QString id : {"s-9", "c-1"}) {
      close();
      QFile::remove(dbPath());
      await(ChatLocalDb::saveMessage("u1", sent));
      // A row whose server and client ids are empty texts must stay untouched by a blank id.
      await(ChatLocalDb::saveMessage("u1", with(text("", "other", t0 + 1), {{"localId", ""}, {"messageId", "x-1"}})));
      RawDb db(dbPath());
      db.exec("UPDATE messages SET messageId = '' WHERE id = 'x-1'");
      // If a blank id were compared with the columns as it stands, it would match the empty
      // messageId of x-1 and change the wrong message. The padded form covers an id that becomes
      // empty only after trimming.
      await(c.update(""));
      await(c.update("   "));
      EXPECT_EQ(storedMessage("u1", "x-1").value("body").toString(), "other") << c.name;
      EXPECT_EQ(storedMessage("u1", "x-1").value("isDelivered").toInt(), 0) << c.name;
      await(c.update(id));
      // Looked up by c-1 in both rounds, because storedMessage searches the id column, and s-9 is
      // found only in messageId.
      EXPECT_EQ(show(storedMessage("u1", "c-1").value(c.column)), show(c.changed)) << c.name << " by " << id.toStdString();
    }
  }
}

TEST_F(ChatDbMessagesTest, RemovingARowByEitherId) {
  for (const QString id : {"c-1", "s-9"}) {
    await(ChatLocalDb::saveMessage("u1", with(text("", "hi", t0), {{"localId", "c-1"}, {"messageId", "s-9"}})));
    // An empty id must remove nothing. The count is checked before the real removal, so the two
    // effects can't be confused.
    await(ChatLocalDb::removeMessageRow("u1", ""));
    EXPECT_EQ(count("messages"), 1);
    // Removes the row by one of its two ids, which also leaves the table empty for the next round.
    await(ChatLocalDb::removeMessageRow("u1", id));
    EXPECT_EQ(count("messages"), 0) << id.toStdString();
  }
}

TEST_F(ChatDbMessagesTest, SearchTakesWildcardsLiterally) {
  // In an SQL LIKE pattern % stands for any run of characters and _ for any single one. The bodies
  // are near misses for 50%_off: m2 would match if _ were a wildcard, m3 if % were, and m1 if both
  // were. m5 adds a backslash, which must also match itself.
  const QStringList bodies = {"get 50%_off today", "get 500 off", "50%xoff", "50a_off", "50%_OFF shout",
                              R"(path C:\50%_off)", "nothing here"};
  QVariantList records;
  // Times rise with the index, so the newest-first results list these ids in descending order.
  for (int i = 0; i < bodies.size(); ++i) records << text(QStringLiteral("m%1").arg(i), bodies[i], t0 + i);
  // The query text appears only in the attachment's file name, so finding this message shows that
  // the name is searched too.
  records << with(text("m-file", "see file", t0 + 100), {{"attachment", QVariantMap{{"name", "50%_off.pdf"}}}});
  // Matches by body but is deleted, so no case below lists it.
  records << with(text("m-gone", "50%_off deleted", t0 + 200), {{"isDeleted", true}});
  await(ChatLocalDb::saveMessages("u1", "u2", records));
  // The same text under another owner, which a search by u1 must not return.
  await(ChatLocalDb::saveMessage("u9", text("m-other", "50%_off", t0, "u9", "u2")));

  struct Case {
    QString query;
    QStringList ids;  // newest first
  };
  const Case cases[] = {
      {"50%_off", {"m-file", "m5", "m4", "m0"}},
      {"  50%_off  ", {"m-file", "m5", "m4", "m0"}},
      {R"(C:\50)", {"m5"}},
      {"_", {"m-file", "m5", "m4", "m3", "m0"}},
      {"%", {"m-file", "m5", "m4", "m2", "m0"}},
      {"GET", {"m1", "m0"}},
  };
  for (const auto& c : cases) {
    QStringList ids;
    for (const auto& r : await(ChatLocalDb::searchMessages("u1", c.query))) ids << r.toMap().value("id").toString();
    // Compares order as well as content. The GET case and the hit on m4 show that letter case is
    // ignored.
    EXPECT_EQ(ids, c.ids) << c.query.toStdString();
  }
  // A blank query with no time bound returns nothing instead of the whole history.
  EXPECT_TRUE(await(ChatLocalDb::searchMessages("u1", "   ")).isEmpty());
  EXPECT_TRUE(await(ChatLocalDb::searchMessages("", "50")).isEmpty());
  // With a time bound, an empty query lists messages by time alone. The lower bound is inclusive:
  // m5 lies exactly on t0 + 5.
  EXPECT_EQ(await(ChatLocalDb::searchMessages("u1", "", {}, t0 + 5)).size(), 3) << "m5, m6 and m-file, not m-gone";
  // The upper bound is exclusive: m0 and m1 fall in the range, while m2 at t0 + 2 does not.
  EXPECT_EQ(await(ChatLocalDb::searchMessages("u1", "", {}, t0, t0 + 2)).size(), 2);
  // All of u1's matches are in the conversation with u2, so narrowing the search to u3 leaves
  // none.
  EXPECT_TRUE(await(ChatLocalDb::searchMessages("u1", "50%_off", "u3")).isEmpty());
  const QVariantMap hit = await(ChatLocalDb::searchMessages("u1", "500")).first().toMap();
  // A search spans conversations, so each hit has to say which one it belongs to.
  EXPECT_EQ(hit.value("otherUserId").toString(), "u2");
  EXPECT_FALSE(hit.contains("reactions"));
  EXPECT_FALSE(hit.contains("reply"));
}

TEST_F(ChatDbMessagesTest, ConversationPagesAndCounts) {
  QVariantList records;
  // The two newest messages, m248 and m249, are marked deleted. The page, the count and the last
  // visible message treat them differently.
  for (int i = 0; i < 250; ++i) records << with(text(QStringLiteral("m%1").arg(i), "x", t0 + i), {{"isDeleted", i >= 248}});
  await(ChatLocalDb::saveMessages("u1", "u2", records));
  const QVariantList page = await(ChatLocalDb::getMessages("u1", "u2"));
  ASSERT_EQ(page.size(), ChatLocalDb::messagePageSize);
  // The page includes deleted messages and so starts at m249. Ending at m50 makes it 200 rows
  // long.
  EXPECT_EQ(page.first().toMap().value("id").toString(), "m249");
  EXPECT_TRUE(page.first().toMap().value("isDeleted").toBool());
  EXPECT_EQ(page.last().toMap().value("id").toString(), "m50");
  // Deleted messages are not counted: 250 - 2 = 248.
  EXPECT_EQ(await(ChatLocalDb::getMessagesCount("u1", "u2")), 248);
  EXPECT_EQ(await(ChatLocalDb::getLastVisibleMessage("u1", "u2"))->value("id").toString(), "m247");
  // A conversation without messages gives an empty optional, so callers must test it before
  // dereferencing.
  EXPECT_FALSE(await(ChatLocalDb::getLastVisibleMessage("u1", "u3")));
}

TEST_F(ChatDbMessagesTest, ABadRecordStoresNothingOfItsBatch) {
  // Opens the database first, so that the count at the end has a table to read however early the
  // failing saves stop.
  open();
  // The middle record has no recipient. With a good record on either side, the test covers both
  // rows written before the failure and rows still to come.
  QVariantList records{text("m1", "a", t0), QVariantMap{{"id", "m2"}, {"from", "u1"}}, text("m3", "c", t0)};
  EXPECT_THROW(await(ChatLocalDb::saveMessages("u1", "u2", records)), ChatRecordError);
  // Here the sender is present but is a number, which is refused just like a missing field.
  EXPECT_THROW(await(ChatLocalDb::saveMessage("u1", {{"id", "m4"}, {"from", 5}, {"to", "u2"}})), ChatRecordError);
  EXPECT_EQ(count("messages"), 0);
}

// Rows belong to an owner: the same message id is stored once for each local account, and every
// read and update names the account it means. Each account's flags can therefore differ for the
// same message.
TEST_F(ChatDbMessagesTest, TwoLocalAccountsInOneConversation) {
  // u1 and u2 are both signed in on this computer and write to each other.
  const QVariantMap message = text("s-1", "hi", t0, "u1", "u2");
  await(ChatLocalDb::saveMessage("u1", message));
  // Only u2's copy is marked read, and the next call pins only u1's, so a mix-up of the two rows
  // shows in either flag.
  await(ChatLocalDb::saveMessage("u2", with(message, {{"isRead", true}})));
  await(ChatLocalDb::updateMessagePinned("u1", "s-1", true, std::nullopt, "u1"));
  EXPECT_EQ(count("messages"), 2);
  const auto mine = await(ChatLocalDb::getMessages("u1", "u2"));
  const auto theirs = await(ChatLocalDb::getMessages("u2", "u1"));
  ASSERT_EQ(mine.size(), 1);
  ASSERT_EQ(theirs.size(), 1);
  EXPECT_FALSE(mine.first().toMap().value("isRead").toBool());
  EXPECT_TRUE(theirs.first().toMap().value("isRead").toBool());
  EXPECT_TRUE(mine.first().toMap().value("isPinned").toBool());
  EXPECT_FALSE(theirs.first().toMap().value("isPinned").toBool()) << "an update names its owner";
  // A later save by one owner leaves the other owner's row as it was.
  await(ChatLocalDb::saveMessage("u1", with(message, {{"body", "hi again"}})));
  // The save above hits an existing row with the same message id; it must replace u1's copy alone.
  EXPECT_EQ(storedMessage("u2", "s-1").value("body").toString(), "hi");
  // Clearing one account takes away its rows only, so u2 still has its side of the conversation.
  await(ChatLocalDb::clearUserData("u1"));
  EXPECT_EQ(await(ChatLocalDb::getMessages("u2", "u1")).size(), 1);
}

TEST_F(ChatDbMessagesTest, RemovingOneOwnersRowKeepsTheOthersCopy) {
  // The same message under each of its ids, held by both local accounts.
  const QVariantMap message = with(text("", "hi", t0, "u1", "u2"), {{"localId", "c-1"}, {"messageId", "s-9"}});
  for (const QString id : {"c-1", "s-9"}) {
    await(ChatLocalDb::saveMessage("u1", message));
    await(ChatLocalDb::saveMessage("u2", message));
    // An empty owner is not a wildcard: nothing is removed, although both accounts hold a message
    // with this id.
    await(ChatLocalDb::removeMessageRow("", id));
    EXPECT_EQ(count("messages"), 2);
    await(ChatLocalDb::removeMessageRow("u1", id));
    // The conversation is counted from each side, u1 with u2 and then u2 with u1, to show whose
    // copy went.
    EXPECT_EQ(await(ChatLocalDb::getMessagesCount("u1", "u2")), 0) << id.toStdString();
    EXPECT_EQ(await(ChatLocalDb::getMessagesCount("u2", "u1")), 1) << id.toStdString();
    // Removes the remaining copy, so the next id starts from an empty table.
    await(ChatLocalDb::removeMessageRow("u2", id));
  }
}

TEST_F(ChatDbMessagesTest, ExpiryRules) {
  // a and b lie one second apart, so one timer gives them different expiry times. c belongs to
  // another conversation and must stay without one.
  await(ChatLocalDb::saveMessages("u1", "u2", {text("a", "x", t0), text("b", "y", t0 + 1000)}));
  await(ChatLocalDb::saveMessage("u1", text("c", "z", t0, "u1", "u3")));
  // A zero duration sets no timer, and neither does an empty owner in the next call.
  EXPECT_EQ(await(ChatLocalDb::applyExpiryToConversation("u1", "u2", 0)), 0);
  EXPECT_EQ(await(ChatLocalDb::applyExpiryToConversation("", "u2", 10)), 0);
  EXPECT_EQ(await(ChatLocalDb::applyExpiryToConversation("u1", "u2", 5000)), 2);
  EXPECT_EQ(await(ChatLocalDb::applyExpiryToConversation("u1", "u2", 9000)), 0) << "the first timer holds";
  // The message time plus the first timer: t0 + 1000 + 5000. The later call with 9000 has not
  // moved it.
  EXPECT_EQ(storedMessage("u1", "b").value("expiresAt").toLongLong(), t0 + 6000);
  // a expires at t0 + 5000 and is removed at that very instant; b has a second left and stays.
  EXPECT_EQ(await(ChatLocalDb::purgeExpiredMessages("u1", "u2", t0 + 5000)), 1) << "due exactly now";
  // Only b still has an expiry to clear, as a is gone and c never had one.
  EXPECT_EQ(await(ChatLocalDb::clearExpiryForConversation("u1", "u2")), 1);
  // Long after every timer, nothing is due: b's expiry was cleared and c had none. Both are still
  // there in the count below.
  EXPECT_EQ(await(ChatLocalDb::purgeExpiredMessages("u1", "", t0 + 99999)), 0);
  EXPECT_EQ(count("messages"), 2);
}

TEST_F(ChatDbMessagesTest, LinksAndAttachments) {
  await(ChatLocalDb::saveMessages(
      "u1", "u2",
      {text("l1", "see https://example.org", t0), text("l2", "www.example.org", t0 + 1), text("n", "plain", t0 + 2),
       with(text("v", "", t0 + 3), {{"type", "voice"}}), with(text("f", "", t0 + 4), {{"attachment", R"({"n":1})"}}),
       with(text("a", "", t0 + 5), {{"audio", "clip"}})}));
  QStringList links, files;
  for (const auto& r : await(ChatLocalDb::getLinkMessages("u1", "u2"))) links << r.toMap().value("id").toString();
  // The limit of 2 keeps the newest, a and f; the older voice message v does not fit.
  for (const auto& r : await(ChatLocalDb::getAttachmentMessages("u1", "u2", 2))) files << r.toMap().value("id").toString();
  EXPECT_EQ(links, (QStringList{"l2", "l1"}));
  EXPECT_EQ(files, (QStringList{"a", "f"}));
  // Without the other user there is no conversation to look in, so the result is empty.
  EXPECT_TRUE(await(ChatLocalDb::getLinkMessages("u1", "")).isEmpty());
}

// Whole numbers are taken as milliseconds. Text ending in Z is read as UTC, and text without a
// zone as local time. Anything else, including a fractional number, falls back to the current
// time.
TEST(ChatDbTimestamps, InputRule) {
  // Holds the clock still, so the fallback can be compared with an exact value instead of a range.
  ScopedFakeClock clock;
  const qint64 now = clock.nowMsSinceEpoch();
  const QDateTime utc(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC);
  const QDateTime local(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::LocalTime);
  EXPECT_EQ(ChatLocalDb::parseTimestamp(qint64(1234)), 1234);
  EXPECT_EQ(ChatLocalDb::parseTimestamp(5), 5);
  EXPECT_EQ(ChatLocalDb::parseTimestamp("2024-01-02T03:04:05Z"), utc.toMSecsSinceEpoch());
  EXPECT_EQ(ChatLocalDb::parseTimestamp(utc), utc.toMSecsSinceEpoch());
  EXPECT_EQ(ChatLocalDb::parseTimestamp("2024-01-02T03:04:05"), local.toMSecsSinceEpoch());
  EXPECT_EQ(ChatLocalDb::parseTimestamp("2024-01-02T03:04:05.120"), local.toMSecsSinceEpoch() + 120);
  EXPECT_EQ(ChatLocalDb::parseTimestamp("not a date"), now);
  EXPECT_EQ(ChatLocalDb::parseTimestamp(QVariant()), now);
  EXPECT_EQ(ChatLocalDb::parseTimestamp(12.5), now);
  // The reverse direction writes local time with three digits of milliseconds and no zone, the
  // form that parseTimestamp reads as local.
  EXPECT_EQ(ChatLocalDb::formatTimestamp(local.toMSecsSinceEpoch() + 120), "2024-01-02T03:04:05.120");
}

// The offset must be worked out for each instant, not once. At 10:00 UTC on 8 March 2026 Los
// Angeles jumps from 02:00 to 03:00; on 1 November 08:30 and 09:30 UTC both read 01:30, so the
// text can't always be turned back into one instant. Kathmandu, 5:45 ahead, crosses into the new
// year, and the year 999 needs a leading zero.
TEST(ChatDbTimestamps, LocalTextFollowsTheZoneAtEachInstant) {
  struct Case {
    const char* zone;
    QDateTime at;
    const char* text;
  };
  const Case cases[] = {
      {"America/Los_Angeles", QDateTime(QDate(2026, 3, 8), QTime(9, 59, 59, 999), Qt::UTC), "2026-03-08T01:59:59.999"},
      {"America/Los_Angeles", QDateTime(QDate(2026, 3, 8), QTime(10, 0), Qt::UTC), "2026-03-08T03:00:00.000"},
      {"America/Los_Angeles", QDateTime(QDate(2026, 11, 1), QTime(8, 30), Qt::UTC), "2026-11-01T01:30:00.000"},
      {"America/Los_Angeles", QDateTime(QDate(2026, 11, 1), QTime(9, 30), Qt::UTC), "2026-11-01T01:30:00.000"},
      {"Asia/Kathmandu", QDateTime(QDate(2025, 12, 31), QTime(18, 15, 5, 7), Qt::UTC), "2026-01-01T00:00:05.007"},
      {"UTC", QDateTime(QDate(999, 5, 6), QTime(7, 8, 9, 70), Qt::UTC), "0999-05-06T07:08:09.070"},
  };
  // Saved because TZ applies to the whole process and would carry over into later tests.
  const QByteArray zoneBefore = qgetenv("TZ");
  for (const Case& c : cases) {
    qputenv("TZ", c.zone);
    // Makes the C library read TZ again; changing the variable alone may leave the earlier zone in
    // use.
    tzset();
    // A failed EXPECT lets the loop go on, so the code that restores the zone is still reached. An
    // ASSERT here would return before it.
    EXPECT_EQ(ChatLocalDb::formatTimestamp(c.at.toMSecsSinceEpoch()), c.text) << c.zone << " " << c.text;
  }
  // qgetenv returns a null array for an unset variable and an empty one for an empty value. The
  // two are restored differently, since an empty TZ is not the same as none.
  if (zoneBefore.isNull()) qunsetenv("TZ");
  else qputenv("TZ", zoneBefore);
  tzset();
}
