// The two forward sheets, the loading placeholders and the settings row,
// offscreen: filtering that keeps what is ticked, the order of the ticks,
// the headings of each sheet, a group and a person with one id, and the
// ways a sheet closes without sending.

#include "core/shared/widgets/messages_loading_skeletons.h"
#include "features/messages/presentation/widgets/forward_sheet.h"
#include "features/messages/presentation/widgets/forward_sheet_panel.h"
#include "features/messages/presentation/widgets/group_forward_sheet.h"
#include "features/messages/presentation/widgets/msg_feature_tile.h"
#include "support/run_task.h"
#include "support/test_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace {

// Without an e-mail the key is still in the map, with a null string as its value.
QVariantMap chat(const QString& id, const QString& name, const QString& email = {}) {
  return {{"userId", id}, {"displayName", name}, {"email", email}};
}
QVariantMap groupRecord(const QString& id, const QString& name) { return {{"groupId", id}, {"displayName", name}}; }

// A built sheet with what its `close` got.
struct Sheet {
  std::unique_ptr<QWidget> content;
  // Stays empty until close is called, so a sheet that was never closed differs from one closed
  // with an invalid value.
  std::optional<QVariant> result;

  // The cast is unchecked. It holds because the content comes from the two sheet builders, and
  // another kind of widget put here would break it.
  ForwardSheetPanel* panel() const { return static_cast<ForwardSheetPanel*>(content.get()); }
  // Selecting everything first makes the typed text replace the old query. Typing an empty string
  // would send no key at all, so clearing the field is done by deleting the selection.
  void type(const QString& text) {
    auto* editor = content->findChild<HalvixSearchField*>()->editor();
    editor->selectAll();
    if (text.isEmpty()) QTest::keyClick(editor, Qt::Key_Backspace);
    else QTest::keyClicks(editor, text);
  }
  // A real click near the left edge, halfway down the row. A row that the filter hides from the
  // lookup fails the assertion, which leaves this helper only: the calling test runs on.
  void tick(const QString& rowKey) {
    auto* row = content->findChild<QAbstractButton*>(rowKey);
    ASSERT_NE(row, nullptr) << rowKey.toStdString();
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, row->height() / 2));
  }
  HalvixButton* send(const char* key) const { return content->findChild<HalvixButton*>(key); }
  // The labels come in the order of the widget tree, which the tests compare with the order of the
  // sections. Matching on the start of the name lets each heading have its own ending.
  QStringList headings() const {
    QStringList out;
    for (auto* label : content->findChildren<QLabel*>())
      if (label->objectName().startsWith(u"forward-sheet-heading")) out << label->text();
    return out;
  }
};

// Opens every sheet by building it and leaves it to the test's `act`.
class ActOnSheets : public HalvixOverlayPresenter {
public:
  // Runs while the sheet is alive. The pointer must not be kept, since the sheet is destroyed as
  // soon as present ends.
  std::function<void(QWidget* sheet)> act;
  // There is no co_await in here, so the sheet is built, acted on and answered in one go, without
  // an event loop in between. The close callback and this function share the value. If act never
  // closes the sheet, the answer is an invalid QVariant, the same as a sheet dismissed without a
  // choice.
  QCoro::Task<QVariant> present(QWidget*, Request request) override {
    auto result = std::make_shared<QVariant>();
    std::unique_ptr<QWidget> sheet(request.build([result](const QVariant& v) { *result = v; }));
    if (act) act(sheet.get());
    co_return *result;
  }
  // The bar is handed over to the presenter, so it is deleted here instead of being shown.
  void showSnackBar(QWidget*, QWidget* bar, Millis) override { delete bar; }
};

}  // namespace

