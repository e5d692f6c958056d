// Message bodies in their bubble, offscreen: blocks and their order, link
// colours, spoilers and their numbers, a tap against a hold on the fake
// clock, the link sheet per kind, selection and copying, and bodies that
// only look like markup of another kind.

#include "features/messages/data/message_text_cache.h"
#include "features/messages/presentation/widgets/message_link_sheet.h"
#include "features/messages/presentation/widgets/message_text.h"
#include "features/messages/presentation/widgets/spoiler_reveal.h"
#include "support/recording_url_launcher.h"
#include "support/run_task.h"
#include "support/test_world.h"

#include "core/design_system/halvix_chat_bubble.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_paint.h"
#include "core/i18n/locale_controller.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/shared/services/message_service.h"
#include "core/shared/widgets/in_window_messenger.h"
#include "l10n/keys/msg.h"
#include "platform/url_launcher.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <memory>
#include <set>
#include <vector>

namespace {

// Builds every sheet, keeps its content to look at, taps the row named
// `tap` (or presses Escape when it is "escape") and answers with what the
// content closed with. Snack bars are kept as their texts.
class SheetPresenter : public HalvixOverlayPresenter {
public:
  QString tap;
  // Counts sheets asked for, whether or not something in them is tapped. Tests with several cases
  // set it back to 0 themselves.
  int opened = 0;
  // Kept after present() has answered, so a test can still look at it. The next sheet replaces and
  // destroys it.
  std::unique_ptr<QWidget> lastSheet;
  QStringList notices;
  // Called once the sheet has its size and before anything is tapped, the last moment at which its
  // content is sure to be as the user would first see it.
  std::function<void(QWidget*)> onSheet;

  QCoro::Task<QVariant> present(QWidget*, Request request) override {
    ++opened;
    // Shared with the close callback, which the kept sheet may hold long after this coroutine has
    // ended. It stays a null QVariant if the sheet closes without a value or is not closed at all.
    auto result = std::make_shared<QVariant>();
    lastSheet.reset(request.build([result](const QVariant& v) { *result = v; }));
    // No real overlay lays the sheet out, so it gets a width and its own preferred height here; a
    // click needs a row that has a place.
    lastSheet->resize(360, lastSheet->sizeHint().height());
    if (onSheet) onSheet(lastSheet.get());
    if (tap == u"escape")
      QTest::keyClick(lastSheet.get(), Qt::Key_Escape);
    else if (auto* row = tap.isEmpty() ? nullptr : lastSheet->findChild<QToolButton*>(tap))
      QTest::mouseClick(row, Qt::LeftButton);
    co_return *result;
  }
  void showSnackBar(QWidget*, QWidget* bar, Millis) override {
    auto* label = bar->findChild<QLabel*>("halvix-snackbar-message");
    notices << (label ? label->text() : QString());
    delete bar;
  }
};

// A missing sheet and a missing label both read as an empty string, so a table can expect "no such
// line" with a plain {}.
QString sheetText(QWidget* sheet, const char* key) {
  auto* label = sheet ? sheet->findChild<QLabel*>(key) : nullptr;
  return label ? label->text() : QString();
}

}  // namespace

