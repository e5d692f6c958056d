// The inbox as data: server items, page merges, interactions and the
// filtered order the list shows.

#include "features/messages/domain/inbox_list.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <string>

namespace {

// Noon UTC on a day of one month, so a larger number is a later time and the texts and values
// built from it do not depend on the machine's zone.
QDateTime day(int d) { return QDateTime(QDate(2026, 3, d), QTime(12, 0), Qt::UTC); }

// A row as the inbox holds it. Without a day, "lastAt" is still present but holds an invalid
// value, which is how the tests get a conversation without a time; such rows are expected after
// the timed ones. The row's own "unread" is separate from Inbox::unreadCounts, and several tests
// give the two different values.
QVariantMap conv(const QString& id, std::optional<int> d = std::nullopt, int unread = 0) {
  QVariantMap e{{"userId", id}, {"displayName", "Name " + id}, {"lastMessage", "hi " + id}, {"unread", unread}};
  e.insert("lastAt", d ? QVariant(day(*d)) : QVariant());
  return e;
}

QStringList ids(const QVariantList& list) {
  QStringList out;
  for (const QVariant& v : list) out << v.toMap().value("userId").toString();
  return out;
}

// A total of 0 stands for an answer that gave none, the same value parsePage is expected to return
// for a bare list.
InboxList::Page pageOf(const QVariantList& entries, int total = 0) { return InboxList::Page{entries, total}; }

// The server's form of a row, with capitalised keys and the time as ISO text, which has to pass
// through the parser. conv() builds the form after that step.
QJsonObject item(const QString& id, int d, int unread = 0) {
  return QJsonObject{{"OtherUserId", id}, {"LastMessageAt", day(d).toString(Qt::ISODate)}, {"UnreadCount", unread}};
}

}  // namespace

TEST(InboxItems, ServerItemsReadInEitherCaseAndBareOrWrapped) {
  // One item mixes both spellings and loose types: two competing ids, a time in milliseconds, a
  // flag and a count given as text. The count "4" is read as a number, while the flag accepts a
  // real boolean only.
  const QJsonObject both{{"OtherUserId", "a"}, {"userId", "b"}, {"LastMessageAt", 1767000000000LL},
                         {"LastMessageOutgoing", "true"}, {"unreadCount", "4"}, {"lastMessageVoice", true}};
  const QVariantMap mapped = InboxList::mapConversation(both.toVariantMap());
  EXPECT_EQ(mapped.value("userId").toString(), "a") << "OtherUserId wins";
  EXPECT_EQ(mapped.value("lastAt").toDateTime().toMSecsSinceEpoch(), 1767000000000LL);
  EXPECT_FALSE(mapped.value("lastOutgoing").toBool()) << "the text \"true\" is no flag";
  EXPECT_TRUE(mapped.value("lastVoice").toBool());
  EXPECT_EQ(mapped.value("unread").toInt(), 4);
  // A boolean must not be taken for a number of milliseconds, so the time comes out invalid
  // instead of close to 1970.
  EXPECT_FALSE(InboxList::mapConversation({{"userId", "x"}, {"lastMessageAt", true}}).value("lastAt").isValid());

  // Two of the four elements are unusable, an object without an id and a bare number. They cost
  // only themselves: p1 and p2 still come out, in their order, and the total is not lowered for
  // the skipped ones.
  const QJsonArray items{item("p1", 3), QJsonObject{{"lastMessage", "no id"}}, 7, item("p2", 2)};
  // Each wrapper spells the list and the total differently. The total may be a number, a text or a
  // fraction, and 45.7 is cut to 45, not rounded to 46.
  struct Case {
    const char* name;
    QJsonObject data;
    int total;
  } cases[] = {
      {"bare list", QJsonObject{{"value", items}}, 0},
      {"camel", QJsonObject{{"conversations", items}, {"total", 45}}, 45},
      {"pascal", QJsonObject{{"Conversations", items}, {"Total", "45"}}, 45},
      {"items", QJsonObject{{"Items", items}, {"totalCount", 45.7}}, 45},
  };
  for (const Case& c : cases) {
    const InboxList::Page page = InboxList::parsePage(c.data);
    EXPECT_EQ(ids(page.entries), (QStringList{"p1", "p2"})) << c.name << ": rows without an id are skipped";
    EXPECT_EQ(page.total, c.total) << c.name;
  }
  EXPECT_TRUE(InboxList::parsePage(std::nullopt).entries.isEmpty());
}

