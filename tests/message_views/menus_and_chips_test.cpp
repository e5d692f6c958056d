// The message's menu card and its layer, the reaction and copy sheets,
// the reaction chips and the composer's format bar, offscreen.

#include "features/messages/presentation/widgets/composer_format_bar.h"
#include "features/messages/presentation/widgets/message_context_menu.h"
#include "features/messages/presentation/widgets/message_reaction_chips.h"
#include "support/test_world.h"

#include "core/design_system/widgets/halvix_overlays.h"
#include "core/shared/services/message_service.h"
#include "core/shared/widgets/in_window_messenger.h"
#include "l10n/keys/common.h"
#include "l10n/keys/msg.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>
#include <QWidget>

#include <memory>
#include <set>
#include <vector>

namespace {

// Builds each sheet and taps the button named `tap`, or presses Escape.
class TapSheets : public HalvixOverlayPresenter {
public:
  // Empty, or a name the sheet does not have, taps nothing; the answer is then a null QVariant, as
  // for a sheet that closes without a choice.
  QString tap;
  QStringList rows;  // the keys of the sheet's buttons, in order
  // A bar without the message label adds an empty string, so the number of entries is still the
  // number of bars shown.
  QStringList notices;
  // The whole life of a sheet happens in this one call: built, tapped, answered, destroyed.
  // Nothing here waits, so `tap` has to be set before the code under test asks for a sheet. The
  // close callback shares ownership of the result and stays valid however long the sheet keeps it.
  QCoro::Task<QVariant> present(QWidget*, Request request) override {
    auto result = std::make_shared<QVariant>();
    std::unique_ptr<QWidget> sheet(request.build([result](const QVariant& v) { *result = v; }));
    // Rewritten for each sheet and left alone when none is presented. An empty list after an
    // earlier sheet with buttons thus proves that a sheet was built without any.
    rows.clear();
    for (auto* b : sheet->findChildren<QToolButton*>()) rows << b->objectName();
    if (tap == u"escape")
      QTest::keyClick(sheet.get(), Qt::Key_Escape);
    else if (auto* b = tap.isEmpty() ? nullptr : sheet->findChild<QToolButton*>(tap))
      QTest::mouseClick(b, Qt::LeftButton);
    co_return *result;
  }
  void showSnackBar(QWidget*, QWidget* bar, Millis) override {
    // The text must be read before the bar is deleted. The bar is this method's to delete, as no
    // window takes it over.
    auto* label = bar->findChild<QLabel*>("halvix-snackbar-message");
    notices << (label ? label->text() : QString());
    delete bar;
  }
};

// The same heart with and without U+FE0F, the selector that asks for the emoji form. The two are
// different strings to a comparison, which is what the tests of the menu bar rely on.
QString heart(bool withSelector) {
  QString h = QString::fromUcs4(U"\u2764");
  if (withSelector) h += QChar(0xFE0F);
  return h;
}

}  // namespace

// The tests share one 400 by 700 window and a presenter that answers sheets at once. Presenter,
// messenger and the two durations are set globally, so SetUp puts them in place before a widget is
// made, and TearDown withdraws the presenter and messenger while the members they point to still
// exist.
class MenusAndChips : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    HalvixOverlayPresenter::setInstance(&sheets);
    MessageService::setMessenger(new InWindowMessenger(&window));
    // Without an entrance, the card has its final geometry as soon as it is open, and a test can
    // measure or click it on the next line. The same goes for the format bar's height below.
    MessageContextMenuCard::setEntranceDuration(Millis(0));
    ComposerFormatBar::setGrowDuration(Millis(0));
    // The tap points further down, such as (390, 690) and (5, 690), count on this size.
    window.resize(400, 700);
    window.show();
    // The clipboard outlives a test, so a text left by an earlier one could pass for a fresh copy.
    QGuiApplication::clipboard()->clear();
  }
  void TearDown() override {
    MessageService::setMessenger(nullptr);
    HalvixOverlayPresenter::setInstance(nullptr);
  }

  // Declared before the window and so destroyed after it: widgets that go down with the window
  // still have a living presenter.
  TapSheets sheets;
  QWidget window;
};