class ForwardSheets : public TestWorld {
protected:
  // The presenter is replaced before any test opens a sheet, so show() ends up in ActOnSheets. The
  // window's height matters too, because the sheet's height is taken from it.
  void SetUp() override {
    TestWorld::SetUp();
    HalvixOverlayPresenter::setInstance(&sheets);
    window.resize(400, 700);
    window.show();
  }
  // Only the width is forced. The height stays as the builder set it, so that a test can check it.
  // The default count of 1 gives the title for a single message.
  Sheet dmSheet(QVariantList chats, QVariantList groups, qint64 count = 1) {
    Sheet s;
    ForwardSheetOptions options{std::move(chats), std::move(groups), count, {}};
    s.content.reset(ForwardSheet::buildContent(&window, options, [r = &s.result](const QVariant& v) { *r = v; }));
    s.content->resize(400, s.content->height());
    s.content->show();
    return s;
  }
  Sheet groupSheet(const QList<GroupForwardTarget>& groups, const QList<GroupForwardTarget>& people) {
    Sheet s;
    s.content.reset(GroupForwardSheet::buildContent(&window, groups, people, [r = &s.result](const QVariant& v) { *r = v; }));
    s.content->resize(400, s.content->height());
    s.content->show();
    return s;
  }

  ActOnSheets sheets;
  QWidget window;
};

TEST_F(ForwardSheets, FilteringKeepsTheTicksAndSendReturnsThemInTickOrder) {
  // The second chat has a name of one space and is found by its e-mail. The id "x" belongs to a
  // chat and to a group.
  Sheet s = dmSheet({chat("u1", "Ann Lee", "ann@example.com"), chat("u2", " ", "bo@example.com"), chat("x", "Cy")},
                    {groupRecord("x", "Cabin crew")}, 3);
  EXPECT_EQ(s.content->findChild<QLabel*>("forward-sheet-title")->text(), "Forward 3 messages");
  // 62 percent of the window's 700 pixels, which is 434.
  EXPECT_EQ(s.content->height(), int(700 * 0.62));
  // Groups are listed ahead of chats although they are passed second, and the prefix tells the two
  // rows with the id "x" apart.
  EXPECT_EQ(s.panel()->listedKeys(), (QStringList{"g:x", "u:u1", "u:u2", "u:x"}));
  EXPECT_EQ(s.headings(), (QStringList{"GROUPS", "CHATS"}));
  EXPECT_TRUE(s.send("forward-send")->isDisabled());
  EXPECT_EQ(s.send("forward-send")->label(), "Send");

  // The group and the person share the id "x" and stay two targets.
  s.tick("forward-target-u:x");
  s.tick("forward-target-g:x");
  s.tick("forward-target-u:u1");
  struct Case {
    QString query;
    QStringList listed;
    QStringList headings;
  };
  // A query of spaces alone filters nothing out. Headings appear only while both kinds are listed,
  // so a search that leaves one kind, or none, has no heading.
  const Case cases[] = {
      {"ANN", {"u:u1"}, {}},            // by name, any case
      {"bo@", {"u:u2"}, {}},            // by e-mail
      {"cabin", {"g:x"}, {}},           // one kind left: no heading
      {"   ", {"g:x", "u:u1", "u:u2", "u:x"}, {"GROUPS", "CHATS"}},
      {"nobody", {}, {}},
  };
  for (const Case& c : cases) {
    s.type(c.query);
    EXPECT_EQ(s.panel()->listedKeys(), c.listed) << c.query.toStdString();
    EXPECT_EQ(s.headings(), c.headings) << c.query.toStdString();
    // A filter hides rows but does not untick them, so the button counts three targets even when
    // nothing is listed.
    EXPECT_EQ(s.send("forward-send")->label(), "Send to 3") << c.query.toStdString();
  }
  // The last query of the loop matched nothing, so the notice for an empty list is still showing.
  EXPECT_TRUE(s.content->findChild<QLabel*>("forward-sheet-empty")->isVisible());
  // The filter is cleared so that the row of u:x can be clicked again.
  s.type("");
  // Unticked and ticked again, a target moves to the end.
  s.tick("forward-target-u:x");
  // The ticks began as u:x, g:x, u:u1. Taking u:x out leaves g:x, u:u1, and ticking it again puts
  // it last.
  s.tick("forward-target-u:x");
  EXPECT_EQ(s.panel()->selectedKeys(), (QStringList{"g:x", "u:u1", "u:x"}));
  s.send("forward-send")->activate();
  ASSERT_TRUE(s.result);
  // The answer follows the order of the ticks, not of the list, and the flag is true for the
  // group.
  EXPECT_EQ(ForwardSheet::targetsOf(*s.result),
            (QList<ForwardTarget>{{"x", true}, {"u1", false}, {"x", false}}));
}