TEST(InboxPages, FortyFiveInPagesOfTwentyAndPagingWithoutATotal) {
  InboxList::Inbox inbox;
  for (int from : {0, 20, 40}) {
    QVariantList page;
    // The third page holds only five rows, since min(40 + 20, 45) is 45. The offset therefore goes
    // 20, 40, 45 and stops at the total. The ids must all differ, or the merge would fold rows
    // together and the final size of 45 would not be reached.
    for (int i = from; i < std::min(from + 20, 45); ++i) page << conv(QString("p%1").arg(i, 2, 10, QChar('0')), 1);
    InboxList::applyPage(inbox, pageOf(page, 45), from == 0, "me");
    EXPECT_EQ(inbox.offset, std::min(from + 20, 45));
  }
  EXPECT_EQ(inbox.conversations.size(), 45);
  EXPECT_FALSE(inbox.hasMore);

  // Without a total the length of the page decides: 20 rows are a full page, so more may follow,
  // while 19 mean that the end was reached.
  for (int n : {20, 19}) {
    InboxList::Inbox untotalled;
    QVariantList page;
    for (int i = 0; i < n; ++i) page << conv(QString::number(i), 1);
    InboxList::applyPage(untotalled, pageOf(page), true, "me");
    EXPECT_EQ(untotalled.hasMore, n == 20) << n << " items without a total";
  }
}

TEST(InboxPages, APeerRepeatedAcrossPagesIsListedOnceWithTheNewerValues) {
  InboxList::Inbox inbox;
  InboxList::applyPage(inbox, pageOf({conv("a", 5), conv("b", 4)}, 4), true, "me");
  // "b" wrote again between the two requests and slid onto the next page too.
  QVariantMap newer = conv("b", 9);
  newer.insert("lastMessage", "newest");
  // Two pages of two rows bring the offset to 4, while the merge leaves three peers. The offset
  // counts rows received, because it is a position in the server's list; counted by peers it would
  // stay at 3, below the total of 4, and paging would go on. The repeated "b" moves from day 4 to
  // day 9 and so passes "a".
  InboxList::applyPage(inbox, pageOf({newer, conv("c", 1)}, 4), false, "me");
  EXPECT_EQ(ids(inbox.conversations), (QStringList{"b", "a", "c"}));
  EXPECT_EQ(inbox.conversations.first().toMap().value("lastMessage").toString(), "newest");
  EXPECT_EQ(inbox.offset, 4);
  EXPECT_FALSE(inbox.hasMore) << "the offset reached the total although only three peers are known";
}

TEST(InboxPages, UnreadCountsMergeByTheLargerAndSavedMessagesSurviveAReset) {
  InboxList::Inbox inbox;
  // The page that follows is a reset and does not contain "me", the user's conversation with
  // themselves. That row must be kept all the same, and with its day 8 it sorts above b at day 2
  // and a at day 1.
  inbox.conversations = {conv("me", 8), conv("a", 1)};
  inbox.unreadCounts = {{"a", 3}, {"b", 0}};
  const auto merge = InboxList::applyPage(inbox, pageOf({conv("a", 1, 1), conv("b", 2, 2)}), true, "me");
  EXPECT_EQ(inbox.unreadCounts.value("a"), 3) << "local 3, server 1";
  EXPECT_EQ(inbox.unreadCounts.value("b"), 2) << "local 0, server 2";
  EXPECT_TRUE(merge.unreadChanged);
  EXPECT_EQ(ids(inbox.conversations), (QStringList{"me", "b", "a"}));

  // Applying the same page again must report no change in either flag, so a caller that acts on
  // them has nothing to redo.
  const auto again = InboxList::applyPage(inbox, pageOf({conv("a", 1, 1), conv("b", 2, 2)}), true, "me");
  EXPECT_FALSE(again.listChanged);
  EXPECT_FALSE(again.unreadChanged);
}

