// What a group conversation shows beside its messages: the timeline's
// system lines, the per-group mention counters that survive a restart, the
// mention suggestions above the composer, a message's mentions and the
// quote at the top of a reply.

#include "features/messages/data/group_mention_badges.h"
#include "features/messages/data/group_system_events.h"
#include "features/messages/presentation/widgets/group_mention_suggestions.h"
#include "features/messages/presentation/widgets/group_reply_quote.h"
#include "features/messages/presentation/widgets/message_text.h"
#include "support/test_world.h"

#include "core/shared/services/storage/preferences.h"
#include "l10n/keys/msg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <ostream>

namespace {

// The id is the same for each group built here, so two of them read as two states of one group,
// and "g1" turns up in the expected event ids.
GroupChat group(const QString& name, const QList<GroupChatMember>& members) {
  GroupChat g;
  g.id = QStringLiteral("g1");
  g.name = name;
  g.members = members;
  return g;
}

// Without a joined date, a join found by the diff is stamped with the time passed to it instead.
GroupChatMember member(const QString& userId, const QString& name, std::optional<QDateTime> joined = std::nullopt) {
  GroupChatMember m;
  m.userId = userId;
  m.name = name;
  m.joinedDate = joined;
  return m;
}

}  // namespace

// GoogleTest finds this by argument-dependent lookup, which would not look into the unnamed
// namespace above. It makes a failed comparison of event lists print the fields.
void PrintTo(const GroupSystemEvent& e, std::ostream* os) {
  *os << e.id.toStdString() << " " << int(e.kind) << " " << e.name.toStdString() << " "
      << e.at.toString(Qt::ISODate).toStdString();
}

TEST(GroupSystemEvents, RosterDiffsAndRenames) {
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
  const QDateTime joined = now.addDays(-1);
  // The cases below are each compared with this roster. The spaces around its name and the member
  // without an id are there to show that neither produces an event.
  const GroupChat current = group(" Team ", {member("u1", "Ann"), member("u2", "Bo"), member("", "Ghost")});

  struct Case {
    const char* what;
    GroupChat updated;
    QList<GroupSystemEvent> events;
  };
  // Names are trimmed before they are compared and before they go into an event, so "team "
  // differs from " Team " by its case alone and is reported as "team". A joining member without a
  // name is labelled by the first 8 characters of the id and an ellipsis: "u4-long-id" becomes
  // "u4-long-…". A departed member is missing from the updated roster, so "Bo" can come just from
  // the current one.
  const Case cases[] = {
      {"the same roster", current, {}},
      {"a member without an id on either side", group("Team", {member("u1", "Ann"), member("u2", "Bo"), member("", "New")}), {}},
      {"two joins in roster order, one with its date",
       group("Team", {member("u3", "Cy"), member("u1", "Ann"), member("u2", "Bo"), member("u4-long-id", "", joined)}),
       {{"sys-join-g1-u3", GroupSystemEventKind::joined, "Cy", now},
        {"sys-join-g1-u4-long-id", GroupSystemEventKind::joined, "u4-long-…", joined}}},
      {"a departure labelled from the current roster", group("Team", {member("u1", "Ann")}),
       {{"sys-part-g1-u2", GroupSystemEventKind::left, "Bo", now}}},
      {"spaces around the same name", group("  Team", current.members), {}},
      {"an empty name", group("   ", current.members), {}},
      {"case alone is a new name", group("team ", current.members),
       {{"sys-rename-g1-team", GroupSystemEventKind::renamed, "team", now}}},
  };
  for (const Case& c : cases) {
    // The diffs take the updated group first and the current one last; swapping them would turn
    // joins into departures. The lists are compared in order, so the two joins must come out as
    // the updated roster has them, u3 before u4-long-id.
    QList<GroupSystemEvent> all = diffGroupJoins(c.updated, now, current);
    all += diffGroupDepartures(c.updated, now, current);
    if (auto renamed = groupRenameEvent(c.updated, now, current)) all.append(*renamed);
    EXPECT_EQ(all, c.events) << c.what;
  }
}