TEST_F(MenusAndChips, TheCardHeightIsKnownBeforeItExists) {
  struct Case {
    int actions;
    bool reactions;
    qreal height;
  };
  // The figures make up a simple sum: 40 for each row, 16 around them and 56 for the reaction bar.
  // Five rows give 5 * 40 + 16 = 216, with reactions 272; one row gives 56; reactions alone give
  // 16 + 56 = 72.
  const Case cases[] = {{5, false, 216}, {5, true, 272}, {1, false, 56}, {0, true, 72}};
  for (const Case& c : cases)
    EXPECT_EQ(MessageContextMenuCard::estimateHeight(c.actions, c.reactions), c.height) << c.actions << c.reactions;
}

TEST_F(MenusAndChips, TheCardListsItsRowsAndHighlightsExactEmoji) {
  EXPECT_EQ(MessageReactions::quick().size(), 6);
  // The bar's own heart carries the selector. That is why the heart without it, given as the
  // user's reaction below, finds no match.
  EXPECT_EQ(MessageReactions::quick()[1], heart(true));
  const QStringList& all = MessageReactions::choices();
  EXPECT_EQ(all.size(), 48);
  // A set drops duplicates, so 48 here as well means that no emoji is offered twice.
  EXPECT_EQ(std::set<QString>(all.begin(), all.end()).size(), 48u);
  EXPECT_EQ(all[2], heart(true));

  MessageContextMenuOptions options;
  options.actions = {MessageMenuAction::reply, MessageMenuAction::copy, MessageMenuAction::deleteMessage};
  options.showReactions = true;
  // A heart stored without its selector, and an emoji not on the bar.
  options.myReactions = {heart(false), QString::fromUcs4(U"\U0001F389"), QString::fromUcs4(U"\U0001F602")};
  MessageContextMenuCard card(options, &window);
  QStringList rows;
  // Children come in the order they were added, so this checks the order of the rows and not just
  // their presence. The prefix leaves out the reaction buttons, which are of the same class.
  for (auto* b : card.findChildren<QToolButton*>())
    if (b->objectName().startsWith("menu-")) rows << b->objectName();
  EXPECT_EQ(rows, (QStringList{"menu-reply", "menu-copy", "menu-delete"}));
  QStringList chosen;
  for (const QString& emoji : MessageReactions::quick()) {
    auto* b = card.findChild<QToolButton*>("quick-react-" + emoji);
    ASSERT_NE(b, nullptr) << qPrintable(emoji);
    if (b->property("chosen").toBool()) chosen << emoji;
  }
  // Of the three reactions only the last lights up: the first differs from the bar's heart by its
  // selector, and the second is not on the bar at all.
  EXPECT_EQ(chosen, QStringList{QString::fromUcs4(U"\U0001F602")});
  EXPECT_NE(card.findChild<QToolButton*>("quick-react-more"), nullptr);
  EXPECT_EQ(card.findChild<QToolButton*>("menu-delete")->text(), AppLocalizations::of(&card).text(tx::commonDelete));

  options.showReactions = false;
  MessageContextMenuCard plain(options, &window);
  EXPECT_EQ(plain.findChild<QWidget*>("quick-react-bar"), nullptr);
}

