// Reactions, presence, names, typing, search and the row normaliser.

#include "features/messages/data/chat_search.h"
#include "core/shared/services/chat_view_service.h"
#include "features/messages/data/dm_message_rows.h"
#include "features/messages/data/dm_presence.h"
#include "features/messages/data/dm_reactions.h"
#include "core/shared/models/dm_roster_stability.h"
#include "features/messages/data/group_typing_tracker.h"
#include "features/messages/data/typing_throttle.h"
#include "messages_data_support.h"
#include "support/fake_clock.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

using MessagesDataTest::null;

namespace {
// Times in the tests are offsets in milliseconds from one fixed instant, so a throttle or expiry
// boundary can be written as a plain number: t(8500) is 8.5 s after t(0).
QDateTime t(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(1767000000000 + ms, Qt::UTC); }
}  // namespace

TEST(Reactions, ParsingTogglingAndChips) {
  // Whole-list equality pins several rules at once: keys are read in either case, the emoji is
  // trimmed, the unknown "x" is dropped, a missing time becomes an empty string, and the second
  // entry goes because its emoji is empty.
  const QVariantList parsed = dmParseReactions(QString(R"([{"UserId":"u1","Emoji":" 👍 ","x":1},{"userId":"u2","emoji":""}])"));
  EXPECT_EQ(parsed, (QVariantList{QVariantMap{{"userId", "u1"}, {"emoji", "👍"}, {"reactedAt", ""}}}));
  // Text that is no JSON, an empty string, a number and a single map each give an empty list
  // rather than an error.
  for (const QVariant& bad : {QVariant(QString("not json")), QVariant(QString("")), QVariant(5), QVariant(QVariantMap{{"a", 1}})})
    EXPECT_TRUE(dmParseReactions(bad).isEmpty());

  // The toggle stamps reactedAt from the clock, so the fake one must be in place first; the exact
  // time expected below is the fake clock's.
  ScopedFakeClock clock;
  QVariantList list = dmToggleOwnReaction({}, "me", "👍");
  EXPECT_TRUE(dmHasOwnReaction(list, "me", "👍"));
  EXPECT_EQ(list.first().toMap().value("reactedAt").toString(), "2026-01-15T09:00:00.000Z");
  // A second toggle of the same emoji takes the reaction back. Without a user id the list comes
  // back unchanged.
  EXPECT_TRUE(dmToggleOwnReaction(list, "me", "👍").isEmpty());
  EXPECT_EQ(dmToggleOwnReaction(list, "", "👍"), list);

  // Twenty different emoji, U+2600 to U+2613, one row each. The limit counts different emoji, not
  // rows: a new one leaves the list as it was, while joining U+2600 brings it to 21 rows.
  QVariantList twenty;
  for (int i = 0; i < 20; ++i) twenty << QVariantMap{{"userId", "u"}, {"emoji", QString(QChar(0x2600 + i))}};
  EXPECT_EQ(dmToggleOwnReaction(twenty, "me", "🙂"), twenty) << "no 21st emoji";
  EXPECT_EQ(dmToggleOwnReaction(twenty, "me", QString(QChar(0x2600))).size(), 21) << "one already there is fine";

  // A chip is placed by the earliest reaction in its group. 👍 has 10:00 and 10:05, ❤ has 10:02, so
  // 👍 comes first; placed by its latest time it would follow ❤.
  const QVariantList mixed{QVariantMap{{"userId", "a"}, {"emoji", "👍"}, {"reactedAt", "2026-03-01T10:00:00Z"}},
                           QVariantMap{{"userId", "b"}, {"emoji", "❤"}, {"reactedAt", "2026-03-01T10:02:00Z"}},
                           QVariantMap{{"userId", "me"}, {"emoji", "👍"}, {"reactedAt", "2026-03-01T10:05:00Z"}},
                           QVariantMap{{"userId", "c"}, {"emoji", "😮"}, {"reactedAt", "whenever"}}};
  const auto chips = dmGroupReactions(mixed, "me");
  ASSERT_EQ(chips.size(), 3);
  EXPECT_EQ(chips[0].emoji, "😮") << "an unreadable time sorts as the epoch";
  EXPECT_EQ(chips[1].emoji, "👍");
  EXPECT_EQ(chips[1].count, 2);
  EXPECT_TRUE(chips[1].mine);
  EXPECT_EQ(chips[2].emoji, "❤");
  EXPECT_FALSE(chips[2].mine);
}