TEST(GroupSystemEvents, ARemovalAndADepartureOfOneMemberShareTheirId) {
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
  struct Case {
    QString by, removed;
    GroupSystemEventKind kind;
  };
  // A removal by the member in question is a departure, and the ids are compared without case, so
  // "U2" removing "u2" counts as leaving. When neither id is known, the two being equal does not
  // make it a departure.
  const Case cases[] = {
      {"U2", "u2", GroupSystemEventKind::left},
      {"u1", "u2", GroupSystemEventKind::removed},
      {"", "", GroupSystemEventKind::removed},
  };
  for (const Case& c : cases) {
    const GroupSystemEvent e = groupMemberRemovedEvent(at, c.by, "g1", "Bo", c.removed);
    EXPECT_EQ(e.kind, c.kind) << c.by.toStdString() << "/" << c.removed.toStdString();
    // The id is built from the group and the removed member, with the same prefix for both kinds,
    // so who did it has no influence on it.
    EXPECT_EQ(e.id, "sys-part-g1-" + c.removed);
  }
  const GroupChat before = group("Team", {member("u1", "Ann"), member("u2", "Bo")});
  const GroupChat after = group("Team", {member("u1", "Ann")});
  // Both ways of learning that u2 is gone, the roster diff and the removal event, arrive at
  // "sys-part-g1-u2". Reading with value(0) gives a default event if the diff is empty, so that
  // case fails the comparison rather than reading past the list.
  EXPECT_EQ(diffGroupDepartures(after, at, before).value(0).id, groupMemberRemovedEvent(at, "u2", "g1", "Bo", "u2").id);
}

class GroupViews : public TestWorld {
protected:
  // Asks for the instance at each call instead of keeping a reference, so it can be used on both
  // sides of restartApp().
  GroupMentionBadges::Counts counts() { return GroupMentionBadges::instance().counts().value(); }
  std::optional<QString> stored() { return Preferences::instance().getString(GroupMentionBadges::kPreferenceKey); }
};

TEST_F(GroupViews, SystemLinesReadInTheUsersLanguage) {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  const QDateTime at = clock.nowUtc();
  // The name field is the member's for the first three kinds; for a rename it holds the group's
  // new name.
  EXPECT_EQ(groupSystemEventText(t, {"a", GroupSystemEventKind::joined, "Cy", at}), "Cy joined the group");
  EXPECT_EQ(groupSystemEventText(t, {"b", GroupSystemEventKind::left, "Bo", at}), "Bo left the group");
  EXPECT_EQ(groupSystemEventText(t, {"c", GroupSystemEventKind::removed, "Bo", at}), "Bo was removed from the group");
  EXPECT_EQ(groupSystemEventText(t, {"d", GroupSystemEventKind::renamed, "Crew", at}), "The group was renamed to Crew");
}