TEST(InboxInteractions, OnlyOpeningAndOwnSendsReadTheConversation) {
  struct Case {
    InboxList::Interaction why;
    int unreadAfter;
  } cases[] = {{InboxList::Interaction::opened, 0},
               {InboxList::Interaction::ownSend, 0},
               {InboxList::Interaction::callPreview, 5},
               {InboxList::Interaction::incoming, 5}};
  for (const Case& c : cases) {
    InboxList::Inbox inbox;
    inbox.conversations = {conv("a", 9, 5), conv("b", 3)};
    inbox.unreadCounts = {{"a", 5}};
    // The event is dated day 1 and the row day 9, so preview and position must stay for each of
    // the four reasons. What the reason decides is the live count: opening and an own send set it
    // to 0, a call preview or an incoming message leaves 5. The row's own "unread" stays 5 in each
    // case, so it cannot be read as the live count.
    const auto merged = InboxList::ensureConversationEntry(inbox, {{"userId", "a"}, {"displayName", ""}}, c.why,
                                                           day(1), QStringLiteral("Voice call"));
    ASSERT_TRUE(merged);
    EXPECT_EQ(inbox.unreadCounts.value("a"), c.unreadAfter) << int(c.why);
    EXPECT_EQ(merged->value("displayName").toString(), "Name a") << "an empty name keeps the known one";
    EXPECT_EQ(merged->value("lastMessage").toString(), "hi a") << "an older call keeps the newer preview";
    EXPECT_EQ(merged->value("unread").toInt(), 5);
    EXPECT_EQ(ids(inbox.conversations), (QStringList{"a", "b"}));
  }
  InboxList::Inbox inbox;
  // An e-mail alone does not identify a conversation. Without a user id there is no entry to
  // return.
  EXPECT_FALSE(InboxList::ensureConversationEntry(inbox, {{"email", "x@y"}}, InboxList::Interaction::opened));
}

TEST(InboxFilter, PinsSearchFoldersArchiveAndSavedMessages) {
  // The days give the plain order: me 8, new 7, g 6, x 5, old 1, and "none" last for want of a
  // time. The group comes from a list of its own and must be sorted in between the direct chats.
  const QVariantList direct = {conv("me", 8), conv("old", 1), conv("new", 7, 2), conv("none"),
                               QVariantMap{{"userId", "x"}, {"displayName", "Zoë"}, {"email", "ZED@Mail.example"},
                                           {"lastAt", day(5)}}};
  const QVariantList groups = {QVariantMap{{"userId", "g"}, {"isGroup", true}, {"displayName", "Team"},
                                           {"lastAt", day(6)}}};
  const QHash<QString, int> unread{{"new", 2}, {"g", 1}};
  ChatFolder custom;
  custom.id = "f1";
  custom.rules = {ChatFolderRule::direct};
  ChatFolder includesOld;
  includesOld.id = "f2";
  includesOld.includeChatIds = {"old"};
  const QList<ChatFolder> builtIn = ChatOrganiser::builtInFolders();

  // Pins go above unpinned rows and are sorted by time among themselves, so "old" precedes "none".
  // Saved messages stay above even the pins, but still have to pass the search and the folder: the
  // unread and groups tabs leave them out, the custom direct rule keeps them.
  struct Case {
    const char* name;
    QSet<QString> pins;
    QString query;
    ChatFolder folder;
    QSet<QString> archived;
    QStringList expected;
  } cases[] = {
      {"all, by time", {}, "", builtIn[0], {}, {"me", "new", "g", "x", "old", "none"}},
      {"pins first, saved above them", {"old", "none"}, "", builtIn[0], {}, {"me", "old", "none", "new", "g", "x"}},
      {"search trimmed, any case, name/e-mail/id", {}, "  zed ", builtIn[0], {}, {"x"}},
      {"search finds the saved title", {}, "saved", builtIn[0], {}, {"me"}},
      {"search matching nothing", {}, "nobody", builtIn[0], {}, {}},
      {"unread hides saved", {}, "", builtIn[1], {}, {"new", "g"}},
      {"groups", {}, "", builtIn[2], {}, {"g"}},
      {"custom direct rule keeps saved", {}, "", custom, {}, {"me", "new", "x", "old", "none"}},
      {"custom include list", {}, "", includesOld, {}, {"old"}},
      {"archive leaves every tab", {}, "", builtIn[0], {"new", "g"}, {"me", "x", "old", "none"}},
  };
  for (const Case& c : cases) {
    InboxList::FilterInput in;
    // The input holds only pointers to the lists and the counts, so these must outlive each call
    // that reads it.
    in.conversations = &direct;
    in.groups = &groups;
    in.unreadCounts = &unread;
    in.pinnedIds = c.pins;
    in.query = c.query;
    in.folder = c.folder;
    in.userId = "me";
    in.savedTitle = "Saved Messages";
    const QSet<QString> archived = c.archived;
    in.isArchived = [archived](const QString& id) { return archived.contains(id); };
    const QVariantList shown = InboxList::filterConversations(in);
    EXPECT_EQ(ids(shown), c.expected) << c.name;
    if (!shown.isEmpty() && ids(shown).first() == "me") {
      EXPECT_TRUE(shown.first().toMap().value("isSavedMessages").toBool()) << c.name;
    }
    // One entry taken out and judged alone goes back where it was.
    const qsizetype first = !shown.isEmpty() && ids(shown).first() == "me" ? 1 : 0;
    // Each entry is also judged by the two functions that handle a single row, which must agree
    // with the full filter. With g taken out of me, new, g, x, old, none, the place found must be
    // row 2 again: after new at day 7 and before x at day 5. The saved row is left out here, as
    // "first" already accounts for it.
    for (const QVariant& v : direct + groups) {
      const QString id = v.toMap().value("userId").toString();
      if (id == "me") continue;
      const qsizetype row = ids(shown).indexOf(id);
      EXPECT_EQ(InboxList::shows(in, v.toMap()), row >= 0) << c.name << ": " << id.toStdString();
      if (row < 0) continue;
      QVariantList without = shown;
      without.remove(row);
      EXPECT_EQ(InboxList::shownPlace(without, first, c.pins, v.toMap()), row) << c.name << ": " << id.toStdString();
    }
  }
}