TEST(Presence, ParsingAndLabels) {
  // The id is trimmed and the text "true" counts as online, but the match is case-sensitive:
  // "True" below reads as offline. A payload without a user id gives no presence at all.
  const auto p = dmParsePresence({{"UserId", " u1 "}, {"Online", "true"}});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->userId, "u1");
  EXPECT_TRUE(p->online);
  EXPECT_FALSE(dmParsePresence({{"userId", "u1"}, {"online", "True"}})->online);
  EXPECT_FALSE(dmParsePresence({{"online", true}}));

  const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
  // A negative secondsAgo puts the last-seen time after `now`, as when two clocks disagree; the
  // -30 case expects "just now" for it.
  const auto seen = [&](qint64 secondsAgo) {
    return dmPresenceLabel(DmPresence{"u1", false, now.addSecs(-secondsAgo)}, now);
  };
  // Units are cut down, not rounded: 90 s is still 1 min. A second unit appears when it isn't
  // zero, so 50 hours gives "2 days 2 hours" and 48 hours just "2 days". 364 days stays at 12
  // months, while 400 days is a year and 35 days, hence "1 year 1 month".
  const std::pair<qint64, const char*> cases[] = {
      {59, "Last seen just now"},      {60, "Last seen 1 min ago"},         {90, "Last seen 1 min ago"},
      {300, "Last seen 5 mins ago"},   {7200, "Last seen 2 hours ago"},     {50 * 3600, "Last seen 2 days 2 hours ago"},
      {48 * 3600, "Last seen 2 days ago"}, {8 * 86400, "Last seen 1 week ago"}, {364 * 86400, "Last seen 12 months ago"},
      {400 * 86400, "Last seen 1 year 1 month ago"}, {-30, "Last seen just now"},
  };
  for (const auto& [ago, label] : cases) EXPECT_EQ(seen(ago), label) << ago;
  // Being online needs no last-seen time. Offline without one, or no presence at all, gives an
  // empty label instead of a guess.
  EXPECT_EQ(dmPresenceLabel(DmPresence{"u1", true, std::nullopt}, now), "Online");
  EXPECT_EQ(dmPresenceLabel(std::nullopt, now), "");
  EXPECT_EQ(dmPresenceLabel(DmPresence{"u1", false, std::nullopt}, now), "");
}