TEST_F(MenusAndChips, TheLayerClosesFirstThenActs) {
  // Signal and callbacks write to the same list, so it records their order. "closed" before the
  // action matters because an action may open something of its own, which should not find the menu
  // still there.
  QStringList log;
  MessageContextMenuOptions options;
  options.actions = {MessageMenuAction::reply, MessageMenuAction::forward};
  options.showReactions = true;
  options.onSelected = [&log](MessageMenuAction a) { log << (a == MessageMenuAction::reply ? "reply" : "other"); };
  options.onReact = [&log](const QString& e) { log << "react " + e; };
  options.onMoreReactions = [&log] { log << "more"; };
  struct Case {
    const char* name;
    std::function<void(MessageContextMenuLayer*)> act;
    QStringList log;
  };
  // The object name of a quick button contains the emoji itself, so the same string finds the
  // button and later appears in the log.
  const QString thumbs = MessageReactions::quick()[0];
  const std::vector<Case> cases = {
      {"a row", [](MessageContextMenuLayer* l) { QTest::mouseClick(l->card()->findChild<QToolButton*>("menu-reply"), Qt::LeftButton); },
       {"closed", "reply"}},
      {"a quick reaction",
       [thumbs](MessageContextMenuLayer* l) {
         QTest::mouseClick(l->card()->findChild<QToolButton*>("quick-react-" + thumbs), Qt::LeftButton);
       },
       {"closed", "react " + thumbs}},
      {"more", [](MessageContextMenuLayer* l) { QTest::mouseClick(l->card()->findChild<QToolButton*>("quick-react-more"), Qt::LeftButton); },
       {"closed", "more"}},
      {"Escape", [](MessageContextMenuLayer* l) { QTest::keyClick(l, Qt::Key_Escape); }, {"closed"}},
      {"a tap outside", [](MessageContextMenuLayer* l) { QTest::mouseClick(l, Qt::LeftButton, {}, QPoint(5, 690)); }, {"closed"}},
      {"a secondary tap outside", [](MessageContextMenuLayer* l) { QTest::mouseClick(l, Qt::RightButton, {}, QPoint(5, 690)); },
       {"closed"}},
  };
  for (const Case& c : cases) {
    log.clear();
    // Near the bottom right: the card is pulled inside the window.
    MessageContextMenuLayer* layer = MessageContextMenuLayer::open(&window, window.mapToGlobal(QPoint(390, 690)), options);
    ASSERT_NE(layer, nullptr);
    // Connected only after open() has returned, which is early enough because closing is brought
    // about by the case's own act. The connection ends with the layer.
    QObject::connect(layer, &MessageContextMenuLayer::closed, &window, [&log] { log << "closed"; });
    // The geometry is taken in by 10 pixels on each side before the check, so an outer strip of
    // that width may hang over the window's edge while the rest must lie inside.
    const QRect cardBox = layer->card()->geometry().adjusted(10, 10, -10, -10);
    EXPECT_TRUE(window.rect().contains(cardBox)) << c.name;
    // For the taps outside, the card has been pulled in at the bottom right, which leaves (5, 690)
    // at the bottom left free of it.
    c.act(layer);
    EXPECT_EQ(log, c.log) << c.name;
    // Deferred deletes wait for an event loop that does not run here. Sending them by hand removes
    // the closed layer before the next case opens another in the same window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Reactions are still switched on here: without a single action there is no menu, whatever else
  // the options ask for.
  options.actions.clear();
  EXPECT_EQ(MessageContextMenuLayer::open(&window, QPointF(), options), nullptr);
}

// From the keyboard the menu is a menu: it opens on its first row, the arrows
// and Tab go round its reactions and rows without leaving it, Enter picks,
// Escape gives the keyboard back; a reader hears each reaction by its word.
TEST_F(MenusAndChips, TheKeyboardStartsOnTheFirstRowAndGoesRoundTheCard) {
  // QApplication::focusWidget() is null while no window of the application is active, so the focus
  // checks would mean nothing without this.
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // Something has to hold the focus before the menu opens, or there would be nothing for Escape to
  // give it back to.
  auto* opener = new QLineEdit(&window);
  opener->show();
  opener->setFocus(Qt::OtherFocusReason);
  QStringList log;
  MessageContextMenuOptions options;
  options.actions = {MessageMenuAction::reply, MessageMenuAction::copy, MessageMenuAction::deleteMessage};
  options.showReactions = true;
  options.myReactions = {QString::fromUcs4(U"\U0001F602")};
  options.onSelected = [&log](MessageMenuAction a) { log << MessageContextMenuCard::keyOf(a); };
  options.onReact = [&log](const QString& e) { log << "react " + e; };
  // Focus is compared by object name, so a failed step tells in words where it went; "(nobody)"
  // stands for focus lost altogether.
  const auto focused = [] {
    QWidget* w = QApplication::focusWidget();
    return w ? w->objectName() : QStringLiteral("(nobody)");
  };
  const QString thumbs = MessageReactions::quick()[0], heartFull = MessageReactions::quick()[1];
  MessageContextMenuLayer* layer = MessageContextMenuLayer::open(&window, window.mapToGlobal(QPoint(40, 40)), options);
  ASSERT_TRUE(layer);
  // Runs the event loop for a moment, so that a focus change still in the queue is done before the
  // focus is read.
  QTest::qWait(20);
  EXPECT_EQ(focused(), "menu-reply");

  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QString lands;
  };
  // Each step starts where the one before it landed, so their order is part of the test. Up, Down
  // and Tab follow one ring: the three rows, the quick reactions, "more", then the first row
  // again. Left and Right belong to the reaction bar: Left from its first button goes round to
  // "more", where Up would have gone back to menu-delete.
  const Step steps[] = {
      {Qt::Key_Down, {}, "menu-copy"},
      {Qt::Key_End, {}, "menu-delete"},
      {Qt::Key_Down, {}, "quick-react-" + thumbs},  // round to the top
      {Qt::Key_Right, {}, "quick-react-" + heartFull},
      {Qt::Key_Left, {}, "quick-react-" + thumbs},
      {Qt::Key_Left, {}, "quick-react-more"},
      {Qt::Key_Up, {}, "quick-react-" + MessageReactions::quick().last()},
      {Qt::Key_Home, {}, "menu-reply"},
      {Qt::Key_Up, {}, "quick-react-more"},
      {Qt::Key_Tab, {}, "menu-reply"},
      {Qt::Key_Backtab, Qt::ShiftModifier, "quick-react-more"},
      {Qt::Key_Tab, {}, "menu-reply"},
      {Qt::Key_Tab, {}, "menu-copy"},
  };
  for (const Step& step : steps) {
    // Read before the key is sent, because afterwards the starting point is no longer known to the
    // failure message.
    const QString from = focused();
    QTest::keyClick(QApplication::focusWidget(), step.key, step.modifiers);
    EXPECT_EQ(focused(), step.lands) << "from " << from.toStdString() << " by key " << step.key;
  }
  // The last step left the focus on menu-copy, so Return must pick that row, and only once.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(log, QStringList{"menu-copy"});
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  // The first layer closed when a row was picked. `read` below captures this variable by reference
  // and so looks into the second one.
  layer = MessageContextMenuLayer::open(&window, window.mapToGlobal(QPoint(40, 40)), options);
  ASSERT_TRUE(layer);
  QTest::qWait(20);
  // Every stop says what it is: the bar's reactions by their word, the
  // user's own one pressed.
  const auto read = [&](const QString& key) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(layer->card()->findChild<QWidget*>(key));
    // A widget that is not found or has no accessible interface reads as an empty name, which the
    // search for unnamed stops then reports.
    return iface ? std::pair{iface->text(QAccessible::Name), iface->state()} : std::pair{QString(), QAccessible::State()};
  };
  EXPECT_EQ(read("quick-react-" + thumbs).first, "Thumbs up");
  EXPECT_EQ(read("quick-react-" + heartFull).first, "Heart");
  EXPECT_TRUE(read("quick-react-" + QString::fromUcs4(U"\U0001F602")).second.checked);
  EXPECT_FALSE(read("quick-react-" + thumbs).second.checked);
  QStringList unnamed;
  // Goes through the whole layer and not a fixed list, so a focusable control added later without
  // a name fails here. `unnamed` collects object names, which lets the message say which one it
  // was.
  for (QWidget* w : layer->findChildren<QWidget*>())
    if (w->focusPolicy() != Qt::NoFocus && w->isVisible() && read(w->objectName()).first.trimmed().isEmpty())
      unnamed << w->objectName();
  EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(", ").toStdString();
  EXPECT_EQ(layer->focusPolicy(), Qt::NoFocus) << "the window-sized layer is no stop";

  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  // The focus is back on the line edit before the closed layer is deleted, so it is closing that
  // returns it and not the deletion.
  EXPECT_EQ(QApplication::focusWidget(), opener);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(MenusAndChips, TheCopySheetOffersWhatIsThereAndCopiesItAsWritten) {
  const AppLocalizations& t = AppLocalizations::of(&window);
  // `text` is the bare body and `whole` is the message with its heading, which the caller has
  // already put together. The sheet has a row for each, and the clipboard must get the chosen one
  // unchanged.
  struct Case {
    const char* name;
    QString text;
    QString whole;
    QString tap;
    QStringList rows;
    QString clipboard;
    QStringList notices;
  };
  // The spaces around "  hi there  " survive the copy, yet a text of nothing but spaces gets no
  // row of its own. Escape still shows both rows but leaves clipboard and notices empty.
  const std::vector<Case> cases = {
      {"text kept with its spaces", "  hi there  ", "Dana, 09:00\nhi there", "copy-text", {"copy-text", "copy-message"},
       "  hi there  ", {t.text(tx::msgCopiedToClipboard)}},
      {"the whole message", "hi", "Dana, 09:00\nhi", "copy-message", {"copy-text", "copy-message"}, "Dana, 09:00\nhi",
       {t.text(tx::msgCopiedToClipboard)}},
      {"blank text", "   ", "Dana, 09:00\n[photo]", "copy-message", {"copy-message"}, "Dana, 09:00\n[photo]",
       {t.text(tx::msgCopiedToClipboard)}},
      {"both blank", " ", "", "", {}, "", {}},
      {"Escape", "hi", "x", "escape", {"copy-text", "copy-message"}, "", {}},
  };
  for (const Case& c : cases) {
    sheets.tap = c.tap;
    // Notices pile up across sheets and the clipboard keeps its last text. Both are emptied, so
    // that an empty expectation really means nothing was copied or announced.
    sheets.notices.clear();
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(runTask(MessageCopyMenu::show(&window, c.text, c.whole))) << c.name;
    // In the "both blank" case the list before it held copy-message. Finding it empty now shows
    // that a sheet was presented, but with no button in it.
    EXPECT_EQ(sheets.rows, c.rows) << c.name;
    EXPECT_EQ(QGuiApplication::clipboard()->text(), c.clipboard) << c.name;
    EXPECT_EQ(sheets.notices, c.notices) << c.name;
  }
}