TEST_F(GroupViews, BadgesLoadOnlyPositiveCountsAndOnlyOnce) {
  struct Case {
    const char* stored;
    GroupMentionBadges::Counts counts;
  };
  // A whole number written as text is accepted, so "2" loads as 2. Zero, negative, fractional,
  // null and non-numeric entries are dropped one by one without losing their neighbours. A stored
  // value that is not a JSON object gives no counts at all.
  const Case cases[] = {
      {R"({"g1":"2","g2":0,"g3":"x","g4":5,"g5":1.5,"g6":-1,"g7":null})", {{"g1", 2}, {"g4", 5}}},
      {"[1,2]", {}},
      {"not json", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    // The preference is written before the restart and outlives it. Without the restart, load()
    // would still count as done from the case before and would not read this value.
    Preferences::instance().setString(GroupMentionBadges::kPreferenceKey, QString::fromUtf8(c.stored));
    restartApp();
    GroupMentionBadges::instance().load();
    EXPECT_EQ(counts(), c.counts) << c.stored;
    // A second load while the first's counts stand reads nothing again.
    Preferences::instance().setString(GroupMentionBadges::kPreferenceKey, QStringLiteral(R"({"zz":9})"));
    // This holds for the cases with no counts too: a load that found nothing is still a load, so
    // "zz" must not appear after it.
    GroupMentionBadges::instance().load();
    EXPECT_EQ(counts(), c.counts) << c.stored;
  }
}

TEST_F(GroupViews, BumpsAndClearsPersistAndTheLastClearRemovesThePreference) {
  GroupMentionBadges& badges = GroupMentionBadges::instance();
  badges.load();
  // Watches the notifier that holds the counts. It is used just up to the restart; after that the
  // test asks for the instance again.
  QSignalSpy spy(&badges.counts(), &ChangeNotifier::changed);
  badges.bump("g1");
  badges.bump("g1");
  badges.bump("g2");
  badges.bump("");
  badges.clear("nope");
  // Each of the three bumps with a group id signals once. The bump without an id and the clear of
  // an unknown group change nothing and so must stay silent.
  EXPECT_EQ(spy.count(), 3);
  EXPECT_EQ(counts(), (GroupMentionBadges::Counts{{"g1", 2}, {"g2", 1}}));

  // Nothing is saved by hand before the restart, so the counts found after it show that each bump
  // writes the preference itself.
  restartApp();
  GroupMentionBadges::instance().load();
  EXPECT_EQ(counts(), (GroupMentionBadges::Counts{{"g1", 2}, {"g2", 1}}));
  GroupMentionBadges::instance().clear("g1");
  // Clearing drops the group's entry rather than storing a zero. Once the last entry is gone the
  // key itself is removed, so no empty object is left behind.
  EXPECT_EQ(stored(), QStringLiteral(R"({"g2":1})"));
  GroupMentionBadges::instance().clear("g2");
  EXPECT_TRUE(counts().isEmpty());
  EXPECT_FALSE(Preferences::instance().contains(GroupMentionBadges::kPreferenceKey));
}

TEST_F(GroupViews, SuggestionsTakeNoRoomEmptyAndScrollPastFourRows) {
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  QList<GroupMentionCandidate> picked;
  // The 4 is the number of rows shown before the list scrolls. The callback writes to a local of
  // this test, so it must not run after the test has ended.
  auto* list = new GroupMentionSuggestions({}, [&](const GroupMentionCandidate& c) { picked.append(c); }, 4, &window);
  column->addWidget(list);
  // The stretch takes the spare height of the window, so the heights checked below are what the
  // list asks for and not what the layout had left over.
  column->addStretch();
  window.resize(320, 400);
  window.show();
  // Showing the window does not bring up a list without candidates.
  EXPECT_FALSE(list->isVisible());
  EXPECT_EQ(list->sizeHint().height(), 0);

  const QList<GroupMentionCandidate> six{{"", "everyone"}, {"u1", "Ann"}, {"u2", ""}, {"u3", "Bo"},
                                         {"u4", "Cy"},     {"u5", "Di"}};
  list->setCandidates(six);
  // Lets the event loop run so that the pending layout work is done; the geometry read before that
  // could be the old one.
  QTest::qWait(1);
  ASSERT_TRUE(list->isVisible());
  EXPECT_EQ(list->height(), 4 * GroupMentionSuggestions::kRowHeight + 1);  // the rows and the top border
  auto* scroll = list->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  // Six candidates and four visible rows leave two rows to scroll through.
  EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 2 * GroupMentionSuggestions::kRowHeight);

  // The whole group, without a user id, is keyed by its name.
  auto* everyone = list->findChild<QAbstractButton*>("group-mention-option-everyone");
  ASSERT_NE(everyone, nullptr);
  // A member without a name is still keyed by the user id.
  EXPECT_NE(list->findChild<QAbstractButton*>("group-mention-option-u2"), nullptr);

  // The host swaps the list from within the pick, as the composer does.
  list->setCandidates({});
  list->setCandidates(six);
  QTest::mouseClick(list->findChild<QAbstractButton*>("group-mention-option-u1"), Qt::LeftButton);
  // With one candidate left, the list must shrink again from four rows to one, which is checked
  // after the wait below.
  list->setCandidates(six.mid(0, 1));
  QTest::mouseClick(list->findChild<QAbstractButton*>("group-mention-option-everyone"), Qt::LeftButton);
  // Stops the test here if a pick is missing, because the next lines index into the list.
  ASSERT_EQ(picked.size(), 2);
  EXPECT_EQ(picked[0].userId, "u1");
  EXPECT_EQ(picked[1].name, "everyone");
  QTest::qWait(1);
  EXPECT_EQ(list->height(), GroupMentionSuggestions::kRowHeight + 1);
  list->setCandidates({});
  EXPECT_FALSE(list->isVisible());
}