TEST(DisplayNames, RawIdsUpgradesAndTheBestName) {
  // A dashed UUID counts as a raw id, and so does an unbroken hex run of 20 characters, but not
  // one of 19. An ending "…" or "..." marks a shortened id. Blank text is not an id.
  const std::pair<const char*, bool> ids[] = {
      {"3f2504e0-4f89-11d3-9a0c-0305e82c3301", true}, {"507f1f77bcf86cd799439011", true},
      {"0123456789abcdef0123", true},                 {"0123456789abcdef012", false},
      {"abcdef…", true},                              {"abcdef...", true},
      {"Anna", false},                                {"  ", false}};
  for (const auto& [text, raw] : ids) EXPECT_EQ(looksLikeRawUserId(QString::fromUtf8(text)), raw) << text;
  // Names are compared trimmed, so added spaces are no upgrade. A name may replace a raw id, never
  // the reverse, or a late payload carrying just an id would wipe out a known name.
  EXPECT_FALSE(isNameUpgrade(QString("Anna"), " Anna "));
  EXPECT_TRUE(isNameUpgrade(QString("3f2504e0-4f89-11d3-9a0c-0305e82c3301"), "Anna"));
  EXPECT_FALSE(isNameUpgrade(QString("Anna"), "3f2504e0-4f89-11d3-9a0c-0305e82c3301"));

  // With no name to use, a long id is cut to its first eight characters plus "…". The full 16 hex
  // digits are too few for the 20-digit rule above; the ellipsis is what lets the shortened form
  // still be recognised as an id.
  EXPECT_EQ(bestDisplayName({}, {}, {}, {}, "0123456789abcdef"), "01234567…");
  EXPECT_TRUE(looksLikeRawUserId(bestDisplayName({}, {}, {}, {}, "0123456789abcdef")));
  EXPECT_EQ(bestDisplayName({}, {}, {}, {}, "abc"), "abc");
  EXPECT_EQ(bestDisplayName({}, {}, {}, {}, ""), "Unknown");
  // The third argument wins over the first two, and the result is trimmed. In the next line the
  // first argument looks like a shortened id, so it is passed over for the second; the fourth is
  // used before falling back to the id.
  EXPECT_EQ(bestDisplayName(QString("Mem"), QString("Cand"), QString(" Conn "), QString("e@x"), "id"), "Conn");
  EXPECT_EQ(bestDisplayName(QString("01234567…"), QString("Cand"), {}, {}, "id"), "Cand");
  EXPECT_EQ(bestDisplayName({}, {}, {}, QString(" e@x "), "id"), "e@x");
  // The id's eighth unit is the first half of a character: the cut keeps it whole or leaves it out.
  EXPECT_EQ(bestDisplayName({}, {}, {}, {}, "abcdefg😀xyz"), "abcdefg…");
}

TEST(Typing, ThrottleTrackerAndTheOpenChat) {
  TypingThrottle throttle;
  // The results have three states: true is a start to send, false a stop, nullopt nothing to send.
  // The signal at 0 silences 500 and 1900; at 2000 the interval is over, its boundary included, so
  // a start goes out again.
  const std::pair<qint64, TypingThrottle::Signal> keys[] = {
      {0, true}, {500, std::nullopt}, {1900, std::nullopt}, {2000, true}, {3500, std::nullopt}};
  for (const auto& [ms, signal] : keys) EXPECT_EQ(throttle.onTextChanged(true, t(ms)), signal) << ms;
  // The deadline follows the last keystroke, not the last signal: 3500 sent nothing, yet it moves
  // the deadline to 8500.
  EXPECT_EQ(throttle.idleDeadline(), t(3500 + 5000));
  EXPECT_EQ(throttle.onIdleTick(t(8499)), std::nullopt);
  // An empty optional does not equal false, so this passes only for a real stop signal. Sending it
  // also clears the deadline, so the stop isn't repeated.
  EXPECT_EQ(throttle.onIdleTick(t(8500)), false);
  EXPECT_EQ(throttle.idleDeadline(), std::nullopt);
  EXPECT_EQ(throttle.onTextChanged(true, t(8600)), true) << "after a stop the next keystroke signals at once";
  // Clearing the text stops at once without waiting for the idle deadline; a second clear has
  // nothing left to stop.
  EXPECT_EQ(throttle.onTextChanged(false, t(8700)), false);
  EXPECT_EQ(throttle.onTextChanged(false, t(8800)), std::nullopt);

  GroupTypingTracker tracker;
  // A blank name falls back to the id, so the second entry shows as "b", and a blank id is
  // ignored. Each entry lasts 5000 ms: "A" from 0 is gone at exactly 5000, "b" from 2000 at
  // exactly 7000.
  tracker.apply(true, "A", t(0), "a");
  tracker.apply(true, "  ", t(2000), "b");
  tracker.apply(true, "ignored", t(0), "  ");
  EXPECT_EQ(tracker.activeNames(t(4000)), (QStringList{"A", "b"}));
  EXPECT_EQ(tracker.activeNames(t(5000)), QStringList{"b"});
  EXPECT_TRUE(tracker.activeNames(t(7000)).isEmpty());
  // isEmpty takes no time, so it is asked after activeNames has looked at 7000, when both entries
  // have run out.
  EXPECT_TRUE(tracker.isEmpty());
  tracker.apply(true, "A", t(0), "a");
  // An explicit stop removes the entry at once, long before its five seconds are over.
  tracker.apply(false, "A", t(1), "a");
  EXPECT_TRUE(tracker.isEmpty());
}