TEST_F(MenusAndChips, TheEmojiSheetGivesTheChoiceOrNothing) {
  const QString party = QString::fromUcs4(U"\U0001F389");
  sheets.tap = "reaction-emoji-" + party;
  // Two optionals, one inside the other: the outer comes from runTask, the inner is the sheet's
  // answer. The outer is therefore asserted first, and only then does an inner nullopt mean
  // "closed without a choice".
  auto chosen = runTask(ReactionEmojiSheet::show(&window));
  ASSERT_TRUE(chosen);
  EXPECT_EQ(*chosen, std::optional<QString>(party));
  // One button for each of the 48 choices and no other tool button in the sheet.
  EXPECT_EQ(sheets.rows.size(), 48);
  sheets.tap = "escape";
  chosen = runTask(ReactionEmojiSheet::show(&window));
  ASSERT_TRUE(chosen);
  EXPECT_EQ(*chosen, std::nullopt);
}

TEST_F(MenusAndChips, ChipsShowCountsHighlightTheirOwnAndKeepTheirSide) {
  QStringList taps;
  const auto tapped = [&taps](const QString& e) { taps << e; };
  MessageReactionChips none({}, false, tapped, &window);
  // No reactions take no room, so a message without them keeps its height.
  EXPECT_EQ(none.heightForWidth(300), 0);

  const QString thumbs = MessageReactions::quick()[0];
  // The three differ in one value at a time: `mineSingle` only in being the user's own, `counted`
  // only in its number. Each size comparison below thus has a single cause.
  MessageReactionChips single({{thumbs, 1, false, {}}}, false, tapped, &window);
  MessageReactionChips mineSingle({{thumbs, 1, true, {}}}, false, tapped, &window);
  MessageReactionChips counted({{thumbs, 3, false, {}}}, false, tapped, &window);
  auto* a = single.findChild<QWidget*>("reaction-" + thumbs);
  auto* b = mineSingle.findChild<QWidget*>("reaction-" + thumbs);
  auto* c = counted.findChild<QWidget*>("reaction-" + thumbs);
  ASSERT_TRUE(a && b && c);
  // Highlighting one's own reaction must not change the chip's size, or the row would shift on
  // each tap.
  EXPECT_EQ(a->sizeHint(), b->sizeHint());
  EXPECT_GT(c->sizeHint().width(), a->sizeHint().width());

  QList<DmReactionGroup> many;
  // Twelve chips with counts 1 to 12 cannot fit on one line of 200 pixels, which forces the
  // wrapping that the alignment check needs. Only the fourth is the user's own.
  for (int i = 0; i < 12; ++i) many.append({MessageReactions::choices()[i], i + 1, i == 3, {}});
  for (bool alignEnd : {false, true}) {
    MessageReactionChips chips(many, alignEnd, tapped, &window);
    chips.resize(200, chips.heightForWidth(200));
    chips.show();
    QMap<int, std::pair<int, int>> lines;  // top → leftmost, rightmost
    for (const auto& g : many) {
      auto* chip = chips.findChild<QWidget*>("reaction-" + g.emoji);
      ASSERT_NE(chip, nullptr);
      // Chips with the same top are on the same line. A new entry starts as {0, 0}, which the next
      // line takes for "not filled yet" and replaces with the chip's own edges; otherwise the
      // leftmost would stay 0 and hide a line that starts further in.
      auto& line = lines[chip->y()];
      if (line.first == 0 && line.second == 0) line = {chip->x(), chip->geometry().right()};
      line.first = std::min(line.first, chip->x());
      line.second = std::max(line.second, chip->geometry().right());
    }
    EXPECT_GT(lines.size(), 1) << alignEnd;
    for (const auto& [left, right] : lines) {
      // QRect::right() is the last pixel inside, so a chip that touches the right edge of a 200
      // pixel row ends at 199. Each line is checked, the short last one too.
      if (alignEnd)
        EXPECT_EQ(right, chips.width() - 1);
      else
        EXPECT_EQ(left, 0);
    }
    // The first line keeps at least 2 pixels clear above it.
    EXPECT_GE(lines.firstKey(), 2);
  }
  single.show();
  QTest::mouseClick(a, Qt::LeftButton, {}, a->rect().center());
  // Chips that were only built or laid out have called nothing; the one entry comes from this
  // click.
  EXPECT_EQ(taps, QStringList{thumbs});
}