// Typing an "@" in a group's composer offers the members that match, and a
// pick completes the name where the caret is and hands the keys back.
TEST_F(GroupViews, TheComposerOffersMatchesAfterAnAtAndAPickCompletesTheName) {
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  // The list needs a callback that reaches the binding, and the binding needs the list. The
  // pointer is therefore captured by reference and set further down, before the first click can
  // use it.
  GroupMentionComposer* binding = nullptr;
  auto* list = new GroupMentionSuggestions({}, [&](const GroupMentionCandidate& c) { binding->pick(c); }, 4, &window);
  auto* composer = new QPlainTextEdit(&window);
  column->addWidget(list);
  column->addWidget(composer);
  window.resize(320, 400);
  window.show();
  window.activateWindow();
  // A widget has the keyboard focus only in an active window, so the focus check after the pick
  // would fail without this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  GroupChatMember dan, anna, ian, ghost;
  dan.userId = "u1", dan.name = " Dan ";
  anna.userId = "u2", anna.name = "Anna";
  ian.userId = "u3", ian.name = "Ian";
  ghost.name = "No id";
  // The entry for the whole group comes first and takes its name from the translations. Members
  // follow in their order with trimmed names, and the one without an id is left out because a
  // mention has to point at somebody.
  const QList<GroupMentionCandidate> candidates =
      groupMentionCandidates(AppLocalizations::of(nullptr), {dan, anna, ian, ghost});
  ASSERT_EQ(candidates.size(), 4) << "the whole group and the members with an id";
  EXPECT_EQ(candidates[0].userId, "");
  EXPECT_EQ(candidates[0].name, "everyone");
  EXPECT_EQ(candidates[1].name, "Dan");
  binding = new GroupMentionComposer(composer, list, candidates, &window);

  // Reads what the list holds at the moment of the call, which is how the binding's last update is
  // observed.
  const auto names = [&] {
    QStringList out;
    for (const GroupMentionCandidate& c : list->candidates()) out << c.name;
    return out;
  };
  composer->setFocus();
  QTest::keyClicks(composer, "hi @an");
  EXPECT_EQ(names(), (QStringList{"Anna", "Dan", "Ian"}));
  QTest::keyClicks(composer, " there");
  EXPECT_EQ(names(), QStringList{}) << "nothing matches \"an there\"";
  // Back to just after "an": the text after the caret stays.
  QTextCursor cursor = composer->textCursor();
  // Position 6 is the end of "hi @an", so " there" is now behind the caret and no longer part of
  // the query.
  cursor.setPosition(6);
  composer->setTextCursor(cursor);
  // Typing a letter and deleting it edits the text yet leaves both text and caret as they were.
  // The offer must then be the one for "an" again.
  QTest::keyClick(composer, Qt::Key_N);
  QTest::keyClick(composer, Qt::Key_Backspace);
  ASSERT_EQ(names(), (QStringList{"Anna", "Dan", "Ian"}));
  // Takes the focus away from the composer first; otherwise the check after the click could not
  // show that the pick gives it back.
  list->setFocus();
  QTest::mouseClick(list->findChild<QAbstractButton*>("group-mention-option-u2"), Qt::LeftButton);
  EXPECT_EQ(composer->toPlainText(), "hi @Anna  there");
  EXPECT_EQ(composer->textCursor().position(), 9);
  // The list closes on a pick even though an "@" still stands shortly before the caret.
  EXPECT_EQ(names(), QStringList{});
  EXPECT_TRUE(composer->hasFocus());

  // A caret with no "@" before it completes nothing and changes nothing.
  composer->setPlainText("mail@an");
  cursor = composer->textCursor();
  cursor.movePosition(QTextCursor::End);
  composer->setTextCursor(cursor);
  // The letter before the "@" means there is no query to complete. The pick reports this by
  // returning false, and the text must stay as it is.
  EXPECT_FALSE(binding->pick(candidates[2]));
  EXPECT_EQ(composer->toPlainText(), "mail@an");
}