// A message moves its conversation alone, to where a full sort of the list
// would put it, and the row hint survives a list that was replaced.
TEST(InboxInteractions, AnEntryMovesAloneToWhereAFullSortPutsIt) {
  // b and c share a time and e has none, so the cases can show how ties and missing times are
  // placed. A conversation moved to day 7 goes behind both b and c.
  const QVariantList start = {conv("a", 9), conv("b", 7), conv("c", 7), conv("d", 3), conv("e")};
  struct Case {
    const char* name;
    QString id;
    std::optional<int> d;
    QStringList expected;
  } cases[] = {
      {"to the top", "b", 10, {"b", "a", "c", "d", "e"}},
      {"after those of its time", "d", 7, {"a", "b", "c", "d", "e"}},
      {"an older message leaves it", "a", 2, {"a", "b", "c", "d", "e"}},
      {"a new peer", "f", 8, {"a", "f", "b", "c", "d", "e"}},
      {"a first time", "e", 4, {"a", "b", "c", "e", "d"}},
      {"a new peer without a time", "g", std::nullopt, {"a", "b", "c", "d", "e", "g"}},
  };
  for (const Case& c : cases) {
    InboxList::Inbox inbox;
    // The hint is read from another order of the list first.
    inbox.conversations = {conv("d", 3), conv("e"), conv("c", 7), conv("b", 7), conv("a", 9)};
    ASSERT_EQ(InboxList::rowOf(inbox.conversations, inbox.rows, "d"), 0);
    ASSERT_EQ(InboxList::rowOf(inbox.conversations, inbox.rows, "e"), 1);
    // The hints now say row 0 for d and row 1 for e, while the new list has them at rows 3 and 4.
    // A lookup must check the hint against the list, or the wrong conversation would be changed.
    inbox.conversations = start;
    const std::optional<QDateTime> when = c.d ? std::optional<QDateTime>(day(*c.d)) : std::nullopt;
    const auto merged = InboxList::ensureConversationEntry(inbox, {{"userId", c.id}}, InboxList::Interaction::incoming,
                                                           when, QStringLiteral("new"));
    ASSERT_TRUE(merged) << c.name;
    EXPECT_EQ(ids(inbox.conversations), c.expected) << c.name;
    // Sorting a copy must change nothing, ties included. That shows the single move gave the same
    // order as a full sort.
    QVariantList sorted = inbox.conversations;
    InboxList::sortByLastAt(sorted);
    EXPECT_EQ(ids(sorted), c.expected) << c.name << ": the list stays sorted";
    for (qsizetype i = 0; i < c.expected.size(); ++i)
      EXPECT_EQ(InboxList::rowOf(inbox.conversations, inbox.rows, c.expected.at(i)), i) << c.name;
    EXPECT_EQ(InboxList::rowOf(inbox.conversations, inbox.rows, "nobody"), -1);
  }
}