class MessageTextView : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    auto owned = std::make_unique<RecordingUrlLauncher>();
    // The plain pointer is taken before ownership moves to UrlLauncher; afterwards `owned` is
    // empty. It may be used only as long as that instance is installed.
    launcher = owned.get();
    UrlLauncher::setInstance(std::move(owned));
    HalvixOverlayPresenter::setInstance(&presenter);
    MessageService::setMessenger(new InWindowMessenger(&window));
    // With no fade a spoiler is fully shown right after the click, so its state and pixels can be
    // checked without moving time.
    SpoilerReveal::setFadeDuration(Millis(0));
    window.resize(400, 600);
    QGuiApplication::clipboard()->clear();
  }
  void TearDown() override {
    MessageService::setMessenger(nullptr);
    HalvixOverlayPresenter::setInstance(nullptr);
    UrlLauncher::setInstance(nullptr);
  }

  // Sized by hand as a bubble would do it: first the width, then the height that goes with it. The
  // window owns the view, so a test that makes several deletes each one itself, to keep them from
  // lying on top of each other.
  MessageText* show(const QString& body, bool mine = false, int width = 280) {
    auto* view = new MessageText(body, mine, &window);
    view->resize(width, view->heightForWidth(width));
    view->show();
    return view;
  }
  // A link that wraps has one rectangle per line. The centre of the first is sure to be on the
  // link, whereas the middle of them all might fall between two. Without a rectangle the point
  // lies outside the view, so the press misses.
  static QPoint centreOf(MessageText* view, qsizetype link) {
    const QList<QRectF> rects = view->linkRects(link);
    return rects.isEmpty() ? QPoint(-1, -1) : rects.first().center().toPoint();
  }
  // Time passes between press and release on the fake clock only, so `heldFor` alone decides
  // between a tap and a hold. The events run at the end let an action that the release has queued
  // take place.
  void tapLink(MessageText* view, qsizetype link, Millis heldFor = Millis(80)) {
    const QPoint at = centreOf(view, link);
    QTest::mousePress(view, Qt::LeftButton, {}, at);
    clock.advance(heldFor);
    QTest::mouseRelease(view, Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
  }
  // Drawn without the window background onto a transparent image, so the alpha of a pixel tells
  // how much ink the view itself has put there.
  static QImage paint(QWidget* view) {
    QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view->render(&image, {}, {}, QWidget::DrawChildren);
    return image;
  }
  // The most opaque pixel inside `area`: the middle of a glyph's stroke.
  static QColor inkIn(const QImage& image, const QRect& area) {
    // Starts fully transparent, so an area without ink answers with alpha 0. The edges of a glyph
    // are blended and would give a mixed colour; the most opaque pixel comes closest to the colour
    // the text was drawn in.
    QColor best(Qt::transparent);
    // Cut to the image, because text rectangles rounded outwards can reach a pixel beyond it.
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
      for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x) {
        const QColor c = QColor::fromRgba(image.pixel(x, y));
        if (c.alpha() > best.alpha()) best = c;
      }
    return best;
  }

  // Not owned. It points to the launcher that SetUp installed and is of no use once another one
  // has taken its place.
  RecordingUrlLauncher* launcher = nullptr;
  SheetPresenter presenter;
  QWidget window;
};

TEST_F(MessageTextView, BodiesBecomeBlocksInOrder) {
  using K = MessageText::BlockKind;
  struct Case {
    const char* name;
    QString body;
    std::vector<K> kinds;
    QStringList texts;
  };
  // An empty body that carries only the name of the one it came from, as for a forwarded picture
  // without words.
  const QString forwarded = encodeForwardedBody(QString(), QStringLiteral("Dana"));
  // The name stands in an isolate of its own: its letters cannot reorder the line.
  const QString fromDana = QStringLiteral("Forwarded from ") + QChar(0x2068) + "Dana" + QChar(0x2069);
  // Texts are what the reader sees: the fences and the "js" after them are gone from the code, and
  // the stars from "*hi*", while the HTML stays character for character.
  const std::vector<Case> cases = {
      {"empty", QString(), {}, {}},
      {"a forwarded attachment without caption", forwarded, {K::forward}, {fromDana}},
      {"only a code block", "```\nint x = 1;\n```", {K::code}, {"int x = 1;"}},
      {"text, code, text", "before\n```js\nlet a;\n```\nafter", {K::paragraph, K::code, K::paragraph},
       {"before", "let a;", "after"}},
      {"forwarded text", encodeForwardedBody("*hi* there", "Dana"), {K::forward, K::paragraph},
       {fromDana, "hi there"}},
      // Markup of another kind is just characters.
      {"HTML", "<b>bold?</b> &amp; <a href=\"x\">y</a>", {K::paragraph}, {"<b>bold?</b> &amp; <a href=\"x\">y</a>"}},
      {"line breaks", "one\ntwo", {K::paragraph}, {"one\ntwo"}},
  };
  for (const Case& c : cases) {
    MessageText* view = show(c.body);
    std::vector<K> kinds;
    QStringList texts;
    // Starts below zero so that a first block at the very top passes. After that each block must
    // begin no higher than the one before it ended, which proves both order and freedom from
    // overlap.
    qreal lastBottom = -1;
    for (const auto& b : view->blocks()) {
      kinds.push_back(b.kind);
      texts << b.text;
      EXPECT_GE(b.rect.top(), lastBottom) << c.name;
      lastBottom = b.rect.bottom();
    }
    EXPECT_EQ(kinds, c.kinds) << c.name;
    EXPECT_EQ(texts, c.texts) << c.name;
    // An empty body must claim no space at all, or an attachment without words would get a blank
    // strip.
    if (c.kinds.empty()) {
      EXPECT_EQ(view->sizeHint(), QSize(0, 0)) << c.name;
    }
    delete view;
  }
}