using OpenChat = TestWorld;

TEST_F(OpenChat, OnlyTheConversationOnScreen) {
  signIn("u1");
  ChatViewService& view = ChatViewService::instance();
  // Knowing the id is not enough: with the first argument false, "p1" does not count as being
  // viewed.
  view.setActiveConversation(false, QString("p1"));
  EXPECT_FALSE(view.isViewingThread("p1"));
  view.setActiveConversation(true, QString("p1"));
  EXPECT_TRUE(view.isViewingThread("p1"));
  EXPECT_FALSE(view.isViewingThread("p2"));
  EXPECT_FALSE(view.isViewingThread(""));
  signIn("u2", "access-2");
  // The service is fetched again after the second sign-in, so the answer is the one the new
  // account gets and not that of the reference taken for "u1".
  EXPECT_FALSE(ChatViewService::instance().isViewingThread("p1")) << "another account has no chat open";
}

TEST(ChatSearch, HitsKindsAndOrder) {
  EXPECT_EQ(chatSearchNormalise("  Hello    World "), "hello world");
  QVariantList rows;
  // Values in `extra` replace the defaults, which is how a single row gets an unreadable time, a
  // deleted mark or another sender.
  const auto row = [](const QString& id, const QString& body, qint64 ms, QVariantMap extra = {}) {
    QVariantMap r{{"messageId", id}, {"body", body}, {"from", "me"}, {"to", "p"}, {"timestamp", qint64(1767000000000) + ms}};
    for (auto it = extra.begin(); it != extra.end(); ++it) r.insert(it.key(), it.value());
    return QVariant(r);
  };
  // For "hello world" rows 8, 3 and 1 remain, newest first. Row 2 misses because its body has two
  // spaces: the query is collapsed, the body is not. The rows with no id, an unreadable time or a
  // deleted mark drop out. Of the two rows "1" the first counts; with the later one's time, 4, it
  // would stand before row 3.
  rows << row("1", "say Hello World", 1) << row("2", "hello  world", 2) << row("3", "see www.x.io hello world", 3)
       << row("1", "hello world dup", 4) << row("", "hello world no id", 5)
       << row("6", "hello world", 0, {{"timestamp", "when"}}) << row("7", "hello world", 7, {{"isDeleted", true}})
       << row("8", "hello world", 8, {{"from", "p"}, {"to", "me"}});
  const auto name = [](const QString& id) { return "Name " + id; };
  const auto ids = [](const QList<ChatSearchHit>& hits) {
    QStringList out;
    for (const auto& h : hits) out << h.messageId;
    return out;
  };
  const auto all = chatSearchBuildHits(ChatSearchFilter::all, rows, "me", name, " HELLO   world", ChatSearchSender::anyone);
  EXPECT_EQ(ids(all), (QStringList{"8", "3", "1"}));
  EXPECT_EQ(all[0].peerId, "p");
  EXPECT_EQ(all[0].peerName, "Name p");
  EXPECT_FALSE(all[0].fromMe);
  // Row 3 holds a link and still counts as text, so the text and link filters overlap.
  EXPECT_EQ(ids(chatSearchBuildHits(ChatSearchFilter::text, rows, "me", name, "hello world", ChatSearchSender::me)),
            (QStringList{"3", "1"}));
  // An empty query does not mean an empty result: the filter here, and the sender in the next
  // check, select on their own.
  EXPECT_EQ(ids(chatSearchBuildHits(ChatSearchFilter::links, rows, "me", name, "", ChatSearchSender::anyone)),
            QStringList{"3"});
  EXPECT_EQ(ids(chatSearchBuildHits(ChatSearchFilter::all, rows, "me", name, "", ChatSearchSender::them)),
            QStringList{"8"});

  QVariantList many;
  // The rows run from oldest to newest, so the cap of 300 has to come after sorting: 349 down to
  // 50 remain. Cutting first would have kept 0 to 299.
  for (int i = 0; i < 350; ++i) many << row(QString::number(i), "x", i);
  const auto capped = chatSearchBuildHits(ChatSearchFilter::all, many, "me", name, "x", ChatSearchSender::anyone);
  ASSERT_EQ(capped.size(), 300);
  EXPECT_EQ(capped.first().messageId, "349");
  EXPECT_EQ(capped.last().messageId, "50");

  // The kind is read without regard to case, and an audio field alone makes a voice message. For
  // an attachment, an empty attachmentType gives way to `kind`, and "videonote" belongs with the
  // videos.
  const std::pair<QVariantMap, ChatSearchFilter> kinds[] = {
      {{{"type", "Voice"}}, ChatSearchFilter::voice},
      {{{"audio", "AAA"}}, ChatSearchFilter::voice},
      {{{"attachment", QVariantMap{{"attachmentType", "image"}}}}, ChatSearchFilter::photos},
      {{{"attachment", QVariantMap{{"attachmentType", ""}, {"kind", "videonote"}}}}, ChatSearchFilter::videos},
      {{{"attachment", QVariantMap{{"kind", "document"}}}}, ChatSearchFilter::files},
      {{{"attachment", QVariantMap{{"attachmentType", "VOICE"}}}}, ChatSearchFilter::voice},
      {{{"body", "plain"}}, ChatSearchFilter::text},
  };
  for (const auto& [r, kind] : kinds) EXPECT_EQ(chatSearchKindOf(r), kind) << MessagesDataTest::describe(r);
}

