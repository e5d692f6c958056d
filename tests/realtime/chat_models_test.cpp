/*
 * Checks how chat rooms, attachments and group messages are built from loosely shaped JSON, and
 * how room titles are derived and stored. The maps may spell keys in either case and give values
 * as text or numbers, so the tests feed such variants and compare the resulting fields. Unreadable
 * times fall back to the present, which is testable because the fixture's clock supplies it.
 * Titles go through preferences under keys that include the signed-in account.
 */
#include "realtime_fixture.h"

#include "core/services/ai_chat/chat_room.h"
#include "core/services/ai_chat/chat_room_name_store.h"
#include "features/messages/data/chat_attachment.h"
#include "features/messages/data/group_message.h"
#include "support/numbers_without_integer.h"

#include <QJsonArray>

namespace {

// "role:text:voice:provider" per message.
QStringList roomSummary(const ChatRoom& room) {
  // A missing voice or provider is written as "-", while an empty one stays empty, so the two can
  // be told apart.
  QStringList out;
  for (const ChatMessage& m : room.messages)
    out << m.role + ":" + m.text + ":" + m.voiceBase64.value_or("-") + ":" + m.providerName.value_or("-");
  return out;
}

TEST(ChatRoomModel, TurnRecordsAndRoleRecordsBecomeMessages) {
  const QString at = QStringLiteral("2026-03-01T10:00:00Z");
  struct Case {
    const char* name;
    QJsonArray messages;
    QStringList expected;
  };
  // A record without a role is a turn and gives up to two messages, the user's first; one with a
  // role gives a single message. The repeated turn is spelled in the other case and still counts
  // as the same. With "q" and "a" at one time given twice, two messages come out, not four.
  const QList<Case> cases = {
      {"a turn gives the user side, then the reply",
       {QJsonObject{{"sendMessage", "q"}, {"receivedMessage", "a"}, {"createdDate", at}, {"providerName", "P"}}},
       {"user:q:-:-", "assistant:a:-:P"}},
      {"only a spoken reply",
       {QJsonObject{{"ReceivedVoiceBase64", "V"}, {"CreatedDate", at}}},
       {"assistant::V:-"}},
      {"repeated turns count once",
       {QJsonObject{{"sendMessage", "q"}, {"receivedMessage", "a"}, {"createdDate", at}},
        QJsonObject{{"SendMessage", "q"}, {"ReceivedMessage", "a"}, {"CreatedDate", at}}},
       {"user:q:-:-", "assistant:a:-:-"}},
      {"role records: lower-cased role, provider only for the assistant",
       {QJsonObject{{"Role", "Assistant"}, {"message", "a"}, {"resolvedProvider", "R"}},
        QJsonObject{{"role", "user"}, {"Message", "q"}, {"providerName", "P"}}},
       {"assistant:a:-:R", "user:q:-:-"}},
      {"a role record keeps the received voice; a turn keeps both",
       {QJsonObject{{"role", "assistant"}, {"sendVoiceBase64", "S"}, {"receivedVoiceBase64", "V"}},
        QJsonObject{{"sendVoiceBase64", "S"}, {"receivedVoiceBase64", "V"}, {"createdDate", at}}},
       {"assistant::V:-", "user::S:-", "assistant::V:-"}},
      {"an empty provider name ends the search",
       {QJsonObject{{"role", "assistant"}, {"resolvedProviderName", ""}, {"providerName", "P"}}},
       {"assistant::-:-"}},
      {"elements that are not objects are skipped", {QJsonArray{QJsonValue(1), QJsonValue("x")}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The outer keys are in Pascal case, so each case also covers that spelling.
    const ChatRoom room = ChatRoom::fromMap(QJsonObject{{"Id", "r1"}, {"Messages", c.messages}});
    EXPECT_EQ(roomSummary(room), c.expected);
    EXPECT_EQ(room.id, "r1");
  }
}

TEST_F(RealtimeFixture, ChatRoomFieldsDatesAndTokenCounts) {
  // The number 12 becomes the text "12", the fraction .5 becomes 500 ms, and a count that is
  // absent reads as 0.
  const ChatRoom room = ChatRoom::fromMap(QJsonObject{{"id", 12},
                                                      {"Server", "openai"},
                                                      {"model", "m"},
                                                      {"createdDate", "2026-03-01T10:00:00.5Z"},
                                                      {"SentTokenCount", 3},
                                                      {"wholeReceivedTokenCount", 9}});
  EXPECT_EQ(room.id, "12");
  EXPECT_EQ(room.server, "openai");
  EXPECT_EQ(room.createdDate, QDateTime(QDate(2026, 3, 1), QTime(10, 0, 0, 500), Qt::UTC));
  EXPECT_EQ(room.sentTokenCount, 3);
  EXPECT_EQ(room.wholeReceivedTokenCount, 9);
  EXPECT_EQ(room.receivedTokenCount, 0);
  EXPECT_TRUE(room.messages.isEmpty());
  // Unreadable dates are now.
  EXPECT_EQ(ChatRoom::fromMap(QJsonObject{{"createdDate", "soon"}}).createdDate, clock.nowUtc());
  // Counts are strict where dates are lenient: text is refused even when it spells a number, and
  // so is a number with a fraction.
  EXPECT_THROW(ChatRoom::fromMap(QJsonObject{{"sentTokenCount", "3"}}), std::invalid_argument);
  EXPECT_THROW(ChatRoom::fromMap(QJsonObject{{"receivedTokenCount", 1.5}}), std::invalid_argument);
}

TEST(ChatRoomNameStore, DerivedTitles) {
  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // outside the BMP: two UTF-16 units
  struct Case {
    QString text;
    std::optional<QString> title;
  };
  // White space is collapsed, six words are kept, and what is longer than 50 characters is cut to
  // 47 plus "...". In the row of ten-letter words, four words with their spaces take 44
  // characters, so three letters of the fifth remain. In the emoji row the 47th character is two
  // UTF-16 units; a cut at 47 units would leave half of it. Blank text gives no title.
  const QList<Case> cases = {
      {"   ", std::nullopt},
      {"  hello \t  world \n", "hello world"},
      {"one two three four five six seven", "one two three four five six"},
      {"aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd eeeeeeeeee ffffffffff",
       "aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd eee..."},
      {QString(50, 'x'), QString(50, 'x')},
      // 46 letters and then emoji: the cut keeps the 47th character whole.
      {QString(46, 'x') + emoji + emoji + emoji + emoji + emoji, QString(46, 'x') + emoji + "..."},
  };
  for (const Case& c : cases) EXPECT_EQ(ChatRoomNameStore::deriveTitle(c.text), c.title) << c.text.toStdString();
}

TEST_F(RealtimeFixture, RoomTitlesAreKeptPerAccount) {
  // Nobody is signed in yet, so this title lands under "anon" and must survive the one saved for
  // u1 under the same room id.
  ASSERT_TRUE(runTask(ChatRoomNameStore::save("r1", "Anon title")));
  signIn("u1");
  ASSERT_TRUE(runTask(ChatRoomNameStore::save("r1", "Trip")));
  // An empty room id, and an empty title below, are accepted without an error but store nothing.
  ASSERT_TRUE(runTask(ChatRoomNameStore::save("", "ignored")));
  ASSERT_TRUE(runTask(ChatRoomNameStore::save("r2", "")));
  EXPECT_EQ(Preferences::instance().getString("chat_room_title_u1_r1"), "Trip");
  EXPECT_EQ(Preferences::instance().getString("chat_room_title_anon_r1"), "Anon title");
  EXPECT_EQ(runTask(ChatRoomNameStore::get("r1")).value_or(std::nullopt), "Trip");
  // Two optionals are nested: the outer one says that the task finished, the inner one that a
  // title exists. The fallback "x" makes a failed task differ from "no title", so this passes only
  // if the lookup ran and found nothing.
  EXPECT_EQ(runTask(ChatRoomNameStore::get("r2")).value_or("x"), std::nullopt);
  EXPECT_EQ(runTask(ChatRoomNameStore::get("")).value_or("x"), std::nullopt);
  signIn("u2");
  EXPECT_EQ(runTask(ChatRoomNameStore::get("r1")).value_or("x"), std::nullopt);
  signIn("u1");
  // Removal is tried on the account that owns the title; u2 above never saw it.
  ASSERT_TRUE(runTask(ChatRoomNameStore::remove("r1")));
  EXPECT_EQ(runTask(ChatRoomNameStore::get("r1")).value_or("x"), std::nullopt);
}

TEST_F(RealtimeFixture, AttachmentAndGroupMessageMaps) {
  // Other names for the same fields are read as well: name becomes fileName, contentType becomes
  // mimeType, and a duration given as the text "1500" becomes a number.
  const auto a = ChatAttachment::fromMap(QJsonObject{
      {"FileUrl", "https://x/f.jpg"}, {"name", "f.jpg"}, {"contentType", "image/jpeg"}, {"Size", 10}, {"Kind", "image"},
      {"width", 4}, {"DurationMs", "1500"}});
  ASSERT_TRUE(a);
  EXPECT_EQ(a->url, "https://x/f.jpg");
  EXPECT_EQ(a->fileName, "f.jpg");
  EXPECT_EQ(a->mimeType, "image/jpeg");
  EXPECT_EQ(a->sizeBytes, 10);
  EXPECT_EQ(a->kind, ChatAttachmentKind::image);
  EXPECT_EQ(a->width, 4);
  EXPECT_EQ(a->durationMs, 1500);
  // Fields that were not given leave no key behind, and "type" is written although the input had
  // none. The map must read back to an equal one, as the next check but one shows.
  const QVariantMap map = a->toMap();
  EXPECT_EQ(QStringList(map.keys()),
            (QStringList{"durationMs", "fileName", "kind", "mimeType", "sizeBytes", "type", "url", "width"}));
  EXPECT_EQ(ChatAttachment::fromMap(map)->toMap(), map);
  EXPECT_FALSE(ChatAttachment::fromMap(QJsonObject{}));

  // The attachment arrives as JSON inside a string and the pin flag as text; both are still read.
  // The timestamp is in milliseconds since 1970 and falls on the same moment as the pinnedAt text,
  // 2026-03-01 10:00 UTC.
  const GroupMessage g = GroupMessage::fromMap(QJsonObject{{"_id", "g1"},
                                                           {"GroupId", "grp"},
                                                           {"senderUserId", "u2"},
                                                           {"fromName", "Kit"},
                                                           {"text", "hello"},
                                                           {"attachment", QString(R"({"url":"u","kind":"video","localPath":"C:/x"})")},
                                                           {"isPinned", "true"},
                                                           {"pinnedAt", "2026-03-01T10:00:00Z"},
                                                           {"timestamp", 1772359200000.0}});
  EXPECT_EQ(g.id, "g1");
  EXPECT_EQ(g.groupId, "grp");
  EXPECT_EQ(g.from, "u2");
  ASSERT_TRUE(g.attachment);
  EXPECT_EQ(g.attachment->kind, ChatAttachmentKind::video);
  EXPECT_FALSE(g.attachment->localPath) << "a sender's path names a file on the sender's computer";
  EXPECT_TRUE(g.isPinned);
  EXPECT_FALSE(g.isDeleted);
  EXPECT_EQ(g.pinnedAt, QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC));
  EXPECT_EQ(g.createdDate, QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC));
  // An empty map is no error: the message is simply dated now.
  EXPECT_EQ(GroupMessage::fromMap({}).createdDate, clock.nowUtc());
}

TEST_F(RealtimeFixture, GroupMessageTimesWithoutAnIntegerAreNoTimes) {
  // Such a number must not be forced into a time. The two fields fall back differently: the
  // creation date must have a value and becomes now, while pinnedAt is left empty.
  for (const auto& n : numbersWithoutInteger()) {
    const GroupMessage g = GroupMessage::fromMap(QJsonObject{{"timestamp", n.value}, {"pinnedAt", n.value}});
    EXPECT_EQ(g.createdDate, clock.nowUtc()) << n.name;
    EXPECT_EQ(g.pinnedAt, std::nullopt) << n.name;
  }
}

}  // namespace