// The forwarded line is in the reader's language: in Arabic it reads right
// to left in a face that has the script, whatever the body is written in.
TEST_F(MessageTextView, TheForwardedLineTakesTheFaceOfTheReadersScript) {
  // The locale is set for the whole application, so it has to be in place before the view builds
  // its forwarded line.
  runTask(LocaleController::instance().setLocale(AppLocale("ar")));
  MessageText* view = show(encodeForwardedBody(QStringLiteral("The heating is set."), QStringLiteral("Riley")));
  const auto blocks = view->blocks();
  // Put back before the first ASSERT. A failed one leaves the test at once and would hand the
  // Arabic locale on to the tests that follow; `blocks` already holds what is needed.
  runTask(LocaleController::instance().setLocale(std::nullopt));
  ASSERT_FALSE(blocks.isEmpty());
  const MessageText::BlockInfo& line = blocks.first();
  ASSERT_EQ(line.kind, MessageText::BlockKind::forward);
  EXPECT_EQ(line.direction, Qt::RightToLeft);
  int arabic = 0;
  const QFontMetricsF metrics(line.font);
  for (const QChar ch : line.text) {
    // Only letters of the Arabic block are checked; the Latin name and the isolate marks around it
    // may come from another face.
    if (ch.unicode() < 0x0600 || ch.unicode() > 0x06FF) continue;
    ++arabic;
    EXPECT_TRUE(metrics.inFont(ch)) << "U+" << QString::number(ch.unicode(), 16).toStdString();
  }
  // Without this the loop would also pass for a line with no Arabic in it, having checked nothing.
  EXPECT_GT(arabic, 0);
  delete view;
}

TEST_F(MessageTextView, RightToLeftTextKeepsCodeLeftToRight) {
  MessageText* view = show(QStringLiteral("مرحبا بالعالم\n```\nprint(1)\n```\nشكرا"));
  const auto blocks = view->blocks();
  ASSERT_EQ(blocks.size(), 3);
  // The message as a whole reads right to left, and so do the paragraphs on both sides of the
  // code. The code keeps its own direction, since reordered brackets would make it unreadable.
  EXPECT_EQ(view->textDirection(), Qt::RightToLeft);
  EXPECT_EQ(blocks[0].direction, Qt::RightToLeft);
  EXPECT_EQ(blocks[1].direction, Qt::LeftToRight);
  EXPECT_EQ(blocks[2].direction, Qt::RightToLeft);
  // The code box spans the width; a short right-to-left line sits at the right.
  EXPECT_EQ(blocks[1].rect.width(), view->width());
  const QImage image = paint(view);
  const QRect firstLine = blocks[0].rect.toAlignedRect();
  // In a view 280 wide, the left 140 pixels of the first line must be empty and the right 140 must
  // have ink. This checks the drawn place, which the reported direction alone would not prove.
  EXPECT_EQ(inkIn(image, firstLine.adjusted(0, 0, -view->width() / 2, 0)).alpha(), 0);
  EXPECT_GT(inkIn(image, firstLine.adjusted(view->width() / 2, 0, 0, 0)).alpha(), 0);
}

TEST_F(MessageTextView, LinksTakeTheColourOfTheirKindAndBubble) {
  const HalvixColors c = hv(&window);
  struct Case {
    const char* name;
    QString body;
    bool mine;
    QColor ink;
    std::optional<QColor> bubbleInk = std::nullopt;  // a bubble the theme draws light, with dark text
  };
  const QColor dark(0x03, 0x20, 0x1D);
  // A plain link in a light bubble of one's own takes the dark text colour, because white would
  // vanish there. A disguised one keeps a warning colour in each of the three settings, with a
  // special one for the light bubble.
  const std::vector<Case> cases = {
      {"a link in another's message", "see https://example.com/page ok", false, c.accent},
      {"a disguised link in another's", "see https://xn--exmple-cua.com/ ok", false, c.warning},
      {"a link in one's own", "see https://example.com/page ok", true, QColor(Qt::white)},
      {"a disguised link in one's own", "see https://xn--exmple-cua.com/ ok", true, QColor::fromRgba(0xFFFFD08A)},
      {"a link in one's own light bubble", "see https://example.com/page ok", true, dark, dark},
      {"a disguised link in one's own light bubble", "see https://xn--exmple-cua.com/ ok", true,
       QColor::fromRgba(MessageText::kSuspiciousOnLightMine), dark},
  };
  for (const Case& k : cases) {
    MessageText* view = show(k.body, k.mine);
    // Given only in the light cases; the others keep the style the view chose for itself from
    // `mine`.
    if (k.bubbleInk) view->setBaseStyle(HalvixPaint::font(HalvixFonts::inter(), 400, MessageText::kBaseSize), k.bubbleInk);
    ASSERT_EQ(view->parsed().links.size(), 1) << k.name;
    const QList<QRectF> rects = view->linkRects(0);
    ASSERT_FALSE(rects.isEmpty()) << k.name;
    const QColor ink = inkIn(paint(view), rects.first().toAlignedRect());
    // Each channel may be off by 24, as even the fullest pixel of a thin stroke can be blended a
    // little. The expected colours lie further apart than that.
    EXPECT_NEAR(ink.red(), k.ink.red(), 24) << k.name;
    EXPECT_NEAR(ink.green(), k.ink.green(), 24) << k.name;
    EXPECT_NEAR(ink.blue(), k.ink.blue(), 24) << k.name;
    delete view;
  }
}

