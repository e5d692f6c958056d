// Mentions in group messages: typing, matching, inserting and finding them.

#include "features/messages/data/group_mentions.h"

#include <gtest/gtest.h>

namespace {

QStringList names(const QList<GroupMentionCandidate>& list) {
  QStringList out;
  for (const auto& c : list) out << c.name;
  return out;
}

}  // namespace

TEST(GroupMentions, QueryBeforeTheCaret) {
  struct Case {
    QString text;
    int caret;
    std::optional<QString> query;
  };
  // The query may be at most 24 characters long. With one more "a" the "@" is out of reach and
  // there is no query.
  const QString far = "@" + QString(24, 'a');  // the "@" 25 characters before the end
  // Carets count code units from the start, so 6 is the end of "hi @an", while 7 and -1 lie
  // outside it and give no query. A letter right before the "@", plain or accented, rules it out,
  // but a bracket does not. Spaces may be part of a query; a line break ends it.
  const Case cases[] = {
      {"hi @an", 6, "an"},
      {"mail@an", 7, std::nullopt},
      {"@", 1, ""},
      {"@an there", 3, "an"},
      {"@an there", 9, "an there"},
      {"@an\nx", 5, std::nullopt},
      {far, int(far.size()), QString(24, 'a')},
      {far + "a", int(far.size()) + 1, std::nullopt},
      {"(@bo", 4, "bo"},
      {"é@bo", 4, std::nullopt},
      {"hi @an", 7, std::nullopt},
      {"hi @an", -1, std::nullopt},
      {"no at", 5, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(groupMentionQuery(c.text, c.caret), c.query) << c.text.toStdString() << c.caret;
}

TEST(GroupMentions, MatchesAndInsertion) {
  const QList<GroupMentionCandidate> candidates{{"", "everyone"}, {"u1", "Dan"}, {"u2", "Anna"}, {"u3", "Ian"}};
  // The query is trimmed and compared without case. Anna starts with "an" and so moves ahead of
  // Dan and Ian, which merely contain it and keep their given order.
  EXPECT_EQ(names(groupMentionMatches(" AN ", candidates)), (QStringList{"Anna", "Dan", "Ian"}));
  EXPECT_EQ(names(groupMentionMatches("", candidates)), (QStringList{"everyone", "Dan", "Anna", "Ian"}));
  EXPECT_EQ(names(groupMentionMatches("zz", candidates)), QStringList{});

  // The insertion adds its own space after the name and keeps the one already there, hence two.
  // The new caret is 3 + 5 + 1 = 9, just past the added space.
  EXPECT_EQ(applyGroupMention("hi @an there", 6, "Anna"), (GroupMentionInsertion{"hi @Anna  there", 9}));
  EXPECT_EQ(applyGroupMention("@", 1, "Ann Lee"), (GroupMentionInsertion{"@Ann Lee ", 9}));
  EXPECT_EQ(applyGroupMention("mail@an", 7, "Anna"), std::nullopt);
}

TEST(GroupMentions, Spans) {
  // One name is the start of another, so the order of members must not decide: "@anna" has to give
  // the longer one.
  const QList<GroupMentionCandidate> members{{"ann", "Ann"}, {"anna", "Anna"}, {"blank", "  "}, {"", "everyone"}};
  struct Case {
    QString text;
    QList<GroupMentionSpan> spans;
  };
  // A span's end is exclusive. A member's name matches even when letters follow, as in "@annabel",
  // but the words for the whole group need to end there, so "@allison" is no mention.
  const Case cases[] = {
      {"@anna hi", {{0, 5, "anna"}}},
      {"@annabel", {{0, 5, "anna"}}},
      {"@ANN!", {{0, 4, "ann"}}},
      {"x@ann @ann", {{6, 10, "ann"}}},
      {"@all", {{0, 4, ""}}},
      {"ok @channel, @everyone!", {{3, 11, ""}, {13, 22, ""}}},
      {"@allison", {}},
      {"@", {}},
      {"", {}},
      // A character that lower-cases to two units does not move the spans after it.
      {QString(QChar(0x130)) + " @ann", {{2, 6, "ann"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(parseGroupMentions(c.text, members), c.spans) << c.text.toStdString();

  EXPECT_TRUE(groupTextMentionsMe("hi @anna", members, "anna"));
  EXPECT_FALSE(groupTextMentionsMe("hi @ann", members, "anna"));
  EXPECT_TRUE(groupTextMentionsMe("hi @all", members, "anna"));
  EXPECT_TRUE(groupTextMentionsMe("hi @everyone", members, "anna"));
  EXPECT_FALSE(groupTextMentionsMe("hi @all", members, ""));
}