TEST(ChatSearch, Snippets) {
  QString text;
  for (int i = 0; i < 200; ++i) text += QChar('a' + i % 26);
  text.replace(150, 5, "QUERY");
  const auto late = chatSearchSnippet(text, "query");
  // The window starts 40 characters before the match: 150 - 40 = 110. The leading ellipsis shifts
  // the match to 1 + 40 = 41. The remaining 90 characters reach the end of the text, so no
  // ellipsis follows.
  EXPECT_EQ(late.text, QString(QChar(0x2026)) + text.mid(110));
  EXPECT_EQ(late.matchStart, 41);
  EXPECT_EQ(late.matchLength, 5);
  QString early = text;
  early.replace(10, 5, "QUERY");
  const auto front = chatSearchSnippet(early, "query");
  // A match at 10 has fewer than 40 characters before it, so the window starts at 0 and matchStart
  // needs no shift. "QUERY" also still stands at 150; the first match is the one shown.
  EXPECT_EQ(front.text, early.left(90) + QChar(0x2026));
  EXPECT_EQ(front.matchStart, 10);
  const auto none = chatSearchSnippet(text, "absent");
  EXPECT_EQ(none.text, text.left(90) + QChar(0x2026));
  EXPECT_EQ(none.matchLength, 0);
  // A window edge that falls inside a character moves to its border.
  const QString wide = QString(89, 'a') + "😀" + QString(50, 'b');
  // The emoji takes units 89 and 90, so a cut after 90 units would split it; the cut moves back to
  // 89.
  EXPECT_EQ(chatSearchSnippet(wide, "").text, QString(89, 'a') + QChar(0x2026));
  EXPECT_EQ(chatSearchSnippet("  two\n\tlines  ", "").text, "two lines");
}