TEST_F(MessageTextView, BoldAndCodeChangeTheirRunsOnly) {
  // The same words take more room in bold; inline code gets a box behind it.
  MessageText* plain = show(QStringLiteral("wwwwwwww"));
  MessageText* bold = show(QStringLiteral("*wwwwwwww*"));
  EXPECT_GT(bold->sizeHint().width(), plain->sizeHint().width());
  MessageText* code = show(QStringLiteral("a `b` c"), true);
  const QImage image = paint(code);
  // The box lies between the glyphs too: somewhere in the middle of the line it is the only ink.
  int translucent = 0;
  // Walks along the middle row of the line. The box behind the code is a faint fill, so its pixels
  // fall between 30 and 70, well below the full ink of a stroke and above an empty background.
  for (int x = 0; x < image.width(); ++x) {
    const QColor px = QColor::fromRgba(image.pixel(x, image.height() / 2));
    if (px.alpha() > 30 && px.alpha() < 70) ++translucent;
  }
  EXPECT_GT(translucent, 2);
}

TEST_F(MessageTextView, SpoilersAreNumberedByParagraphAndHideAgainOnANewText) {
  // A number is the paragraph's place times 1000 plus the spoiler's place in it. "first" is 0;
  // "two" and "three" are 1000 and 1001 and not 2000 and 2001, because the code block between them
  // is not counted as a paragraph.
  MessageText* view = show(QStringLiteral("||first|| ok\n```\ncode\n```\n||two|| and ||three||"));
  for (int number : {0, 1000, 1001}) {
    ASSERT_NE(view->spoiler(number), nullptr) << number;
    EXPECT_FALSE(view->spoiler(number)->isRevealed()) << number;
    EXPECT_EQ(view->spoiler(number)->objectName(), "spoiler-hidden");
  }
  EXPECT_EQ(view->spoiler(1), nullptr);
  SpoilerReveal* two = view->spoiler(1000);
  EXPECT_EQ(two->accessibleState().role, QAccessible::Button);
  // While hidden, the name is the hint and not the words, so a screen reader does not give the
  // secret away. After the click below the name becomes "two".
  EXPECT_EQ(two->accessibleState().name, AppLocalizations::of(view).text(tx::msgTextSpoilerHint));
  // Taken before the click, to compare each block's place with afterwards.
  const auto before = view->blocks();
  const QRect hidden = two->geometry();

  // Clicked within its hit area, since the words may fill only part of the widget's rectangle.
  QTest::mouseClick(two, Qt::LeftButton, {}, two->hitArea().boundingRect().center());
  EXPECT_EQ(view->revealedSpoilers(), QSet<int>{1000});
  EXPECT_TRUE(two->isRevealed());
  EXPECT_EQ(two->objectName(), "spoiler-revealed");
  EXPECT_EQ(two->revealProgress(), 1);
  EXPECT_EQ(two->accessibleState().name, "two");
  EXPECT_FALSE(view->spoiler(1001)->isRevealed());
  // Revealing moves nothing: the hidden text took its own room.
  EXPECT_EQ(two->geometry(), hidden);
  const auto after = view->blocks();
  // Equal sizes are asserted first because the loop reads both lists by the same index.
  ASSERT_EQ(after.size(), before.size());
  for (int i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].rect, before[i].rect);
  // A revealed spoiler lets taps through and has no way back.
  EXPECT_TRUE(two->testAttribute(Qt::WA_TransparentForMouseEvents));

  // The numbers are the same in the edited text, but a number names a place and not the words in
  // it. Revealed places are therefore forgotten, or an edit could show something the reader never
  // uncovered.
  view->setText(QStringLiteral("||first|| ok\n```\ncode\n```\n||two|| and ||three|| edited"));
  EXPECT_TRUE(view->revealedSpoilers().isEmpty());
  // Asked for again by number; the pointer from before the edit is not used any more.
  ASSERT_NE(view->spoiler(1000), nullptr);
  EXPECT_FALSE(view->spoiler(1000)->isRevealed());
}

