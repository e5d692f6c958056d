// Direct-message rows: identity, times, merging, de-duplication, order, and
// the inbox's conversation rows.

#include "core/services/chat_db/chat_local_db.h"
#include "core/shared/utils/util.h"
#include "features/messages/data/conversation_sort.h"
#include "features/messages/data/dm_message_merge.h"
#include "features/messages/data/dm_message_rows.h"
#include "features/messages/data/message_row.h"
#include "features/messages/data/thread_row.h"
#include "messages_data_support.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>

namespace {


// Turns a page into its list of keys, so one comparison checks which rows are left and in what
// order.
QStringList keys(const QVariantList& rows) {
  QStringList out;
  for (const auto& row : rows) out << dmMessageKey(row.toMap());
  return out;
}

// The rules over records and over the thread's rows give the same page.
QVariantList dedup(const QVariantList& rows) {
  // Both forms are run on the same input: plain maps here, ThreadRow objects on the next line. A
  // mismatch is recorded without stopping, and the map result is what the caller goes on to check.
  const QVariantList records = dmDedupCachedMessages(rows);
  EXPECT_EQ(ThreadRows::records(dmDedupCachedMessages(ThreadRows::fromRecords(rows))), records);
  return records;
}

// A time on one fixed day in UTC, so at(12) is the same instant as the text "2026-03-01T12:00:00Z"
// used in the conversation tests.
QDateTime at(int h, int m = 0) { return QDateTime(QDate(2026, 3, 1), QTime(h, m), Qt::UTC); }

// Runs `body` with TZ set to `zone`, then puts the old setting back.
template <typename F>
void inZone(const char* zone, F body) {
  // qgetenv gives a null array when TZ is unset and an empty one when it is set to nothing. The
  // restore below depends on that difference.
  const QByteArray before = qgetenv("TZ");
  qputenv("TZ", zone);
  // The C library keeps the zone it last read, so it has to be told after each change of TZ, both
  // here and after the restore.
  tzset();
  body();
  if (before.isNull()) qunsetenv("TZ");
  else qputenv("TZ", before);
  tzset();
}

}  // namespace

TEST(DmRows, Keys) {
  // Taken from the function itself, so the table shows how a key is put together. The hash value
  // is pinned separately at the end of the test.
  const QString hi = QString::number(Util::stableHash("hi"));
  struct Case {
    const char* name;
    QVariantMap row;
    QString key;
  };
  // With no id, the key is "from|to|timestamp", and a content part with its own "|" follows only
  // if there is content. So an empty row gives "||", while a voice row gives "||" + "|" + "a=4:"
  // and the hash, where 4 is the length of "AAAA". Sender and body are trimmed first: " hi "
  // hashes as "hi".
  const Case cases[] = {
      {"server id first", {{"messageId", "  m1 "}, {"id", "r1"}, {"localId", "local-1"}}, "m1"},
      {"then the row id", {{"id", "m1"}, {"localId", "local-1"}}, "m1"},
      {"an empty server id is no id", {{"messageId", ""}, {"id", "m1"}}, "m1"},
      {"then the client id", {{"localId", "obx-5-1"}, {"body", "hi"}}, "obx-5-1"},
      {"numbers as text", {{"messageId", 42}}, "42"},
      {"who, when and what", {{"from", " a"}, {"to", "b"}, {"timestamp", "2024-05-01T10:00:00Z"}, {"body", " hi "}},
       "a|b|2024-05-01T10:00:00Z|b=" + hi},
      // A null body is absent, so "text" is read.
      {"text when body is null", {{"from", "a"}, {"to", "b"}, {"body", MessagesDataTest::null()}, {"text", "hi"}}, "a|b||b=" + hi},
      {"an empty body is present", {{"from", "a"}, {"to", "b"}, {"body", ""}, {"text", "hi"}}, "a|b|"},
      {"voice", {{"audio", "AAAA"}}, "|||a=4:" + QString::number(Util::stableHash("AAAA"))},
      {"nothing at all, and the same every time", {}, "||"},
  };
  for (const auto& c : cases) EXPECT_EQ(dmMessageKey(c.row), c.key) << c.name;
  // Without ids the content is all that separates two messages from one sender. If these keys were
  // equal, dedup would drop the second message.
  EXPECT_NE(dmMessageKey({{"from", "a"}, {"body", "hi"}}), dmMessageKey({{"from", "a"}, {"body", "hello"}}));
  // The stored row ids of the database carry this number: it must never change.
  EXPECT_EQ(Util::stableHash("hi"), 1748694682);
}