TEST_F(MenusAndChips, TheFormatBarFormatsTheSelectionAndGivesTheFocusBack) {
  // The editor belongs to the window, while the bar lives on the stack and goes first, at the end
  // of the test, when the window and editor are still there.
  auto* composer = new QPlainTextEdit(&window);
  ComposerFormatBar bar(composer, &window);
  composer->show();
  bar.show();
  composer->setPlainText(QStringLiteral("say hello now"));
  EXPECT_FALSE(bar.isOpen());
  EXPECT_EQ(bar.height(), 0);
  const QString tips[] = {"composer-format-bold", "composer-format-italic", "composer-format-strikethrough",
                          "composer-format-mono", "composer-format-spoiler"};
  for (const QString& key : tips) ASSERT_NE(bar.findChild<QToolButton*>(key), nullptr) << qPrintable(key);
  EXPECT_EQ(bar.findChild<QToolButton*>("composer-format-bold")->toolTip(), AppLocalizations::of(&bar).text(tx::msgTextFormatBold));

  QTextCursor cursor = composer->textCursor();
  // In "say hello now" the word starts at 4 and ends before 9, so this selects exactly "hello".
  // The bar follows the selection by itself; nothing tells it to open.
  cursor.setPosition(4);
  cursor.setPosition(9, QTextCursor::KeepAnchor);
  composer->setTextCursor(cursor);
  EXPECT_TRUE(bar.isOpen());
  EXPECT_GT(bar.height(), 0);
  auto* bold = bar.findChild<QToolButton*>("composer-format-bold");
  // The focus was elsewhere; the press brings it back to the composer.
  auto* elsewhere = new QLineEdit(&window);
  elsewhere->show();
  elsewhere->setFocus();
  // The window's own record of its focus child is asked here, which is kept even when the window
  // is not active.
  ASSERT_EQ(window.focusWidget(), elsewhere);
  QTest::mouseClick(bold, Qt::LeftButton);
  EXPECT_EQ(composer->toPlainText(), "say *hello* now");
  EXPECT_EQ(window.focusWidget(), composer);
  elsewhere->setFocus();
  // The same button takes the pair off again: "say *hello* now" goes back to "say hello now", with
  // the bare word selected, so pressing it over and over does not pile up markers.
  QTest::mouseClick(bold, Qt::LeftButton);
  EXPECT_EQ(composer->toPlainText(), "say hello now");
  EXPECT_EQ(composer->textCursor().selectedText(), "hello");
  EXPECT_EQ(window.focusWidget(), composer);

  // A blank selection gets an empty pair with the caret inside; the bar goes.
  cursor = composer->textCursor();
  // From 3 to 4 is just the space after "say". The space stays and the pair follows it, so the
  // caret goes to 4 + 2 = 6, between the two halves of "||||". With no selection left, the bar
  // closes.
  cursor.setPosition(3);
  cursor.setPosition(4, QTextCursor::KeepAnchor);
  composer->setTextCursor(cursor);
  ASSERT_TRUE(bar.isOpen());
  QTest::mouseClick(bar.findChild<QToolButton*>("composer-format-spoiler"), Qt::LeftButton);
  EXPECT_EQ(composer->toPlainText(), "say ||||hello now");
  EXPECT_EQ(composer->textCursor().position(), 6);
  EXPECT_FALSE(bar.isOpen());
  EXPECT_EQ(bar.height(), 0);

  // A line editor works the same way.
  auto* line = new QLineEdit(QStringLiteral("one two"), &window);
  bar.setComposer(line);
  line->show();
  // QLineEdit takes a start and a length, unlike the cursor positions above: 4 and 3 select "two".
  line->setSelection(4, 3);
  EXPECT_TRUE(bar.isOpen());
  // Called directly and not through a button. The markers end up inside the selection here, as the
  // last check shows.
  bar.apply(MessageFormatMarker::mono);
  EXPECT_EQ(line->text(), "one `two`");
  EXPECT_EQ(line->selectedText(), "`two`");
}