TEST_F(MessageTextView, AHiddenSpoilerShowsNoneOfItsWords) {
  MessageText* view = show(QStringLiteral("||secret||"));
  SpoilerReveal* spoiler = view->spoiler(0);
  ASSERT_NE(spoiler, nullptr);
  const QRect area = spoiler->geometry();
  // Under the veil the text is blurred: no glyph stroke keeps its full ink.
  const QImage hiddenImage = paint(view);
  // The same bound of 200 is used on both sides: hidden ink stays below it, revealed ink goes
  // above. The second check proves that these words do reach full ink in this place.
  EXPECT_LT(inkIn(hiddenImage, area).alpha(), 200);
  // Reveals the way assistive technology would, with no mouse involved.
  spoiler->accessibleActivate();
  EXPECT_GT(inkIn(paint(view), area).alpha(), 200);
}

TEST_F(MessageTextView, AHoldShowsTheSheetAndATapOpens) {
  MessageText* view = show(QStringLiteral("go to https://example.com/a now"));
  // The longest press that still counts as a tap: one millisecond more and it is a hold.
  tapLink(view, 0, Millis(499));
  EXPECT_EQ(presenter.opened, 0);
  EXPECT_EQ(launcher->opened, QList<QUrl>{QUrl("https://example.com/a")});

  launcher->opened.clear();
  const QPoint at = centreOf(view, 0);
  QTest::mousePress(view, Qt::LeftButton, {}, at);
  // The sheet comes while the button is still down, as soon as the time is up, and does not wait
  // for the release. The release that follows must then not open the link as well.
  clock.advance(MessageText::kHold);
  EXPECT_EQ(presenter.opened, 1);
  QTest::mouseRelease(view, Qt::LeftButton, {}, at);
  QCoreApplication::processEvents();
  EXPECT_TRUE(launcher->opened.isEmpty());

  // A press that leaves the link before it lifts is no tap.
  QTest::mousePress(view, Qt::LeftButton, {}, at);
  // Pressed on the link but let go in the bottom left corner, away from it. The clock does not
  // move in between, so this cannot be taken for a hold.
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(1, view->height() - 1));
  EXPECT_TRUE(launcher->opened.isEmpty());
  // No hold timer may be left running after a release; it would bring up a sheet later with no
  // finger on the link.
  EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(MessageTextView, ATapOpensEachKindItsOwnWay) {
  const AppLocalizations& t = AppLocalizations::of(&window);
  struct Case {
    const char* name;
    QString body;
    QList<QUrl> launched;
    int sheets;
    QString clipboard;
    QStringList notices;
  };
  // Phone numbers lose their spaces on the way to tel:, and an e-mail address gets mailto:. A
  // mention has no address to open, so its name is copied and a notice says so.
  const std::vector<Case> cases = {
      {"web", "https://example.com", {QUrl("https://example.com")}, 0, {}, {}},
      {"e-mail", "write to ann@example.com", {QUrl("mailto:ann@example.com")}, 0, {}, {}},
      {"phone", "call +1 555 010 9999", {QUrl("tel:+15550109999")}, 0, {}, {}},
      {"mention", "hi @bob", {}, 0, "@bob", {t.text(tx::msgTextLinkCopied)}},
      // Disguised: the sheet comes first; dismissed, nothing opens.
      {"suspicious", "https://xn--exmple-cua.com/x", {}, 1, {}, {}},
  };
  for (const Case& c : cases) {
    launcher->opened.clear();
    presenter.opened = 0;
    presenter.notices.clear();
    // With no row to tap, the sheet for the disguised link closes without an answer, and that must
    // count as "do not open".
    presenter.tap.clear();
    QGuiApplication::clipboard()->clear();
    MessageText* view = show(c.body);
    ASSERT_EQ(view->parsed().links.size(), 1) << c.name;
    tapLink(view, 0);
    EXPECT_EQ(launcher->opened, c.launched) << c.name;
    EXPECT_EQ(presenter.opened, c.sheets) << c.name;
    EXPECT_EQ(QGuiApplication::clipboard()->text(), c.clipboard) << c.name;
    EXPECT_EQ(presenter.notices, c.notices) << c.name;
    delete view;
  }
}