TEST_F(ForwardSheets, ANameInABlankRowFallsBackToTheEmailAndEmptyListsSayNoConversations) {
  Sheet empty = dmSheet({}, {});
  EXPECT_TRUE(empty.content->findChild<QLabel*>("forward-sheet-empty")->isVisible());
  EXPECT_EQ(empty.content->findChild<QLabel*>("forward-sheet-empty")->text(), "No conversations");
  EXPECT_TRUE(empty.send("forward-send")->isDisabled());
  EXPECT_EQ(empty.content->findChild<QLabel*>("forward-sheet-title")->text(), "Forward message");

  Sheet s = dmSheet({chat("u2", " ", "bo@example.com")}, {});
  // The name is a single space and counts as blank, so the e-mail becomes the name a screen reader
  // gets.
  EXPECT_EQ(s.content->findChild<QAbstractButton*>("forward-target-u:u2")->accessibleName(), "bo@example.com");
}

TEST_F(ForwardSheets, EveryWayOutButSendReturnsNothing) {
  struct Case {
    const char* what;
    std::function<void(QWidget*)> act;
    bool sends;
  };
  // The same action runs on both sheets, whose rows are named differently, so the second name is
  // tried when the first is not found. Both sheets list the group g1.
  auto tickFirst = [](QWidget* sheet) {
    auto* row = sheet->findChild<QAbstractButton*>("group-forward-target-g:g1");
    if (!row) row = sheet->findChild<QAbstractButton*>("forward-target-g:g1");
    ASSERT_NE(row, nullptr);
    row->click();
  };
  const Case cases[] = {
      {"Escape in the search field",
       [&](QWidget* sheet) {
         // A row is ticked before leaving, so the empty answer shows that the choice is dropped
         // and not merely that there was none.
         tickFirst(sheet);
         QTest::keyClick(sheet->findChild<HalvixSearchField*>()->editor(), Qt::Key_Escape);
       },
       false},
      {"the close button",
       [&](QWidget* sheet) {
         tickFirst(sheet);
         QTest::mouseClick(sheet->findChild<QToolButton*>("forward-sheet-close"), Qt::LeftButton);
       },
       false},
      {"send with nothing ticked",
       [](QWidget* sheet) {
         // Every button is activated with nothing ticked. None of them may close the sheet with a
         // list of targets.
         for (auto* b : sheet->findChildren<HalvixButton*>()) b->activate();
       },
       false},
      {"send",
       [&](QWidget* sheet) {
         tickFirst(sheet);
         // The same loop as above, with one row ticked first. The tick alone turns the empty
         // answer into a sent one.
         for (auto* b : sheet->findChildren<HalvixButton*>()) b->activate();
       },
       true},
  };
  const QList<GroupForwardTarget> groups{{true, "g1", "Cabin crew"}};
  // The person has the group's id, so an answer that lost the kind would match the wrong target.
  const QList<GroupForwardTarget> people{{false, "g1", "Gil"}};
  for (const Case& c : cases) {
    // Must be set before show is called, since present runs it straight away.
    sheets.act = c.act;
    // The first unwrapping takes the task's result. What remains is optional itself, and it is
    // empty when the sheet was left without sending.
    const auto group = runTask(GroupForwardSheet::show(&window, groups, people)).value();
    EXPECT_EQ(group.has_value(), c.sends) << c.what;
    if (group) {
      EXPECT_EQ(*group, groups) << c.what;
    }
    const auto dm = runTask(ForwardSheet::show(&window, {{chat("g1", "Gil")}, {groupRecord("g1", "Cabin crew")}, 1, {}})).value();
    EXPECT_EQ(dm.has_value(), c.sends) << c.what;
    if (dm) {
      EXPECT_EQ(*dm, (QList<ForwardTarget>{{"g1", true}})) << c.what;
    }
  }
}