TEST(MessageRows, TheNormaliser) {
  ScopedFakeClock clock;
  struct Case {
    const char* name;
    QVariant payload;
    QVariantMap expected;  // the keys checked
  };
  // Some rules differ by field. An empty id gives way to the next alias, but an empty body stays,
  // since it isn't null. The JSON text case reads "Id" and "From" yet leaves "Body" unread. The
  // text "true" is no pin, although presence accepts it as online.
  const Case cases[] = {
      {"only userId", QVariantMap{{"userId", "u9"}}, {{"from", "u9"}, {"to", "u9"}}},
      {"ids take the first non-empty, other values the first non-null",
       QVariantMap{{"id", ""}, {"messageId", "m1"}, {"body", ""}, {"text", "x"}},
       {{"id", "m1"}, {"messageId", "m1"}, {"body", ""}}},
      {"a number body", QVariantMap{{"body", 7}}, {{"body", "7"}}},
      {"an empty time is the epoch", QVariantMap{{"timestamp", ""}}, {{"timestamp", "1970-01-01T00:00:00.000Z"}}},
      {"a UTC time keeps its zone", QVariantMap{{"Timestamp", "2026-03-01T10:00:00Z"}},
       {{"timestamp", "2026-03-01T10:00:00.000Z"}}},
      {"an empty audio is no voice", QVariantMap{{"audio", ""}}, {{"type", "text"}}},
      {"a number audio is", QVariantMap{{"audio", 12}}, {{"type", "voice"}}},
      {"a server kind", QVariantMap{{"kind", "Sticker"}}, {{"type", "sticker"}}},
      {"an attachment without location", QVariantMap{{"attachment", QVariantMap{{"fileName", "a.png"}}}}, {{"type", "text"}}},
      {"text true is no pin", QVariantMap{{"isPinned", "true"}}, {{"isPinned", false}}},
      {"Pascal pin", QVariantMap{{"IsPinned", true}}, {{"isPinned", true}}},
      {"a reply without id", QVariantMap{{"reply", QVariantMap{{"body", "x"}}}}, {{"reply", null()}}},
      {"a JSON text payload", QString(R"({"Id":"m5","From":"a","Body":"no"})"), {{"id", "m5"}, {"from", "a"}, {"body", ""}}},
      {"not a map", QVariant(42), {{"id", ""}, {"type", "text"}, {"isRead", false}}},
  };
  for (const auto& c : cases) {
    const QVariantMap row = dmNormalizeMessagePayload(c.payload);
    for (auto it = c.expected.begin(); it != c.expected.end(); ++it)
      EXPECT_EQ(row.value(it.key()), it.value()) << c.name << ": " << it.key().toStdString() << " in "
                                                  << MessagesDataTest::describe(row);
  }
  // A missing time becomes the clock's current local time, unlike an empty one, which the table
  // above expects as the epoch.
  EXPECT_EQ(dmNormalizeMessagePayload(QVariantMap{}).value("timestamp").toString(),
            clock.nowUtc().toLocalTime().toString(Qt::ISODateWithMs));
  // An attachment with neither a URL nor another location is left out of the row altogether,
  // besides the type falling back to text.
  EXPECT_FALSE(dmNormalizeMessagePayload(QVariantMap{{"attachment", QVariantMap{{"fileName", "a.png"}}}}).contains("attachment"));

  // An attachment from outside loses the path of the sender's computer.
  const QVariantMap withFile = dmNormalizeMessagePayload(QVariantMap{
      {"Attachment", QVariantMap{{"Url", "https://h/a.png"}, {"localPath", R"(C:\chat_media\..\..\x)"}}}});
  EXPECT_EQ(withFile.value("type"), "attachment");
  EXPECT_FALSE(withFile.value("attachment").toMap().contains("localPath"));

  // The reply text comes from the thread when the reference has none.
  const QVariantList thread{QVariantMap{{"id", "r1"}, {"body", " original "}}};
  const QVariantMap reply = dmNormalizeMessagePayload(QVariantMap{{"replyTo", QVariantMap{{"replyToMessageId", "r1"}, {"kind", "Voice"}}}}, thread)
                                .value("reply")
                                .toMap();
  // The whole map is compared, so an extra key would fail too. The body is found in the thread
  // under "r1" and trimmed, the type is the lowercased `kind`, and the unknown sender is an empty
  // string.
  EXPECT_EQ(reply, (QVariantMap{{"id", "r1"}, {"from", ""}, {"body", "original"}, {"type", "voice"}}));
  // "r2" is not in the thread: the reply is kept, with an empty body.
  EXPECT_EQ(dmExtractReplyPayload(QVariantMap{{"reply", QVariantMap{{"id", "r2"}}}}, thread).toMap().value("body"), "");
}