TEST_F(MessageTextView, TheSheetTellsWhereTheLinkGoesAndActsByKind) {
  const AppLocalizations& t = AppLocalizations::of(&window);
  struct Case {
    const char* name;
    QString body;
    QString tap;
    QString action;
    QString where;
    QList<QUrl> launched;
    QString clipboard;
    QStringList notices;
  };
  const QString disguised = QStringLiteral("https://xn--exmple-cua.com/x");
  const std::vector<Case> cases = {
      {"web, opened", "https://example.com/a", "link-sheet-open", t.text(tx::msgTextOpenLink),
       t.text(tx::msgTextLinkOpensHost, "example.com"), {QUrl("https://example.com/a")}, {}, {}},
      {"disguised, opened only here", disguised, "link-sheet-open", t.text(tx::msgTextOpenLink),
       t.text(tx::msgTextSuspiciousLink, "xn--exmple-cua.com"), {QUrl(disguised)}, {}, {}},
      {"web, copied as written", "see www.example.com", "link-sheet-copy", t.text(tx::msgTextOpenLink),
       t.text(tx::msgTextLinkOpensHost, "www.example.com"), {}, "www.example.com", {t.text(tx::msgTextLinkCopied)}},
      {"e-mail", "ann@example.com", "link-sheet-open", t.text(tx::msgTextSendEmail), {}, {QUrl("mailto:ann@example.com")}, {},
       {}},
      {"mention, copied", "@bob", "link-sheet-open", t.text(tx::msgTextOpenProfile), {}, {}, "@bob", {t.text(tx::msgTextLinkCopied)}},
      {"phone", "+1 555 010 9999", "link-sheet-open", t.text(tx::msgTextCallNumber), {}, {QUrl("tel:+15550109999")}, {}, {}},
      {"escape", "https://example.com/a", "escape", t.text(tx::msgTextOpenLink), t.text(tx::msgTextLinkOpensHost, "example.com"), {},
       {}, {}},
  };
  for (const Case& c : cases) {
    launcher->opened.clear();
    presenter.opened = 0;
    presenter.notices.clear();
    presenter.tap = c.tap;
    QGuiApplication::clipboard()->clear();
    QString action, where;
    // The texts are read here because the sheet is acted on before present() returns. The lambda
    // writes to `action` and `where` of the current round.
    presenter.onSheet = [&](QWidget* sheet) {
      auto* open = sheet->findChild<QToolButton*>("link-sheet-open");
      action = open ? open->text() : QString();
      where = sheetText(sheet, "link-sheet-where");
    };
    MessageText* view = show(c.body);
    ASSERT_EQ(view->parsed().links.size(), 1) << c.name;
    // Held: the sheet, whatever the kind.
    tapLink(view, 0, MessageText::kHold);
    // Exactly one, also for the disguised link: opening it from the sheet does not ask a second
    // time.
    EXPECT_EQ(presenter.opened, 1) << c.name;
    EXPECT_EQ(action, c.action) << c.name;
    EXPECT_EQ(where, c.where) << c.name;
    EXPECT_EQ(launcher->opened, c.launched) << c.name;
    EXPECT_EQ(QGuiApplication::clipboard()->text(), c.clipboard) << c.name;
    EXPECT_EQ(presenter.notices, c.notices) << c.name;
    delete view;
  }
  // The last lambda refers to variables of a loop that is over, so it must not be called again.
  presenter.onSheet = {};
}

TEST_F(MessageTextView, ALinkThatCannotOpenSaysSo) {
  // This launcher refuses what it is given but still records it. `launcher` from the fixture is no
  // longer the installed one, so the test looks at `refusing`.
  auto owned = std::make_unique<RecordingUrlLauncher>(false);
  RecordingUrlLauncher* refusing = owned.get();
  UrlLauncher::setInstance(std::move(owned));
  MessageText* view = show(QStringLiteral("https://example.com"));
  tapLink(view, 0);
  // The attempt was made; the notice is the answer to its failure and not a check done beforehand.
  EXPECT_EQ(refusing->opened.size(), 1);
  EXPECT_EQ(presenter.notices, QStringList{AppLocalizations::of(view).text(tx::msgTextLinkOpenFailed)});
}