TEST_F(ForwardSheets, TheGroupSheetHeadsEachKindItListsAndKeysRowsByKind) {
  Sheet s = groupSheet({{true, "7", "Cabin crew"}, {true, "8", "Book club"}}, {{false, "7", "Gil"}});
  EXPECT_EQ(s.content->findChild<QLabel*>("forward-sheet-title")->text(), "Forward to");
  ASSERT_NE(s.content->findChild<HalvixSearchField*>("group-forward-search"), nullptr);
  EXPECT_EQ(s.panel()->listedKeys(), (QStringList{"g:7", "g:8", "u:7"}));
  // Unlike the other sheet, this one keeps a heading when a single kind is left, as the queries
  // below show.
  EXPECT_EQ(s.headings(), (QStringList{"Groups", "People"}));
  s.type("gil");
  EXPECT_EQ(s.headings(), (QStringList{"People"}));
  // This tick is made under one query and the next under another. Both must be there when the
  // sheet sends.
  s.tick("group-forward-target-u:7");
  s.type("club");
  EXPECT_EQ(s.headings(), (QStringList{"Groups"}));
  s.tick("group-forward-target-g:8");
  EXPECT_EQ(s.send("group-forward-send")->label(), "Send to 2");
  s.send("group-forward-send")->activate();
  ASSERT_TRUE(s.result);
  // The lists are passed in again and the targets come back with their names. Gil is first because
  // he was ticked first, though groups are listed above people.
  EXPECT_EQ(GroupForwardSheet::targetsOf(*s.result, {{true, "7", "Cabin crew"}, {true, "8", "Book club"}},
                                         {{false, "7", "Gil"}}),
            (QList<GroupForwardTarget>{{false, "7", "Gil"}, {true, "8", "Book club"}}));
}

TEST_F(ForwardSheets, PlaceholdersFollowTheReadingDirection) {
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    QWidget page;
    // Set on the page before its children are made; Qt hands the direction down to them.
    page.setLayoutDirection(direction);
    page.resize(400, 600);
    auto* conversations = new ConversationsLoadingSkeleton(&page);
    conversations->resize(400, 600);
    auto* ai = new AiChatLoadingSkeleton(&page);
    ai->resize(400, 600);
    page.show();
    // Lets the event loop run once, so that pending layout is done before positions are read.
    QTest::qWait(1);
    const auto boxes = conversations->findChildren<HalvixSkeleton*>();
    ASSERT_EQ(boxes.size(), 3 * ConversationsLoadingSkeleton::kRows);
    EXPECT_EQ(boxes[0]->size(), QSize(44, 44));
    // From left to right the first box starts at the margin of 16. From right to left it ends
    // there, at x = 400 - 16 - 44 = 340.
    EXPECT_EQ(boxes[0]->x(), direction == Qt::LeftToRight ? 16 : 400 - 16 - 44);
    const auto bubbles = ai->findChildren<HalvixSkeleton*>();
    ASSERT_EQ(bubbles.size(), 5);
    const QList<int> widths{220, 160, 240, 120, 200};
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(bubbles[i]->width(), widths[i]);
      // Bubbles take turns between the two sides, and the direction swaps which side comes first.
      // Bubble 1 is 160 wide: it sits at 400 - 16 - 160 = 224 from left to right, and at 16 from
      // right to left.
      const bool atLeft = (i % 2 == 0) == (direction == Qt::LeftToRight);
      EXPECT_EQ(bubbles[i]->x(), atLeft ? 16 : 400 - 16 - widths[i]) << i;
    }
  }
}

TEST_F(ForwardSheets, AFeatureTileTapsOnlyWithAnAction) {
  int taps = 0;
  // Both tiles are on the stack with the window as parent. They leave scope before the window does
  // and take themselves out of its children, so the window does not delete them.
  MsgFeatureTile tappable({QIcon(), "Folders", "Sort chats into folders", QIcon(), [&] { ++taps; }}, &window);
  MsgFeatureTile plain({QIcon(), "Disappearing messages", QString(), QIcon(), {}}, &window);
  tappable.resize(300, tappable.sizeHint().height());
  plain.resize(300, plain.sizeHint().height());
  tappable.show();
  plain.show();
  // The tile with a second line of text is 72 high, the one with a title alone 56.
  EXPECT_EQ(tappable.height(), 72);
  EXPECT_EQ(plain.height(), 56);
  QTest::mouseClick(&tappable, Qt::LeftButton);
  QTest::mouseClick(&plain, Qt::LeftButton);
  // Both tiles were clicked, and the one with an empty callback must neither count nor fail.
  EXPECT_EQ(taps, 1);
  // With this attribute Qt passes mouse events on to the widget beneath the tile.
  EXPECT_TRUE(plain.testAttribute(Qt::WA_TransparentForMouseEvents));
}