TEST_F(GroupViews, MentionsAddressingTheReaderAreBolder) {
  const QList<GroupMentionCandidate> members{{"", "everyone"}, {"me", "Ann"}, {"u2", "Bo"}};
  struct Case {
    QString text;
    QString reader;
    QList<std::pair<int, int>> startAndWeight;
  };
  // Weight 800 marks a mention that addresses the reader and 600 one of somebody else. In the
  // first case "@ann" starts at 3 and "@bo" at 12. A mention of the whole group is drawn at 800
  // even with no reader, although groupTextMentionsMe returns false for it then.
  const Case cases[] = {
      {"hi @ann and @bo", "me", {{3, 800}, {12, 600}}},
      {"@all look", "someone", {{0, 800}}},
      {"@everyone look", "", {{0, 800}}},
      {"hi @ann", "", {{3, 600}}},  // no reader: a member's mention is nobody's
      {"mail@ann", "me", {}},
      {"no mentions", "me", {}},
  };
  for (const Case& c : cases) {
    QList<std::pair<int, int>> got;
    for (const auto& f : MessageText::mentionFormats(c.text, members, c.reader, Qt::blue)) {
      got.append({f.start, f.format.fontWeight()});
      EXPECT_EQ(f.format.foreground().color(), QColor(Qt::blue));
    }
    EXPECT_EQ(got, c.startAndWeight) << c.text.toStdString();
  }

  // A group message is drawn as a direct one: its mentions are found where
  // the markup leaves them in the shown text.
  MessageText marked(QStringLiteral("*Trip plan* for @bo ||soon||"), false);
  // The members are handed over after construction, and the formats read below come from this
  // call.
  marked.setMentions(members, "me");
  EXPECT_EQ(marked.parsed().plainText(), "Trip plan for @bo soon");
  ASSERT_EQ(marked.mentionFormats().size(), 1);
  // The start counts in the shown text: "Trip plan for " is 14 characters long. In the source the
  // two asterisks would put the "@" at 16.
  EXPECT_EQ(marked.mentionFormats()[0].start, 14);
  MessageText arabic(QStringLiteral("مرحبا @Ann كيف حالك"), false);
  arabic.setMentions(members, "me");
  // The direction follows the Arabic text, and the Latin name inside it is still found as a
  // mention.
  EXPECT_EQ(arabic.textDirection(), Qt::RightToLeft);
  EXPECT_EQ(arabic.mentionFormats().size(), 1);
  // Long text wraps rather than running off a narrow bubble.
  MessageText longText(QString(40, 'w') + " @bo " + QString(40, 'w'), false);
  longText.setMentions(members, "me");
  // The runs of 40 letters have no space to break at, so wrapping must also work inside a word.
  // Comparing two heights of the same message keeps the check free of the font's line height.
  EXPECT_GT(longText.heightForWidth(120), 2 * longText.heightForWidth(4000));
}

TEST_F(GroupViews, AReplyQuoteTapsAsAWholeAndNamesAnEmptyQuote) {
  QWidget window;
  int taps = 0;
  auto* empty = new GroupReplyQuote("Ann", "  \n ", false, [&] { ++taps; }, &window);
  auto* quote = new GroupReplyQuote("Bo", " line one\nline two ", true, [&] { ++taps; }, &window);
  // No layout manages these two, so they get their size by hand. They may overlap in the window,
  // because each click below is sent directly to the widget it names.
  empty->resize(260, empty->sizeHint().height());
  quote->resize(260, quote->sizeHint().height());
  window.show();
  EXPECT_EQ(empty->objectName(), "group-inline-reply");
  EXPECT_EQ(empty->shownText(), AppLocalizations::of(empty).text(tx::msgRepliedMessage));
  EXPECT_EQ(quote->shownText(), "line one line two");
  // One click lands near the right edge and the other near the lower left corner, 3 pixels above
  // the gap under the quote. Both must count, wherever the text itself lies.
  QTest::mouseClick(empty, Qt::LeftButton, {}, QPoint(250, 10));
  QTest::mouseClick(quote, Qt::LeftButton, {}, QPoint(5, quote->height() - GroupReplyQuote::kGapBelow - 3));
  EXPECT_EQ(taps, 2);
}