TEST_F(MessageTextView, MessageLinksLeaveOnlyForWebMailAndPhone) {
  struct Case {
    const char* url;
    bool opens;
  };
  const Case cases[] = {
      {"https://example.com/a", true}, {"http://example.com", true}, {"mailto:ann@example.com", true},
      {"tel:+15550109999", true},      {"ftp://example.com/f", false}, {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},  {"halvix://open", false},      {"https://", false},
      {"mailto:", false},
  };
  for (const Case& c : cases) {
    launcher->opened.clear();
    EXPECT_EQ(UrlLauncher::instance().openMessageLink(QUrl(c.url)), c.opens) << c.url;
    // A refused address must not get as far as the launcher; a false result after it had been
    // opened would be too late.
    EXPECT_EQ(launcher->opened.size(), c.opens ? 1 : 0) << c.url;
  }
}

TEST_F(MessageTextView, SelectionStaysInItsParagraphAndCopies) {
  MessageText* view = show(QStringLiteral("hello *world*\n```\ncode\n```\ntail"));
  view->setSelectable(true);
  const auto blocks = view->blocks();
  ASSERT_EQ(blocks.size(), 3);
  // One pixel in from the left at the middle of the first line, so the selection starts before its
  // first letter.
  const QPoint start(1, int(blocks[0].rect.center().y()));
  // Dragging past the paragraph's end selects to its end, never into the code.
  QTest::mousePress(view, Qt::LeftButton, {}, start);
  // Built by hand so that the left button counts as held during the move, which is what makes it a
  // drag. Its target is inside the code block.
  QMouseEvent move(QEvent::MouseMove, QPointF(blocks[1].rect.center()), QPointF(view->mapToGlobal(blocks[1].rect.center().toPoint())),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view, &move);
  QTest::mouseRelease(view, Qt::LeftButton, {}, blocks[1].rect.center().toPoint());
  // The copied text is what is shown, without the stars around "world".
  EXPECT_EQ(view->selectedText(), "hello world");
  view->setFocus();
  QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "hello world");

  // A press in the code box selects nothing.
  QTest::mousePress(view, Qt::LeftButton, {}, blocks[1].rect.center().toPoint());
  QTest::mouseRelease(view, Qt::LeftButton, {}, blocks[1].rect.center().toPoint());
  EXPECT_TRUE(view->selectedText().isEmpty());

  // The menu: Copy (nothing selected yet) and Select all of the paragraph under the pointer.
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, blocks[2].rect.center().toPoint(),
                              view->mapToGlobal(blocks[2].rect.center().toPoint()));
  // Returns with the menu still open, so it can be looked up among the view's children and used.
  QCoreApplication::sendEvent(view, &menuEvent);
  auto* menu = view->findChild<QMenu*>("message-text-menu");
  ASSERT_NE(menu, nullptr);
  auto* copy = menu->findChild<QAction*>("message-text-copy");
  auto* all = menu->findChild<QAction*>("message-text-select-all");
  ASSERT_TRUE(copy && all);
  EXPECT_EQ(copy->text(), AppLocalizations::of(view).text(tx::msgActionCopy));
  EXPECT_FALSE(copy->isEnabled());
  all->trigger();
  menu->close();
  // Select all means the paragraph under the pointer: neither the first paragraph nor the code is
  // included.
  EXPECT_EQ(view->selectedText(), "tail");

  // Turning selection off also drops what was selected, so no highlight is left that cannot be
  // cleared.
  view->setSelectable(false);
  EXPECT_TRUE(view->selectedText().isEmpty());
}

TEST_F(MessageTextView, ParsesAreSharedAndTheOldestGoesFirst) {
  const auto first = MessageTextCache::instance().parsed(QStringLiteral("*a*"));
  // Compared by address: the second call must give the very same parse and not just an equal one.
  EXPECT_EQ(MessageTextCache::instance().parsed(QStringLiteral("*a*")).get(), first.get());
  const auto kept = MessageTextCache::instance().parsed(QStringLiteral("kept"));
  // Together with "*a*" and "kept" this makes kCapacity different bodies, so the cache is exactly
  // full and both are still in it, whatever earlier tests had left there.
  for (int i = 0; i < MessageTextCache::kCapacity - 2; ++i) (void)MessageTextCache::instance().parsed(QString::number(i));
  EXPECT_EQ(MessageTextCache::instance().size(), MessageTextCache::kCapacity);
  // Used again, "*a*" is the most recent; the next new body pushes "kept" out.
  EXPECT_EQ(MessageTextCache::instance().parsed(QStringLiteral("*a*")).get(), first.get());
  (void)MessageTextCache::instance().parsed(QStringLiteral("new"));
  EXPECT_EQ(MessageTextCache::instance().size(), MessageTextCache::kCapacity);
  EXPECT_EQ(MessageTextCache::instance().parsed(QStringLiteral("*a*")).get(), first.get());
  // `kept` still holds the old parse, so its memory cannot have been given to a new one. A
  // different address therefore proves that the body was parsed again.
  EXPECT_NE(MessageTextCache::instance().parsed(QStringLiteral("kept")).get(), kept.get());
}