TEST(DmRows, TimeReader) {
  const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
  const QDateTime minute = QDateTime::fromMSecsSinceEpoch(60000, Qt::UTC);
  // Text with no zone is read as local time, so the expected value is built in local time too and
  // holds in whatever zone the test runs.
  const QDateTime local(QDate(2024, 5, 1), QTime(10, 0), Qt::LocalTime);
  struct Case {
    QVariant value;
    QDateTime time;
  };
  // Fractions are cut towards zero: 60000.9 gives 60000 and -0.5 gives 0, not -1. Anything that is
  // no time, or too large for 64-bit milliseconds such as 1e300 or the 20-digit text, gives the
  // epoch and not an invalid date.
  const Case cases[] = {
      {QString("60000"), minute},
      {QString(" 60000 "), minute},
      {60000, minute},
      {qint64(60000), minute},
      {60000.9, minute},
      {-0.5, epoch},
      {QString(), epoch},
      {MessagesDataTest::null(), epoch},
      {QVariant(), epoch},
      {QString("yesterday"), epoch},
      {QString("2024-05-01T10:00:00Z"), QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC)},
      {QString("2024-05-01T10:00:00"), local},
      {QString("2024-05-01T13:30:00+03:30"), QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC)},
      {at(9), at(9)},
      {1e300, epoch},
      {QString("99999999999999999999"), epoch},
      {QVariantMap{{"a", 1}}, epoch},
  };
  // Only the instants are compared, so 13:30 at +03:30 equals 10:00 UTC although the two QDateTime
  // values hold different offsets.
  for (const auto& c : cases)
    EXPECT_EQ(dmMessageTimestamp(c.value).toMSecsSinceEpoch(), c.time.toMSecsSinceEpoch()) << c.value.toString().toStdString();
}

using DmRowsStored = TestWorld;

TEST_F(DmRowsStored, ARowTheDatabaseWroteReadsBackAsTheSameInstant) {
  const qint64 sent = at(10, 15).toMSecsSinceEpoch();
  // One zone at UTC, one ahead of it and one behind, so a local time written or read as UTC would
  // shift the instant in at least one round.
  for (const char* zone : {"UTC", "Asia/Tehran", "America/Los_Angeles"}) {
    inZone(zone, [&] {
      // Each round has its own id, because rows saved under an earlier zone can be in the same
      // thread.
      const QString id = QStringLiteral("m-%1").arg(zone);
      taskResult(ChatLocalDb::saveMessage("u1", {{"id", id}, {"from", "u1"}, {"to", "u2"}, {"body", "x"}, {"timestamp", sent}}));
      const QVariantList rows = taskResult(ChatLocalDb::getMessages("u1", "u2"));
      // Without this flag the test would pass when the saved row is missing from the thread, since
      // the loop would check nothing.
      bool found = false;
      for (const auto& row : rows) {
        if (row.toMap().value("id") != id) continue;
        found = true;
        EXPECT_EQ(dmMessageTimestamp(row.toMap().value("timestamp")).toMSecsSinceEpoch(), sent) << zone;
      }
      EXPECT_TRUE(found) << zone;
    });
  }
}

