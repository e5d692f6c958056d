// The page assist buttons and their panels offscreen: placement, hover with
// its 250 ms grace, pinning, the hand-over from the guide to the AI, a click
// outside, Escape, a change of page, one glyph picture for every help button,
// the credit-blocked panel, an answer whose link opens only on a click, two AI
// buttons for one route, and shots in light, dark and Arabic.

#include "page_assist_world.h"

#include "core/page_assist/page_ai_controller.h"
#include "core/page_assist/page_help.h"
#include "l10n/keys/page.h"
#include "core/services/ai_platform/ai_credit_gate.h"
#include "platform/url_launcher.h"
#include "support/recording_url_launcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSize>
#include <QToolButton>

#include <functional>

#include <gtest/gtest.h>

namespace {

// The expected rectangles can be worked out by hand. The top is the button's bottom edge plus 6,
// so 10 + 40 + 6 = 56 in the first row. The greatest height matches 62 percent of the window's:
// 434 of 700 and 496 of 800. For a window 300 high that would be 186, and 200 is expected instead.
TEST(PageAssistPlacementTest, PanelsSitUnderTheirButtonWithinTheWindow) {
  struct Case {
    const char* label;
    QSize window;
    QRect anchor;
    Qt::LayoutDirection direction;
    QRect expected;  // left, top, width, greatest height
  };
  // Left to right, the left edge is 1000 + 40 - 380 = 660; right to left it is the button's own
  // left, 160. From 1150 the panel would run off the window, so it moves to 1200 - 12 - 380 = 808.
  // In the narrow window 200 - 24 = 176 gives way to a width of 220. An empty anchor gives -380,
  // which becomes the margin of 12, and the low button's 250 + 40 + 6 = 296 becomes 140.
  const Case cases[] = {
      {"narrow", {200, 700}, {150, 10, 40, 40}, Qt::LeftToRight, {12, 56, 220, 434}},
      {"wide, right edges line up", {1200, 800}, {1000, 9, 40, 40}, Qt::LeftToRight, {660, 55, 380, 496}},
      {"wide, right to left", {1200, 800}, {160, 9, 40, 40}, Qt::RightToLeft, {160, 55, 380, 496}},
      {"near the right edge, right to left", {1200, 800}, {1150, 9, 40, 40}, Qt::RightToLeft, {808, 55, 380, 496}},
      {"not laid out", {900, 700}, {}, Qt::LeftToRight, {12, 6, 380, 434}},
      {"short window, button low", {900, 300}, {800, 250, 40, 40}, Qt::LeftToRight, {460, 140, 380, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(PageAssistPlacement::place(c.window, c.anchor, c.direction), c.expected);
  }
}

class PageAssistPanelsTest : public PageAssistWorld {};

TEST_F(PageAssistPanelsTest, TheButtonsComeFirstAndThePanelOpensUnderThem) {
  ASSERT_NO_FATAL_FAILURE(open("/dashboard/settings"));
  QWidget* bar = scaffold()->findChild<QWidget*>("dashboard-app-bar");
  ASSERT_TRUE(bar);
  // Hidden entries and spacers are left out, so that neighbours in this list are neighbours on the
  // screen and the index after the assist buttons is the next action a user sees.
  QList<QWidget*> actions;
  for (int i = 0; i < bar->layout()->count(); ++i)
    if (QWidget* w = bar->layout()->itemAt(i)->widget(); w && w->isVisible()) actions << w;
  const int assist = actions.indexOf(scaffold()->assistActions());
  ASSERT_GE(assist, 0);
  EXPECT_EQ(actions.value(assist + 1)->objectName(), "app-bar-notifications-action") << "before the bell and the avatar";

  click(help());
  QWidget* panel = help()->anchor().panel();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->parentWidget(), panelLayer()) << "on the window's own layer";
  EXPECT_EQ(panel->objectName(), "page-help-panel");
  // The point (width, height) lies one pixel beyond the button's last one, while QRect::right() is
  // the last pixel inside the panel. That is why the panel's side of the comparison adds 1. Both
  // are in the layer's coordinates, since the panel is the layer's child.
  const QPoint buttonBottomRight = panelLayer()->mapFromGlobal(help()->mapToGlobal(QPoint(help()->width(), help()->height())));
  EXPECT_EQ(panel->geometry().right() + 1, buttonBottomRight.x()) << "right edges line up";
  EXPECT_EQ(panel->geometry().top(), buttonBottomRight.y() + 6);
  EXPECT_EQ(panel->width(), 380);
  // childAt() gives the deepest visible child, or null where there is none, so the expected widget
  // is whatever the panel has at its centre, or the panel itself. The panel's centre is used as a
  // point of root, which relies on the layer and root sharing an origin.
  EXPECT_EQ(root->childAt(panel->geometry().center()), panel->childAt(panel->rect().center())
                                                           ? panel->childAt(panel->rect().center())
                                                           : panel)
      << "the panel takes the pointer over the page";
}

TEST_F(PageAssistPanelsTest, HoverOpensTheGuideAndAClickPinsIt) {
  ASSERT_NO_FATAL_FAILURE(open("/dashboard/settings"));
  PageAssistAnchor& anchor = help()->anchor();
  enter(help());
  ASSERT_TRUE(anchor.isOpen());
  EXPECT_FALSE(anchor.isPinned());
  leave(help());
  // 200 ms is still within the grace. Entering the panel has to stop the countdown: the 400 ms
  // that follow bring the total to 600 since the button was left, well past 250.
  clock.advance(Millis(200));
  enter(anchor.panel());  // onto the panel within 250 ms
  clock.advance(Millis(400));
  EXPECT_TRUE(anchor.isOpen()) << "a hovered panel stays";
  leave(anchor.panel());
  // The two steps stand on either side of the limit: open at 249 ms, closed at 251.
  clock.advance(Millis(249));
  EXPECT_TRUE(anchor.isOpen());
  clock.advance(Millis(2));
  EXPECT_FALSE(anchor.isOpen()) << "250 ms after leaving both";

  // The first click on a panel opened by hover must pin it and not close it; just the click after
  // that closes. Treating each click as a plain toggle would fail here.
  enter(help());
  ASSERT_TRUE(anchor.isOpen());
  click(help());
  EXPECT_TRUE(anchor.isPinned()) << "a click pins the hover panel";
  leave(help());
  clock.advance(Millis(600));
  EXPECT_TRUE(anchor.isOpen()) << "a pinned panel ignores the pointer";
  click(help());
  EXPECT_FALSE(anchor.isOpen()) << "the next click closes it";
}

TEST_F(PageAssistPanelsTest, AClickOutsideEscapeAndAnotherPageClose) {
  ASSERT_NO_FATAL_FAILURE(open("/dashboard/settings"));
  click(ai());
  ASSERT_TRUE(ai()->anchor().isOpen());
  // QTest delivers the press to the body widget itself, whatever is drawn above that point, so the
  // result does not depend on where the panel happens to lie.
  QTest::mouseClick(scaffold()->body(), Qt::LeftButton, {}, QPoint(20, 300));
  settle();
  EXPECT_FALSE(ai()->anchor().isOpen()) << "a click outside";

  click(ai());
  ASSERT_TRUE(ai()->panel());
  ASSERT_TRUE(ai()->panel()->composer()->hasFocus()) << "the composer takes the keys";
  // The key goes to the composer, the widget with the focus, so Escape has to close the panel even
  // while a text field is receiving the typing.
  QTest::keyClick(ai()->panel()->composer(), Qt::Key_Escape);
  settle();
  EXPECT_FALSE(ai()->anchor().isOpen()) << "Escape";

  click(help());
  ASSERT_TRUE(help()->anchor().isOpen());
  // After the next open(), help() finds the button of the new page, so the old one is kept here.
  // The QPointer would turn null if the button were deleted; that it is still set shows the panel
  // was closed by the change of page and not by its button being destroyed.
  QPointer<PageHelpButton> first = help();
  ASSERT_NO_FATAL_FAILURE(open("/dashboard/sessions"));
  EXPECT_TRUE(first);
  EXPECT_FALSE(first->anchor().isOpen()) << "another page closes it after that frame";
  EXPECT_TRUE(panelLayer()->isHidden()) << "nothing left on the layer";
}

// Every page makes its help button anew: the glyph of each is the one picture
// per colour, not a new one for the pixmap cache to keep after the page.
TEST_F(PageAssistPanelsTest, HelpButtonsMadeAgainShowOneGlyphPicturePerColour) {
  ASSERT_NO_FATAL_FAILURE(open("/dashboard/settings"));
  const QSize size(20, 20);
  // Copies of a QPixmap that share their data have the same cacheKey(), and a picture drawn anew
  // gets another. Equal keys therefore prove one shared picture, which comparing pixels could not.
  const qint64 resting = help()->icon().pixmap(size).cacheKey();
  PageHelpButton again(help()->route(), QStringLiteral("Settings"));
  EXPECT_EQ(again.icon().pixmap(size).cacheKey(), resting);
  click(help());
  ASSERT_TRUE(help()->anchor().isOpen());
  // Opening changes the glyph of the pressed button alone. The second button has the same route
  // but stays closed, so it must keep the resting picture.
  EXPECT_NE(help()->icon().pixmap(size).cacheKey(), resting) << "open, it is drawn in the accent";
  EXPECT_EQ(again.icon().pixmap(size).cacheKey(), resting);
}

TEST_F(PageAssistPanelsTest, TheGuideHandsOverToTheAssistantOfTheSamePage) {
  ASSERT_NO_FATAL_FAILURE(open("/dashboard/settings"));
  click(help());
  QWidget* panel = help()->anchor().panel();
  ASSERT_TRUE(panel);
  const AppLocalizations& t = AppLocalizations::of(panel);
  EXPECT_EQ(panel->findChild<QLabel*>("page-help-purpose")->text(), t.text(tx::pageHelpSettingsPurpose));
  // The expected count comes from parsing the same two localized blocks the guide shows, so
  // editing the help text does not break the test, while a line lost on the way to the panel does.
  EXPECT_EQ(panel->findChildren<QWidget*>("page-help-bullet").size(),
            PageHelpLine::parseBlock(t.text(tx::pageHelpSettingsControls)).size() +
                PageHelpLine::parseBlock(t.text(tx::pageHelpSettingsTasks)).size());
  // The hand-over closes the guide and opens the assistant pinned. Unpinned, it would be a hover
  // panel, liable to close although the pointer never entered the assistant's button.
  click(panel->findChild<QPushButton*>("page-help-ask-ai"));
  EXPECT_FALSE(help()->anchor().isOpen());
  ASSERT_TRUE(ai()->anchor().isOpen());
  EXPECT_TRUE(ai()->anchor().isPinned());
  EXPECT_TRUE(PageAiButton::openFor("/dashboard/settings"));
  EXPECT_FALSE(PageAiButton::openFor("/dashboard/elsewhere"));
}

TEST_F(PageAssistPanelsTest, APageWithoutAGuideStillHandsOver) {
  ASSERT_NO_FATAL_FAILURE(open("/dashboard/other", {"Nothing written here"}));
  click(help());
  QWidget* panel = help()->anchor().panel();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->findChild<QLabel*>("page-help-missing")->text(), AppLocalizations::of(panel).text(tx::pageHelpMissingBody));
  EXPECT_FALSE(panel->findChild<QWidget*>("page-assist-heading"));
  click(panel->findChild<QPushButton*>("page-help-ask-ai"));
  ASSERT_TRUE(ai()->panel());
  // ask() only starts the request. The controller has to stop being busy before the test reads the
  // message that was sent.
  ai()->panel()->ask(QStringLiteral("What is this?"));
  ASSERT_TRUE(driveUntil([&] { return !ai()->panel()->controller().busy(); }));
  const QString prompt = backend.requestsTo("/AiPlatform/chat").last().json().value("message").toString();
  // With no guide for the route, the prompt leaves out the whole section and not just its content.
  // The label handed to open() still arrives, as a line of its own beginning with a dash.
  EXPECT_FALSE(prompt.contains("WHAT THIS PAGE IS FOR"));
  EXPECT_TRUE(prompt.contains("- Nothing written here\n")) << "the assistant reads what is on the screen";
}

TEST_F(PageAssistPanelsTest, AnAnswerArrivesAndItsLinkOpensOnlyOnAClick) {
  auto recording = std::make_unique<RecordingUrlLauncher>();
  // Moving the unique_ptr hands over ownership but leaves the object where it is, so this
  // reference stays good for as long as the launcher remains installed.
  RecordingUrlLauncher& launcher = *recording;
  UrlLauncher::setInstance(std::move(recording));
  ASSERT_NO_FATAL_FAILURE(open("/dashboard/settings"));
  click(ai());
  PageAiPanel* panel = ai()->panel();
  ASSERT_TRUE(panel);
  EXPECT_TRUE(panel->findChild<QWidget*>("page-ai-intro"));
  EXPECT_TRUE(panel->findChild<QWidget*>("page-ai-suggestions")->isVisible());
  EXPECT_FALSE(panel->findChild<QAbstractButton*>("page-ai-clear"));
  click(panel->findChild<QPushButton*>("page-ai-suggestion-how"));
  ASSERT_TRUE(driveUntil([&] { return !panel->controller().busy(); }));
  settle();
  const QString prompt = backend.requestsTo("/AiPlatform/chat").last().json().value("message").toString();
  // The three lines are the default labels of open(), in the order they were added to the page.
  // The question comes last, so endsWith() also proves that nothing follows it.
  EXPECT_TRUE(prompt.contains("- Notifications\n- Privacy\n- Language\n")) << "the page's texts at the moment of asking";
  EXPECT_TRUE(prompt.endsWith("QUESTION\n" + AppLocalizations::of(panel).text(tx::pageAiSuggestionHow) + "\n"));
  auto* answer = panel->findChild<PageAiAnswer*>("page-ai-answer");
  ASSERT_TRUE(answer);
  // The intro is gone from the widget tree once there is an answer, and the clear button exists
  // from then on; findChild() would still find a widget that was merely hidden.
  EXPECT_FALSE(panel->findChild<QWidget*>("page-ai-intro"));
  EXPECT_TRUE(panel->findChild<QAbstractButton*>("page-ai-clear"));
  EXPECT_TRUE(launcher.opened.isEmpty()) << "nothing opens by itself";

  // Find the link and click it.
  QPoint at;
  // Where the link falls depends on font and wrapping, so the answer is searched in steps of 2
  // pixels until linkAt() reports something. The first hit ends both loops. QPoint(0, 0) counts as
  // null, so a hit there would just let the search go on to the next point.
  for (int y = 0; y < answer->height() && at.isNull(); y += 2)
    for (int x = 0; x < answer->width() && at.isNull(); x += 2)
      if (!answer->linkAt(QPoint(x, y)).isEmpty()) at = QPoint(x, y);
  ASSERT_FALSE(at.isNull());
  QTest::mouseClick(answer, Qt::LeftButton, {}, at);
  EXPECT_EQ(launcher.opened, QList<QUrl>{QUrl("https://halvix.test/help")});

  click(panel->findChild<QAbstractButton*>("page-ai-clear"));
  EXPECT_TRUE(panel->findChild<QWidget*>("page-ai-intro")) << "the intro and suggestions come back";
  EXPECT_TRUE(panel->findChild<QWidget*>("page-ai-suggestions")->isVisible());
}

// Opened from the keyboard, each panel takes the keys: Tab goes round Close,
// the chips and the panel's other controls and never leaves for the page,
// Shift+Tab the same way back, and Escape gives the keyboard back to the
// button that opened it.
TEST_F(PageAssistPanelsTest, TabGoesRoundEachPanelsControlsUntilEscape) {
  ASSERT_NO_FATAL_FAILURE(open("/dashboard/settings"));
  // Keyboard focus belongs to the active window. Without waiting for activation,
  // QApplication::focusWidget() could be null and the key presses below would have no target.
  root->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
  struct Case {
    const char* label;
    std::function<QToolButton*()> button;
    std::function<PageAssistAnchor&()> anchor;
    QStringList mustReach;
  };
  // The lambdas look the button and anchor up at each use. The anchor's return type has to be
  // spelled out, because a deduced one would drop the reference and try to return the anchor by
  // value.
  const QList<Case> cases = {
      {"about this page", [&]() -> QToolButton* { return help(); }, [&]() -> PageAssistAnchor& { return help()->anchor(); },
       {"page-assist-close", "page-help-ask-ai"}},
      {"ask about this page", [&]() -> QToolButton* { return ai(); }, [&]() -> PageAssistAnchor& { return ai()->anchor(); },
       {"page-assist-close", "page-ai-suggestion-what", "page-ai-suggestion-how", "page-ai-composer"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    QToolButton* button = c.button();
    // The panel is opened with Space on the focused button and not by click(), since the test is
    // about what happens to the focus when the keyboard opens it.
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
    settle();
    QWidget* panel = c.anchor().panel();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(panel->isAncestorOf(QApplication::focusWidget())) << "the panel has the keyboard";
    for (bool backwards : {false, true}) {
      // The list starts empty for each direction, so names reached going forwards cannot make up
      // for ones missed going backwards. The second round begins wherever the first one stopped.
      QStringList reached;
      // At most four controls are named per panel, so twelve presses leave room to pass the last
      // one and come round. A QPlainTextEdit takes Tab as text by default, which would hold the
      // focus in the composer and leave other names unreached.
      for (int i = 0; i < 12; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        QWidget* now = QApplication::focusWidget();
        ASSERT_TRUE(now && panel->isAncestorOf(now)) << "Tab left the panel for " << (now ? qPrintable(now->objectName()) : "nothing");
        reached << now->objectName();
      }
      for (const QString& name : c.mustReach) EXPECT_TRUE(reached.contains(name)) << qPrintable(name) << " in " << qPrintable(reached.join(", "));
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(c.anchor().isOpen());
    EXPECT_EQ(QApplication::focusWidget(), c.button()) << "back on the button";
  }
}

TEST_F(PageAssistPanelsTest, ACreditBlockedPanelOffersOnlyTheBanner) {
  ASSERT_NO_FATAL_FAILURE(open("/dashboard/settings"));
  // The block is set before the panel is opened, so this first part covers a panel built while
  // blocked; lifting it further down covers a panel that is already open.
  AiCreditGate::instance().noteStatus(QStringLiteral("credit_exhausted"));
  click(ai());
  PageAiPanel* panel = ai()->panel();
  ASSERT_TRUE(panel);
  EXPECT_TRUE(panel->creditBlocked());
  EXPECT_TRUE(panel->findChild<QWidget*>("page-ai-credit-banner"));
  EXPECT_TRUE(panel->findChild<QWidget*>("page-ai-intro"));
  // The suggestions stay in the tree and are only hidden, whereas the banner is removed once the
  // block is lifted. Hence isVisible() here and a findChild() that must come back empty there.
  EXPECT_FALSE(panel->findChild<QWidget*>("page-ai-suggestions")->isVisible());
  EXPECT_FALSE(panel->composer()->isEnabled());
  EXPECT_FALSE(panel->findChild<QToolButton*>("page-ai-send")->isEnabled());
  AiCreditGate::instance().noteStatus(std::nullopt);
  settle();
  EXPECT_TRUE(panel->composer()->isEnabled()) << "the panel follows the gate";
  EXPECT_FALSE(panel->findChild<QWidget*>("page-ai-credit-banner"));
}

TEST_F(PageAssistPanelsTest, AnUnavailableAnswerShowsUntilTheNextQuestion) {
  backend.on("POST", "/AiPlatform/chat", failure("down", 503));
  ASSERT_NO_FATAL_FAILURE(open("/dashboard/settings"));
  click(ai());
  PageAiPanel* panel = ai()->panel();
  panel->composer()->setPlainText(QStringLiteral("Why?"));
  click(panel->findChild<QToolButton*>("page-ai-send"));
  ASSERT_TRUE(driveUntil([&] { return !panel->controller().busy(); }));
  settle();
  EXPECT_TRUE(panel->findChild<QWidget*>("page-ai-error"));
  // A reply that never comes keeps the controller busy, so the state between question and answer
  // can be checked at leisure. It takes the place of the 503 set above for the same path.
  backend.on("POST", "/AiPlatform/chat", FakeReply::never());
  panel->composer()->setPlainText(QStringLiteral("Again?"));
  // The first question went out by the send button, this one by Return, so both ways of sending
  // are covered.
  QTest::keyClick(panel->composer(), Qt::Key_Return);
  settle();
  EXPECT_TRUE(panel->controller().busy());
  EXPECT_FALSE(panel->findChild<QWidget*>("page-ai-error")) << "gone as soon as the question is sent";
  EXPECT_TRUE(panel->findChild<QWidget*>("page-ai-thinking"));
  EXPECT_TRUE(panel->composer()->toPlainText().isEmpty());
  EXPECT_FALSE(panel->composer()->isEnabled()) << "one question at a time";
}

TEST_F(PageAssistPanelsTest, TheComposerTakesAtMostTwoThousandCharacters) {
  ASSERT_NO_FATAL_FAILURE(open("/dashboard/settings"));
  click(ai());
  QPlainTextEdit* composer = ai()->panel()->composer();
  // The text is set in one go and not typed, so a limit enforced on key presses alone would let
  // all 2100 characters through.
  composer->setPlainText(QString(2100, 'q'));
  EXPECT_EQ(composer->toPlainText().size(), PageAiPanel::maxQuestionLength);
}

TEST_F(PageAssistPanelsTest, TwoAiButtonsForOneRouteLeaveTheNewerInCharge) {
  // The buttons have the window as parent but are owned here. They go at the end of the test at
  // the latest, before the fixture is torn down, and a deleted child leaves its parent, so neither
  // is deleted twice.
  auto older = std::make_unique<PageAiButton>(QStringLiteral("/dashboard/reports"), QStringLiteral("Reports"), window.get());
  auto newer = std::make_unique<PageAiButton>(QStringLiteral("/dashboard/reports"), QStringLiteral("Reports"), window.get());
  EXPECT_EQ(PageAiButton::liveFor("/dashboard/reports"), newer.get());
  // Both buttons share one route, so a destructor that cleared the route without checking whose
  // entry it holds would take the newer button out as well.
  older.reset();
  EXPECT_EQ(PageAiButton::liveFor("/dashboard/reports"), newer.get()) << "disposing the older one leaves the newer";
  // Changing the route has to move the entry: the old route must no longer find the button, and
  // the button must be found, and later removed, under the new one.
  newer->setRoute(QStringLiteral("/dashboard/billing"), QStringLiteral("Billing"));
  EXPECT_FALSE(PageAiButton::liveFor("/dashboard/reports"));
  EXPECT_EQ(PageAiButton::liveFor("/dashboard/billing"), newer.get());
  newer.reset();
  EXPECT_FALSE(PageAiButton::liveFor("/dashboard/billing"));
}

TEST_F(PageAssistPanelsTest, Shots) {
  const std::pair<HalvixThemeMode, const char*> looks[] = {
      {HalvixThemeMode::light, nullptr}, {HalvixThemeMode::dark, nullptr}, {HalvixThemeMode::light, "ar"}};
  // Names and looks are paired by index, so both arrays and the loop's bound have to change
  // together. Each look gives four pictures, twelve in all, with names such as guide_rtl.
  const char* names[] = {"light", "dark", "rtl"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    setLook(looks[i].first, looks[i].second);
    const QString look = QString::fromLatin1(names[i]);
    ASSERT_NO_FATAL_FAILURE(open("/dashboard/settings"));
    click(help());
    shootWindow("guide_" + look);
    help()->anchor().close();

    ASSERT_NO_FATAL_FAILURE(open("/dashboard/other", {"Nothing written here"}));
    click(help());
    shootWindow("no_guide_" + look);
    help()->anchor().close();

    ASSERT_NO_FATAL_FAILURE(open("/dashboard/settings"));
    // The controller is looked up by route and not through the page, so questions from an earlier
    // look could still be in it. Clearing it makes each shot start from an empty conversation, and
    // the credit shot below needs the same after the answer.
    PageAiController::forRoute("/dashboard/settings")->clear();
    click(ai());
    ai()->panel()->ask(QStringLiteral("How do I get started?"));
    ASSERT_TRUE(driveUntil([&] { return !ai()->panel()->controller().busy(); }));
    shootWindow("answer_" + look);
    ai()->anchor().close();

    AiCreditGate::instance().noteStatus(QStringLiteral("credit_exhausted"));
    PageAiController::forRoute("/dashboard/settings")->clear();
    click(ai());
    shootWindow("credit_blocked_" + look);
    ai()->anchor().close();
    // Lifted again before the next round, whose answer shot has to ask a question.
    AiCreditGate::instance().noteStatus(std::nullopt);
  }
}

}  // namespace