TEST_F(MessageTextView, TheBubbleSizesItselfToItsContent) {
  window.show();
  HalvixChatBubble bubble(QString(), true, &window);
  bubble.show();
  // Made without a parent; setContent() puts it into the bubble, as the check on parentWidget()
  // shows.
  auto* view = new MessageText(QStringLiteral("short"), true);
  bubble.setContent(view);
  bubble.resize(360, bubble.heightForWidth(360));
  const QRectF r = bubble.bubbleRect();
  EXPECT_EQ(view->parentWidget(), &bubble);
  EXPECT_EQ(view->geometry().topLeft(), (r.topLeft() + QPointF(HalvixChatBubble::kPadH, HalvixChatBubble::kPadV)).toPoint());
  // Short text does not stretch: the view gets the width it asks for, and the bubble closes around
  // it.
  EXPECT_EQ(view->width(), view->sizeHint().width());
  EXPECT_EQ(bubble.heightForWidth(360),
            view->height() + 2 * HalvixChatBubble::kPadV + 2 * HalvixChatBubble::kMargin);
  // Own messages keep to the right edge.
  EXPECT_EQ(int(r.right()), bubble.width());

  // A longer body wraps within the bubble's widest text.
  view->setText(QString(200, u'w').replace(QRegularExpression("(w{9})"), "\\1 "));
  bubble.resize(360, bubble.heightForWidth(360));
  // The widest text is the bubble's maximum less the padding on both sides, even though 360 pixels
  // are on offer.
  EXPECT_EQ(view->width(), HalvixChatBubble::kMaxWidth - 2 * HalvixChatBubble::kPadH);
  EXPECT_GT(view->height(), 60);
  EXPECT_EQ(bubble.heightForWidth(360), view->height() + 2 * HalvixChatBubble::kPadV + 2 * HalvixChatBubble::kMargin);
}

TEST_F(MessageTextView, RandomBodiesLayOutAndPaint) {
  // Markers that may stay unclosed, links, right-to-left words, and half of a surrogate pair,
  // which is no character by itself. Joined at random they give bodies nobody would write on
  // purpose.
  const QStringList pieces = {"*", "_", "~", "`", "```", "||", "\\", "\n", " ", "word", "https://ex.com/p?q=1",
                              "www.a.b", "@name", "a@b.co", "+1 555 010 9999", "مرحبا", "\U0001F600",
                              QString(QChar(0xD83D)), "xn--", "```py\n", "↪ ", QString(QChar(0x2063))};
  // A fixed seed gives the same bodies in each run, so a failure can be repeated.
  QRandomGenerator random(4412);
  // One view takes all 300 bodies in turn, so anything that setText() failed to reset from the
  // last body would show up as well.
  MessageText* view = show(QString());
  view->setSelectable(true);
  for (int round = 0; round < 300; ++round) {
    QString body;
    // The upper bound is not included: 1 to 39 pieces.
    const int n = int(random.bounded(1, 40));
    for (int i = 0; i < n; ++i) body += pieces[int(random.bounded(pieces.size()))];
    view->setText(body);
    const int width = int(random.bounded(20, 320));
    const int height = view->heightForWidth(width);
    ASSERT_GE(height, 0) << qPrintable(body);
    view->resize(width, height);
    (void)paint(view);
    std::set<int> numbers;
    // One pixel of leeway, because the height is a whole number and the blocks are laid out in
    // fractions.
    for (const auto& b : view->blocks()) EXPECT_LE(b.rect.bottom(), height + 1) << qPrintable(body);
    for (qsizetype l = 0; l < view->parsed().links.size(); ++l) (void)view->linkRects(l);
    // The height can be 0, and a random number needs a range of at least one. A click may land on
    // a link; the recording launcher and the presenter take whatever comes of it.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(int(random.bounded(width)), int(random.bounded(std::max(1, height)))));
  }
}