// A stored row answers as the record the store gives for it, field by field
// and as a whole, and the merge and dedup rules read it as they read the record.
TEST_F(DmRowsStored, AStoredRowReadsAsItsRecord) {
  const qint64 t = at(9).toMSecsSinceEpoch();
  const QVariantMap photo{{"kind", "image"}, {"name", "a.png"}, {"url", "https://x.test/a.png"}, {"albumId", "al"}};
  // The four records differ in the fields they fill: padded ids with a reply and reactions, a
  // message with only a client id, an edited and pinned one with both ids, and a deleted
  // attachment with a nested map. Their times rise from t to t + 5000, so the order is never a
  // tie.
  const QVariantList saved{
      QVariantMap{{"id", " s-1 "}, {"messageId", " s-1 "}, {"from", "u2"}, {"to", "u1"}, {"body", "hello"},
                  {"timestamp", t}, {"isRead", true}, {"reply", QVariantMap{{"id", "s-0"}, {"from", "u1"}, {"body", "hi"}}},
                  {"reactions", QVariantList{QVariantMap{{"emoji", "👍"}, {"userId", "u1"}}}}},
      QVariantMap{{"id", "local-9"}, {"localId", "local-9"}, {"from", "u1"}, {"to", "u2"}, {"body", "not sent yet"},
                  {"timestamp", t + 1000}},
      QVariantMap{{"id", "s-7"}, {"messageId", "s-7"}, {"localId", "local-7"}, {"from", "u1"}, {"to", "u2"},
                  {"body", "mine"}, {"timestamp", t + 2000}, {"isEdited", true}, {"editedAt", t + 3000},
                  {"isPinned", true}, {"pinnedAt", t + 4000}, {"pinnedByUserId", "u2"}},
      QVariantMap{{"id", "s-8"}, {"from", "u2"}, {"to", "u1"}, {"type", "attachment"}, {"attachment", photo},
                  {"timestamp", t + 5000}, {"isDeleted", true}},
  };
  for (const QVariant& v : saved) taskResult(ChatLocalDb::saveMessage("u1", v.toMap()));
  const QVariantList records = taskResult(ChatLocalDb::getMessages("u1", "u2"));
  const QList<ThreadRow> rows = ThreadRows::fromStored(taskResult(ChatLocalDb::getMessageRows("u1", "u2")));
  // Fatal, as is the next check, because the loop uses one index for both lists.
  ASSERT_EQ(rows.size(), 4);
  ASSERT_EQ(records.size(), rows.size());
  for (qsizetype i = 0; i < rows.size(); ++i) {
    const ThreadRow& row = rows.at(i);
    const QVariantMap record = records.at(i).toMap();
    SCOPED_TRACE(record.value("id").toString().toStdString());
    // A non-null stored() shows that the row still reads from the database's form. A row built
    // from a map would make the comparisons below prove nothing about it.
    ASSERT_NE(row.stored(), nullptr);
    // This walks the keys the record has, so it can't notice a value the row gives for some other
    // key. The sendStatus check after it covers one such key.
    for (auto it = record.constBegin(); it != record.constEnd(); ++it) EXPECT_EQ(row.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_FALSE(row.value("sendStatus").isValid()) << "a key the record has not";
    EXPECT_EQ(row.key(), dmMessageKey(record));
    EXPECT_EQ(row.sortMs(), dmSortTimeMs(record));
    EXPECT_EQ(row.time(), dmMessageTimestamp(record.value("timestamp")));
    EXPECT_EQ(dmResolveMessageIdentifier(row), dmResolveMessageIdentifier(record));
    EXPECT_EQ(dmHasServerId(row), dmHasServerId(record));
    EXPECT_EQ(row.toMap(), record);
    EXPECT_TRUE(row == ThreadRow(record));
    EXPECT_EQ(row.kind(), row.key() == "s-8" ? MessageKind::attachment : MessageKind::text);
  }
  EXPECT_EQ(ThreadRows::records(dmDedupCachedMessages(rows)), dmDedupCachedMessages(records));

  // The hub's copy of one row merges over it; the others stay the stored rows they were.
  const QVariantMap update{{"messageId", "s-7"}, {"body", "edited"}, {"sendStatus", "sent"}};
  // The update has no timestamp, so s-7 keeps its stored time and its place below s-8.
  const QList<ThreadRow> merged = dmMergeNewestFirst(rows, QList<ThreadRow>{ThreadRow(update)});
  EXPECT_EQ(ThreadRows::records(merged), dmMergeNewestFirst(records, QVariantList{update}));
  int kept = 0;
  for (const ThreadRow& row : merged) {
    if (row.key() == "s-7") {
      // The merged row holds values from two sources, so it no longer stands on a stored row.
      EXPECT_EQ(row.stored(), nullptr);
      EXPECT_EQ(row.text("body"), "edited");
      continue;
    }
    // Each untouched row is compared with all four originals and shares its data with just one of
    // them, so s-1, local-9 and s-8 add up to 3. A merge that rebuilt the rows would give 0.
    for (const ThreadRow& before : rows) kept += before.isSharedWith(row);
  }
  EXPECT_EQ(kept, 3);

  // A change is a new row; the row it was copied from keeps its values.
  ThreadRow changed = rows.first();
  // The copy shares its data with the first row until this insert, which must detach it. Otherwise
  // the write would show up in the page that still holds the original.
  changed.insert("sendStatus", "failed");
  EXPECT_FALSE(changed.isSharedWith(rows.first()));
  EXPECT_EQ(changed.text("sendStatus"), "failed");
  EXPECT_FALSE(rows.first().value("sendStatus").isValid());
  EXPECT_FALSE(changed == rows.first());
}

// A kind is read from its name once, whoever wrote it and in whatever case;
// a kind this client does not know is told apart from a text and keeps its name.
TEST(DmRows, AKindIsReadFromItsNameInAnyCase) {
  // Names are trimmed and matched whole: " Voice " is voice, but "voice note" is other, not a
  // voice with something after it. An empty name counts as text.
  const struct {
    const char* name;
    MessageKind kind;
  } cases[] = {
      {"", MessageKind::text},          {"text", MessageKind::text},       {" Voice ", MessageKind::voice},
      {"ATTACHMENT", MessageKind::attachment}, {"sticker", MessageKind::other}, {"voice note", MessageKind::other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The name reader, the map reader and ThreadRow have to agree, since the same message can pass
    // through any of them.
    EXPECT_EQ(messageKindFromName(QString::fromUtf8(c.name)), c.kind);
    const QVariantMap row{{"type", c.name}};
    EXPECT_EQ(MessageRow::kind(row), c.kind);
    EXPECT_EQ(ThreadRow(row).kind(), c.kind);
  }
  // The kind "other" is not part of this round trip. Its name comes from the row itself, as the "
  // Sticker" case below shows.
  for (const MessageKind kind : {MessageKind::text, MessageKind::voice, MessageKind::attachment}) {
    QVariantMap row;
    MessageRow::setKind(row, kind);
    EXPECT_EQ(MessageRow::kind(row), kind);
    EXPECT_EQ(MessageRow::kindName(row), messageKindName(kind));
  }
  EXPECT_EQ(MessageRow::kind(QVariantMap{}), MessageKind::text);
  EXPECT_EQ(MessageRow::kindName(QVariantMap{{"type", " Sticker"}}), "sticker");
  // A type that is present but null reads like an absent one.
  EXPECT_EQ(MessageRow::kindName(QVariantMap{{"type", QVariant()}}), "text");
}

TEST(DmRows, MergeKeepsEveryKeyAndTheLaterValue) {
  const QVariantList base{
      QVariantMap{{"localId", "local-1"}, {"messageId", "m1"}, {"body", "draft"}, {"sendStatus", "queued"},
                  {"timestamp", "2026-03-01T10:00:00Z"}},
      QVariantMap{{"messageId", "m2"}, {"body", "b"}, {"sendStatus", "sent"}, {"timestamp", "2026-03-01T09:00:00Z"}},
  };
  // The key of " m1" is trimmed, so it meets the base row m1. That update has no timestamp, so m1
  // stays at 10:00, between the new m3 at 11:00 and m2 at 09:00.
  const QVariantList updates{
      QVariantMap{{"messageId", " m1"}, {"body", "final"}},
      QVariantMap{{"messageId", "m2"}, {"sendStatus", MessagesDataTest::null()}},
      QVariantMap{{"messageId", "m3"}, {"body", "c"}, {"timestamp", "2026-03-01T11:00:00Z"}},
  };
  const QVariantList merged = dmMergeNewestFirst(base, updates);
  EXPECT_EQ(keys(merged), (QStringList{"m3", "m1", "m2"}));
  const QVariantMap m1 = merged[1].toMap();
  EXPECT_EQ(m1.value("body").toString(), "final");
  EXPECT_EQ(m1.value("sendStatus").toString(), "queued") << "a key the update lacks survives";
  EXPECT_EQ(m1.value("localId").toString(), "local-1");
  const QVariantMap m2 = merged[2].toMap();
  // The key is checked first because value() on a missing key also gives a null QVariant, so the
  // next check alone would pass if the key had been dropped.
  EXPECT_TRUE(m2.contains("sendStatus"));
  EXPECT_TRUE(m2.value("sendStatus").isNull()) << "an explicit null wins";
  // Qt lists and maps share their data when copied, so the merge has to write to its own copy of a
  // row.
  EXPECT_EQ(base[0].toMap().value("body").toString(), "draft") << "the inputs stay as they were";
}

TEST(DmRows, ServerIds) {
  struct Case {
    QVariantMap row;
    bool server;
  };
  // An id is the client's own if it starts with one of these prefixes or equals the row's localId,
  // as "c-9" does. A client id in "messageId" does not end the search: with "m1" in "id" the row
  // still counts as known to the server. Blank text is no id.
  const Case cases[] = {
      {{{"messageId", "m1"}}, true},
      {{{"id", " m1 "}}, true},
      {{{"messageId", "local-17"}}, false},
      {{{"messageId", "obx-17-3"}}, false},
      {{{"id", "attach-17"}}, false},
      {{{"id", "voice-17"}}, false},
      {{{"messageId", "c-9"}, {"localId", "c-9"}}, false},
      {{{"messageId", "local-1"}, {"id", "m1"}}, true},
      {{{"messageId", "  "}}, false},
      {{}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(dmHasServerId(c.row), c.server) << MessagesDataTest::describe(c.row);
}

TEST(DmRows, DedupDropsSupersededOptimisticRowsAndLaterDuplicates) {
  const QVariantMap optimistic{{"localId", "local-100"}, {"body", "hi"}};
  const QVariantMap queued{{"localId", "obx-100-7"}, {"body", "hey"}};
  const QVariantMap echo{{"messageId", "m1"}, {"localId", "local-100"}, {"body", "hi"}};
  const QVariantMap queuedEcho{{"messageId", "m2"}, {"localId", "obx-100-7"}, {"body", "hey"}};
  const QVariantMap bare{{"messageId", "m3"}};
  // Both client rows go because a row with a server id carries the same localId: m1 for local-100
  // and m2 for obx-100-7. The second bare row goes because m3 was already met.
  EXPECT_EQ(keys(dedup({optimistic, echo, queued, queuedEcho, bare, bare})),
            (QStringList{"m1", "m2", "m3"}));
  QVariantMap echoWithoutLocalId = echo;
  echoWithoutLocalId.remove("localId");
  // With no shared localId nothing ties the two rows together. Equal bodies are not enough, as
  // someone may well send "hi" twice, so both stay.
  EXPECT_EQ(keys(dedup({optimistic, echoWithoutLocalId})), (QStringList{"local-100", "m1"}));
  // The server's copy may come first, carry its id as "id" beside an empty
  // "messageId", and hold keys that sort after both.
  const QVariantMap idEcho{{"messageId", ""}, {"id", "m4"}, {"localId", "local-4"}, {"to", "p"}, {"timestamp", 1}};
  const QVariantMap idOptimistic{{"localId", "local-4"}, {"to", "p"}};
  // local-4 is dropped although its echo came before it, so the rule does not depend on order.
  // local-100 has no echo in this list and stays.
  EXPECT_EQ(keys(dedup({idEcho, idOptimistic, optimistic})), (QStringList{"m4", "local-100"}));
  // Ids are compared as trimmed text, whatever form the row holds them in;
  // an optimistic row met twice goes with its echo that comes last.
  const QVariantMap spaced{{"messageId", " m5\u00A0"}, {"localId", " local-5 "}};
  // The row " m5" is dropped as a later copy of m5, yet its localId still removes both local-5
  // rows, the one before it and the one after. 7, "7" and 7.0 all have the key "7", and the first
  // one stays in the form it came in, the number.
  EXPECT_EQ(dedup({QVariantMap{{"localId", "local-5"}}, QVariantMap{{"messageId", "m5"}}, spaced,
                                   QVariantMap{{"messageId", 7}}, QVariantMap{{"id", "7"}}, QVariantMap{{"id", 7.0}},
                                   QVariantMap{{"localId", "local-5"}}, bare}),
            (QVariantList{QVariantMap{{"messageId", "m5"}}, QVariantMap{{"messageId", 7}}, bare}));
}

TEST(DmRows, SortIsNewestFirstAndUnreadableTimesLast) {
  // "garbage" reads as the epoch, two seconds before row b, so it sorts last without a rule of its
  // own.
  QVariantList rows{QVariantMap{{"id", "a"}, {"timestamp", "garbage"}},
                    QVariantMap{{"id", "b"}, {"timestamp", qint64(2000)}},
                    QVariantMap{{"id", "c"}, {"timestamp", "2026-03-01T10:00:00Z"}}};
  EXPECT_EQ(keys(dmSortNewestFirst(rows)), (QStringList{"c", "b", "a"}));
}

TEST(Conversations, InboxOrderAndPinnedFirst) {
  // One lastAt is a QDateTime and the other is text, and the order must treat them alike. A row
  // with no time goes last.
  const QVariantMap ten{{"userId", "p10"}, {"lastAt", at(10)}};
  const QVariantMap none{{"userId", "pNone"}};
  const QVariantMap noon{{"userId", "p12"}, {"lastAt", "2026-03-01T12:00:00Z"}};
  QVariantList rows{ten, none, noon};
  // The comparison gives a negative number when a belongs first, so "< 0" makes it the strict
  // order that stable_sort needs.
  std::stable_sort(rows.begin(), rows.end(), [](const QVariant& a, const QVariant& b) {
    return compareConversationsByLastAt(a.toMap(), b.toMap()) < 0;
  });
  const auto peers = [](const QVariantList& list) {
    QStringList out;
    for (const auto& r : list) out << r.toMap().value("userId").toString();
    return out;
  };
  EXPECT_EQ(peers(rows), (QStringList{"p12", "p10", "pNone"}));
  // Only the pinned rows move to the front. The others keep the order they had, p12 before pNone.
  sortConversationsPinnedFirst(rows, {"p10"});
  EXPECT_EQ(peers(rows), (QStringList{"p10", "p12", "pNone"}));
  // p10 stays on top although it is no longer pinned: this step does not sort by time. A caller
  // has to put the rows in time order first to undo an earlier pin.
  sortConversationsPinnedFirst(rows, {"nobody"});
  EXPECT_EQ(peers(rows), (QStringList{"p10", "p12", "pNone"}));

  // Stricter than the reader for messages: what it can't read gives no value instead of the epoch,
  // and both a leading space and a fractional number are refused.
  EXPECT_EQ(normalizeConversationTimestamp(qint64(60000)), QDateTime::fromMSecsSinceEpoch(60000, Qt::UTC));
  EXPECT_EQ(normalizeConversationTimestamp(" 2026-03-01T12:00:00Z"), std::nullopt) << "not trimmed";
  EXPECT_EQ(normalizeConversationTimestamp(1.5), std::nullopt);
}

TEST(Conversations, ALateEchoCannotMoveThePreviewBack) {
  const QVariantMap existing{{"userId", "p"}, {"lastAt", at(12)}, {"lastMessage", "new"}, {"displayName", "Ann"},
                             {"lastOutgoing", true}};
  const QVariantMap late{{"userId", "p"}, {"lastAt", at(11)}, {"lastMessage", "old"}, {"displayName", ""},
                         {"lastOutgoing", false}, {"lastVoice", true}};
  // The incoming row is an hour older, at 11:00 against 12:00, so the preview text, time and
  // direction stay with the existing row.
  const QVariantMap kept = mergeConversationInteraction(existing, late);
  EXPECT_EQ(kept.value("lastAt").toDateTime(), at(12));
  EXPECT_EQ(kept.value("lastMessage").toString(), "new");
  EXPECT_TRUE(kept.value("lastOutgoing").toBool());
  EXPECT_TRUE(kept.value("lastVoice").toBool()) << "a flag the newer row never had comes from the incoming row";
  EXPECT_EQ(kept.value("displayName").toString(), "Ann");

  QVariantMap later = late;
  // The same row, now an hour newer than the existing one, takes over the preview. Its empty
  // displayName still does not wipe out "Ann".
  later["lastAt"] = at(13);
  const QVariantMap moved = mergeConversationInteraction(existing, later);
  EXPECT_EQ(moved.value("lastAt").toDateTime(), at(13));
  EXPECT_EQ(moved.value("lastMessage").toString(), "old");
  EXPECT_EQ(moved.value("displayName").toString(), "Ann");
  // With nothing to merge into, the incoming row is taken whole, its empty name included.
  EXPECT_EQ(mergeConversationInteraction({}, late), late);
}