TEST(MessageRows, InsertUpdateAndRemove) {
  // The second row has an empty messageId and is known by `id` alone, which the removal of " m2 "
  // below relies on.
  QVariantList thread{QVariantMap{{"messageId", "m1"}, {"body", "a"}, {"sendStatus", "queued"}},
                      QVariantMap{{"messageId", ""}, {"id", "m2"}, {"body", "b"}}};
  QSet<QString> entering;
  // A known id merges into its row: the body is replaced, while sendStatus, absent from the
  // update, survives. Nothing is noted as entering, because no row was added.
  dmInsertOrUpdateMessage(thread, QVariantMap{{"messageId", "m1"}, {"body", "a!"}}, &entering);
  EXPECT_EQ(thread.size(), 2);
  EXPECT_EQ(thread[0].toMap().value("body"), "a!");
  EXPECT_EQ(thread[0].toMap().value("sendStatus"), "queued");
  EXPECT_TRUE(entering.isEmpty());
  // A row without any id can't match an existing one, so it is added at the front and noted in
  // `entering`.
  dmInsertOrUpdateMessage(thread, QVariantMap{{"body", "content only"}}, &entering);
  EXPECT_EQ(thread.size(), 3);
  EXPECT_EQ(thread[0].toMap().value("body"), "content only");
  EXPECT_EQ(entering.size(), 1);
  EXPECT_TRUE(dmRemoveMessage(thread, " m2 "));
  EXPECT_EQ(thread.size(), 2);
  // An empty id removes nothing, even though the thread now holds a row that was inserted without
  // one.
  EXPECT_FALSE(dmRemoveMessage(thread, ""));
  EXPECT_EQ(dmFindMessageTextById(thread, "m1"), "a!");
}

// Random payloads of every shape: the normaliser gives a row with its keys, whatever comes.
TEST(MessageRows, SeededRandomPayloads) {
  // The fixed seed gives the same 2000 payloads in each run, so a failure can be repeated.
  QRandomGenerator random(7);
  // The values include the awkward ones: an invalid and a JSON null variant, a number beyond any
  // integer, a map where text belongs, JSON inside a string, a very long text and half of a
  // surrogate pair.
  const QVariant values[] = {QVariant(), null(), QVariant(QString()), QVariant(QString("x")), QVariant(12), QVariant(1e300),
                             QVariant(-1.5), QVariant(true), QVariant(QVariantList{1, "a"}), QVariant(QVariantMap{{"id", 3}}),
                             QVariant(QString(R"({"url":"u"})")), QVariant(QString(20001, 'z')), QVariant(QString(QChar(0xD800)))};
  const char* keys[] = {"id", "Id", "from", "to", "body", "text", "audio", "voice", "timestamp", "createdDate",
                        "attachment", "reply", "replyTo", "reactions", "isPinned", "kind", "type", "fromName"};
  for (int round = 0; round < 2000; ++round) {
    QVariantMap payload;
    // Up to seven inserts, possibly none. A key drawn twice overwrites its earlier value, and
    // aliases such as "id" and "Id" can meet in one payload.
    const int n = int(random.bounded(8));
    for (int i = 0; i < n; ++i)
      payload.insert(keys[random.bounded(int(std::size(keys)))], values[random.bounded(int(std::size(values)))]);
    const QVariantMap row = dmNormalizeMessagePayload(payload);
    // These hold whatever came in: both id keys agree, the type is never empty, and reactions is a
    // list even when the payload had none, so readers of a row need not check for it.
    EXPECT_EQ(row.value("id"), row.value("messageId"));
    EXPECT_FALSE(row.value("type").toString().isEmpty());
    EXPECT_EQ(row.value("reactions").typeId(), QMetaType::QVariantList);
  }
}
