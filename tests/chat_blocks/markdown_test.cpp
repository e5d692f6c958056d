// AI replies as formatted text: the sheet's formats on headings, lists,
// tables, quotes and inline code; raw HTML shown as text; links that open
// only for http, https and mailto; pictures from data addresses and from
// the web, with the spinner, the frame and the placeholder, and the
// addresses that are never fetched; code blocks that copy and say which
// code they copy; a streamed reply that keeps its settled parts; what a
// screen reader says of an answer: its words, with its links apart.

#include "support/recording_presenter.h"
#include "support/recording_url_launcher.h"
#include "support/test_world.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_tokens.h"
#include "core/shared/services/network_image.h"
#include "core/widgets/ai/ai_answer_document.h"
#include "core/widgets/ai/ai_answer_reading.h"
#include "core/widgets/ai/ai_chat_markdown.h"
#include "core/widgets/ai/ai_code_block.h"
#include "core/widgets/ai/ai_markdown_body.h"
#include "features/ai_chat/presentation/widgets/ai_transcript_view.h"
#include "l10n/keys/settings.h"
#include "platform/url_launcher.h"

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QContextMenuEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QToolButton>

#include <memory>

namespace {

// Encodes a plain picture of a given size, so a test can recognise it later by its measurements.
QByteArray pngOf(QSize size, QColor colour = Qt::darkMagenta) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The character format at the first occurrence of `text`.
QTextCharFormat formatAt(const QTextDocument& doc, const QString& text) {
  // Finds the first match in the document, so the text has to be unique or its first place the one
  // meant.
  const QTextCursor found = doc.find(text);
  EXPECT_FALSE(found.isNull()) << text.toStdString();
  // A cursor can only be made on a document that isn't const. It is used for reading, so the
  // document stays as it is.
  QTextCursor at(const_cast<QTextDocument*>(&doc));
  // charFormat() describes the character before the cursor. One step past the start therefore
  // reads the first letter of the match; at the start itself it could give the format of the text
  // in front.
  at.setPosition(found.selectionStart() + 1);
  return at.charFormat();
}

// Unlike formatAt, this doesn't report a missing text: the block is then invalid and its format a
// default one.
QTextBlockFormat blockAt(const QTextDocument& doc, const QString& text) {
  return doc.find(text).block().blockFormat();
}

class MarkdownTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    HalvixOverlayPresenter::setInstance(&presenter);
    auto recording = std::make_unique<RecordingUrlLauncher>();
    // Kept before ownership moves to UrlLauncher on the next line. It is valid until TearDown
    // clears the instance.
    launcher = recording.get();
    UrlLauncher::setInstance(std::move(recording));
  }
  void TearDown() override {
    UrlLauncher::setInstance(nullptr);
    HalvixOverlayPresenter::setInstance(nullptr);
    TestWorld::TearDown();
  }
  // Returns a shown body with the Markdown laid out at the given width.
  std::unique_ptr<AiMarkdownBody> body(const QString& markdown, int width = 480) {
    auto b = std::make_unique<AiMarkdownBody>();
    b->setMarkdownText(markdown);
    // The height that fits the width leaves the whole answer in view, so a position in the
    // document can be clicked without scrolling.
    b->resize(width, b->heightForWidth(width));
    b->show();
    // One turn of the event loop lets queued work run before the test looks.
    QTest::qWait(1);
    return b;
  }
  // Turns the event loop (and the clock, by `step`) until `done`.
  bool settleUntil(const std::function<bool()>& done, Millis step = Millis(0)) {
    // At most 200 turns of 10 ms, about two seconds of real time. The test's clock moves by step
    // on each: with 100 ms it can cover 20 seconds, with the default of 0 it stands still.
    for (int i = 0; i < 200; ++i) {
      if (done()) return true;
      clock.advance(step);
      QTest::qWait(10);
    }
    // Looks once more, since the last wait may have brought the change.
    return done();
  }
  // Counts the picture requests that reached the test server and leaves out other traffic.
  int picturesAsked() const {
    int n = 0;
    for (const RecordedRequest& r : backend.requests())
      if (r.path.startsWith("/pictures/")) ++n;
    return n;
  }
  QString at(const QString& path) const { return backend.url(path).toString(); }

  RecordingPresenter presenter;
  RecordingUrlLauncher* launcher = nullptr;
};

}  // namespace

// Draws one answer that holds every kind of element and reads the formats back from the document.
// Colours are compared with the current theme's tokens, not with fixed values.
TEST_F(MarkdownTest, TheSheetFormatsHeadingsListsTablesQuotesAndCode) {
  const HalvixColors c = hv();
  auto b = body("# Big\n\n## Middle\n\n### Small\n\n- first item\n- second item\n\n| Name | Watts |\n|---|---|\n| lamp | 9 |\n\n"
                "> quoted words\n\nsay `lamp.on()` and [docs](https://docs.example.test)\n\n---\n\nplain words");
  const QTextDocument& doc = *b->document();
  const std::vector<std::tuple<const char*, int, int>> headings = {{"Big", 20, 800}, {"Middle", 18, 800}, {"Small", 16, 700}};
  for (const auto& [text, px, weight] : headings) {
    const QTextCharFormat f = formatAt(doc, text);
    EXPECT_EQ(f.property(QTextFormat::FontPixelSize).toInt(), px) << text;
    EXPECT_EQ(f.fontWeight(), weight) << text;
    // Qt's own Markdown import gives headings a relative size step. It has to be gone, so that the
    // pixel size alone decides.
    EXPECT_FALSE(f.hasProperty(QTextFormat::FontSizeAdjustment)) << text;
    EXPECT_EQ(blockAt(doc, text).lineHeight(), 130) << text;
  }
  EXPECT_EQ(formatAt(doc, "plain words").property(QTextFormat::FontPixelSize).toInt(), 15);
  EXPECT_EQ(blockAt(doc, "plain words").lineHeight(), 142);
  EXPECT_EQ(formatAt(doc, "plain words").foreground().color(), c.text);
  EXPECT_TRUE(doc.find("first item").block().textList()) << "a list";

  QTextTable* table = doc.find("lamp").currentTable();
  // The lines below go through this pointer, so the test must stop here if no table was made.
  ASSERT_TRUE(table);
  EXPECT_EQ(table->format().border(), 1);
  EXPECT_EQ(table->format().borderBrush().color(), c.border);
  // Row 0 is the head, so row 1, column 0 is the cell with "lamp".
  const QTextTableCellFormat cell = table->cellAt(1, 0).format().toTableCellFormat();
  EXPECT_EQ(cell.leftPadding(), 10);
  EXPECT_EQ(cell.topPadding(), 6);
  EXPECT_EQ(formatAt(doc, "Watts").fontWeight(), QFont::Bold) << "the head row";
  EXPECT_EQ(formatAt(doc, "lamp").property(QTextFormat::FontPixelSize).toInt(), 14);

  const QTextCharFormat quote = formatAt(doc, "quoted");
  EXPECT_TRUE(quote.fontItalic());
  EXPECT_EQ(quote.foreground().color(), c.textMuted);
  EXPECT_EQ(blockAt(doc, "quoted").background().color(), c.surfaceAlt);
  EXPECT_EQ(blockAt(doc, "quoted").leftMargin(), 15);

  const QTextCharFormat code = formatAt(doc, "lamp.on");
  EXPECT_EQ(code.fontFamilies().toStringList().value(0), "monospace");
  EXPECT_EQ(code.foreground().color(), c.primary);
  EXPECT_TRUE(code.background().style() != Qt::NoBrush);

  const QTextCharFormat link = formatAt(doc, "docs");
  EXPECT_TRUE(link.isAnchor());
  EXPECT_TRUE(link.fontUnderline());
  EXPECT_EQ(link.foreground().color(), c.primary);
  EXPECT_EQ(link.toolTip(), "https://docs.example.test") << "the target shows on hover";
}

// HTML inside a line and HTML as a block of its own are told apart by Markdown, so both forms are
// tried, each with a picture on the test server.
TEST_F(MarkdownTest, RawHtmlIsShownAsTextAndFetchesNothing) {
  const QString reply = "Look <img src=\"" + at("/pictures/html.png") + "\"> and <a href=\"https://evil.test\">here</a>"
                        "\n\n<div><img src=\"" + at("/pictures/block.png") + "\"></div>";
  auto b = body(reply);
  const QString shown = b->document()->toPlainText();
  EXPECT_TRUE(shown.contains("<img src=")) << shown.toStdString();
  EXPECT_TRUE(shown.contains("<a href=\"https://evil.test\">"));
  EXPECT_TRUE(shown.contains("<div>"));
  EXPECT_TRUE(b->pictures().isEmpty());
  // Goes through each run of text in each block, as a link would show as an anchor format on one
  // of them.
  for (QTextBlock block = b->document()->begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it) EXPECT_FALSE(it.fragment().charFormat().isAnchor());
  // Gives a wrongly sent request time to arrive before the count is trusted.
  QTest::qWait(50);
  EXPECT_EQ(picturesAsked(), 0);
}

// Every target is drawn as a link and clicked for real; the launcher's record tells whether it
// went through.
TEST_F(MarkdownTest, OnlyWebAndMailLinksReachTheLauncher) {
  struct Case {
    QString target;
    bool opens;
  };
  // Web and mail addresses pass. Local files, network shares, scripts, unknown schemes and
  // addresses without a scheme are ignored.
  const std::vector<Case> cases = {{"https://docs.example.test/lamp", true}, {"http://example.test/", true},
                                   {"mailto:help@example.test", true},      {"file:///etc/passwd", false},
                                   {"smb://nas/share", false},              {"javascript:alert(1)", false},
                                   {"halvix-x://do", false},                {"relative/page", false}};
  for (const Case& c : cases) {
    launcher->opened.clear();
    auto b = body("Go [there](" + c.target + ") now");
    const QTextCursor found = b->document()->find("there");
    QTextCursor inside(b->document());
    // Two letters into the word, so the point computed from the cursor lies well within the link.
    inside.setPosition(found.selectionStart() + 2);
    const QPoint point = b->cursorRect(inside).center();
    // cursorRect is given in the viewport's coordinates, so the viewport gets the click.
    QTest::mouseClick(b->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    QTest::qWait(1);
    EXPECT_EQ(launcher->opened.size(), c.opens ? 1 : 0) << c.target.toStdString();
  }
}

// One reply holds a picture for each outcome. The numbers below are positions in it: 0 is inline
// data, 1 to 5 go to the test server, and 6 to 14 must be settled without a request.
TEST_F(MarkdownTest, PicturesLoadFramedOrShowTheirPlaceholder) {
  // With a session in place there are credentials that could be sent, which gives the header
  // checks below their point.
  signIn();
  // The delay keeps the picture in its loading state long enough to be seen there.
  backend.on("GET", "/pictures/wide.png", FakeReply::raw(200, pngOf(QSize(1000, 500)), "image/png").after(Millis(500)));
  backend.on("GET", "/pictures/missing.png", FakeReply::raw(404, "no", "text/plain"));
  backend.on("GET", "/pictures/page.png", FakeReply::raw(200, "<html>not a picture</html>", "text/html"));
  // Just over the largest size a picture may have.
  backend.on("GET", "/pictures/huge.png", FakeReply::generatedBody(FakeGenerated{NetworkImage::maxBytes + 1024}));
  // This one ends only through the time-out.
  backend.on("GET", "/pictures/silent.png", FakeReply::never());
  const QString data = "data:image/png;base64," + QString::fromLatin1(pngOf(QSize(40, 30)).toBase64());
  const QString port = QString::number(backend.port());
  // From position 6 on: other loopback, private and link-local hosts, plain http, ftp, an https
  // address on port 1, empty data, a relative path, and data that isn't base64.
  const QString reply = "![dot](" + data + ")\n\n![wide](" + at("/pictures/wide.png") + ")\n\n![gone](" +
                        at("/pictures/missing.png") + ")\n\n![page](" + at("/pictures/page.png") + ")\n\n![huge](" +
                        at("/pictures/huge.png") + ")\n\n![silent](" + at("/pictures/silent.png") +
                        ")\n\n![a](https://127.0.0.2:" + port + "/pictures/a.png)\n\n![b](https://10.0.0.5/pictures/b.png)"
                        "\n\n![c](https://169.254.1.1/pictures/c.png)\n\n![d](http://127.0.0.1:" + port +
                        "/pictures/d.png)\n\n![e](ftp://127.0.0.1/pictures/e.png)\n\n![f](https://127.0.0.1:1/pictures/f.png)"
                        "\n\n![  ](data:image/png;base64,)\n\n![rel](pictures/g.png)\n\n![bad](data:image/png;base64,@@@@)";
  auto b = body(reply);
  using S = AiMarkdownBody::PictureState;
  auto state = [&](int i) { return b->pictures().value(i).state; };
  ASSERT_EQ(b->pictures().size(), 15);
  EXPECT_EQ(state(0), S::shown) << "a data picture at once";
  EXPECT_EQ(b->pictures()[0].image.size(), QSize(40, 30));
  EXPECT_EQ(state(1), S::loading) << "the spinner while it loads";
  const QImage spinner = AiMarkdownBody::spinnerImage(hv());
  EXPECT_EQ(spinner.size(), QSize(120, 120));
  // Checked before the clock moves or a wait follows, so these placeholders come from the address
  // alone and not from a failed download.
  for (int i = 6; i < 15; ++i) EXPECT_EQ(state(i), S::placeholder) << "never fetched: " << b->pictures()[i].address.toString().toStdString();
  EXPECT_EQ(b->pictures()[12].alt.trimmed(), "") << "blank alt: the unavailable text";

  // Steps of 100 ms bring the clock to the 500 ms after which the answer is given.
  ASSERT_TRUE(settleUntil([&] { return state(1) == S::shown; }, Millis(100)));
  EXPECT_LE(b->pictures()[1].image.width(), 360);
  // 1000 by 500 is scaled to a width of 360, and half of that is 180.
  EXPECT_EQ(b->pictures()[1].image.size(), QSize(360, 180)) << "decoded to the frame";
  // No step here: the clock stands still, so the three failures can't be mistaken for time-outs
  // and the silent picture keeps loading.
  ASSERT_TRUE(settleUntil([&] { return state(2) == S::placeholder && state(3) == S::placeholder && state(4) == S::placeholder; }));
  EXPECT_EQ(state(5), S::loading) << "no answer yet";
  // Steps of a second let the time-out pass on the test's clock without waiting for it in real
  // time.
  ASSERT_TRUE(settleUntil([&] { return state(5) == S::placeholder; }, Millis(1000))) << "the time-out";

  QStringList asked;
  for (const RecordedRequest& r : backend.requests()) {
    if (!r.path.startsWith("/pictures/")) continue;
    asked << r.path;
    EXPECT_FALSE(r.hasHeader("authorization")) << r.path.toStdString();
    EXPECT_FALSE(r.hasHeader("cookie")) << r.path.toStdString();
  }
  // The downloads may arrive in any order. After sorting, the comparison also shows that each
  // address was asked for once.
  asked.sort();
  EXPECT_EQ(asked, (QStringList{"/pictures/huge.png", "/pictures/missing.png", "/pictures/page.png", "/pictures/silent.png",
                                "/pictures/wide.png"}));

  // The placeholder carries the picture's words, or says it is unavailable.
  const QFont f;
  const QImage withAlt = AiMarkdownBody::placeholderImage("gone", "Image unavailable", hv(), f);
  const QImage blank = AiMarkdownBody::placeholderImage("   ", "Image unavailable", hv(), f);
  EXPECT_NE(withAlt.size(), blank.size());
  // An alt text of blanks gives the same picture as an empty one.
  EXPECT_EQ(blank, AiMarkdownBody::placeholderImage("", "Image unavailable", hv(), f));
  EXPECT_FALSE(AiMarkdownBody::dataBytes("data:image/png;base64,"));
  // The text is valid base64, so it is its length that gets it refused.
  EXPECT_FALSE(AiMarkdownBody::dataBytes("data:image/png;base64," + QString(AiMarkdownBody::maxDataChars + 4, 'A')));
}

// Follows one copy from the clipboard to the mark on the button, then follows the mark over time
// on the test's clock.
TEST_F(MarkdownTest, ACodeBlockCopiesAndSaysSoForAWhile) {
  AiChatMarkdown reply("Run:\n```SQL\nselect 1;\n```\n```\nplain\n```");
  reply.resize(500, reply.heightForWidth(500));
  reply.show();
  // The prose, the SQL block and the block without a language.
  ASSERT_EQ(reply.segmentCount(), 3);
  auto* block = qobject_cast<AiCodeBlock*>(reply.segmentWidget(1));
  ASSERT_TRUE(block);
  const AppLocalizations& t = AppLocalizations::of(block);
  // The fence says SQL, the label shows it in lower case. The block without a name gets a
  // translated fallback word.
  EXPECT_EQ(block->findChild<QLabel*>("ai-code-language")->text(), "sql");
  EXPECT_EQ(qobject_cast<AiCodeBlock*>(reply.segmentWidget(2))->findChild<QLabel*>("ai-code-language")->text(),
            t.text(tx::settingsAiChatCodeLanguageFallback).toLower());
  EXPECT_EQ(block->body()->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_TRUE(block->body()->isReadOnly());
  auto* copy = block->findChild<QToolButton*>("ai-code-copy");
  QTest::mouseClick(copy, Qt::LeftButton);
  // The line break before the closing fence isn't part of the copied code.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "select 1;");
  EXPECT_TRUE(block->copied());
  EXPECT_TRUE(copy->text().contains(t.text(tx::settingsAiChatCopied)));
  EXPECT_EQ(presenter.lastText(), t.text(tx::settingsAiChatCodeCopied));
  EXPECT_EQ(presenter.shown.back().duration, Millis(1000));
  // Each copy starts a timer of 1400 ms. The first copy is at 0 and the second at 700, so the mark
  // is still there at 1399 and goes at 1400 with the first timer. The second timer ends at 2100
  // and finds nothing to clear.
  clock.advance(Millis(700));
  QTest::mouseClick(copy, Qt::LeftButton);  // a second copy starts a second timer
  clock.advance(Millis(699));
  EXPECT_TRUE(block->copied());
  clock.advance(Millis(1));
  EXPECT_FALSE(block->copied()) << "the first timer clears the mark early";
  EXPECT_TRUE(copy->text().contains(t.text(tx::settingsAiChatCopy)));
  clock.advance(Millis(700));
  EXPECT_FALSE(block->copied());

  // A comment that crosses lines keeps its colour on each of them.
  AiCodeBlock spanning("x = 1 /* one\ntwo */ y", "c");
  spanning.show();
  // Highlighting is done from the event loop, so the formats exist only after a short wait.
  QTest::qWait(20);
  const QTextBlock second = spanning.body()->document()->findBlockByNumber(1);
  QColor atStart;
  QColor atY;
  for (const QTextLayout::FormatRange& r : second.layout()->formats()) {
    if (r.start == 0) atStart = r.format.foreground().color();
    if (r.start <= 7 && r.start + r.length > 7) atY = r.format.foreground().color();
  }
  EXPECT_EQ(atStart, hv().textMuted) << "the comment goes on";
  // No colour range covers y, so the colour was never set and is still invalid.
  EXPECT_FALSE(atY.isValid()) << "y after it is plain";
}

// Compares widget addresses across updates. A part that is rebuilt would lose its selection and
// scroll position, so only what changed may be replaced.
TEST_F(MarkdownTest, AStreamedReplyKeepsItsSettledParts) {
  AiChatMarkdown reply("Intro words\n```py\nprint(1)\n```\nThe tail");
  QWidget* intro = reply.segmentWidget(0);
  QWidget* code = reply.segmentWidget(1);
  QWidget* tail = reply.segmentWidget(2);
  reply.setText("Intro words\n```py\nprint(1)\n```\nThe tail grows");
  EXPECT_EQ(reply.segmentWidget(0), intro);
  EXPECT_EQ(reply.segmentWidget(1), code);
  EXPECT_EQ(reply.segmentWidget(2), tail) << "the last prose part takes its new text in place";
  EXPECT_EQ(static_cast<AiMarkdownBody*>(tail)->markdownText(), "The tail grows");
  // The new fence isn't closed yet, but it already counts as a code block, so code can appear
  // while it streams in.
  reply.setText("Intro words\n```py\nprint(1)\n```\nThe tail grows\n```js\nlet");
  EXPECT_EQ(reply.segmentCount(), 4);
  EXPECT_EQ(reply.segmentWidget(0), intro);
  EXPECT_TRUE(qobject_cast<AiCodeBlock*>(reply.segmentWidget(3)));
  reply.setText("Short");
  EXPECT_EQ(reply.segmentCount(), 1);
  // A shorter text drops the parts it no longer needs and reuses the first prose widget, though
  // its words are new.
  EXPECT_EQ(reply.segmentWidget(0), intro);
}

// Covers the answer rendered straight into a text document, without the widgets that load
// pictures.
TEST_F(MarkdownTest, PaintedAnswersNeverReadPicturesFromDisk) {
  QImage red(50, 50, QImage::Format_RGB32);
  red.fill(Qt::red);
  const QString path = dir.filePath("local.png");
  ASSERT_TRUE(red.save(path, "PNG"));
  const QString data = "data:image/png;base64," + QString::fromLatin1(pngOf(QSize(30, 20)).toBase64());
  QTextDocument doc;
  AiChatMarkdownStyle style;
  style.font.setPixelSize(14);
  // The same file is named twice, as a file address and as a bare path, beside a data picture that
  // is allowed.
  AiChatMarkdown::render(doc, "![file](" + QUrl::fromLocalFile(path).toString() + ") ![path](" + path + ") ![data](" + data + ")",
                         style);
  const auto pictureOf = [&](const QString& name) {
    // Asks the document for the picture stored under the name that the Markdown used.
    return doc.resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>();
  };
  // The file is 50 by 50, so a picture of that size would mean it was read from disk.
  EXPECT_NE(pictureOf(QUrl::fromLocalFile(path).toString()).size(), QSize(50, 50)) << "the placeholder, not the file";
  EXPECT_NE(pictureOf(path).size(), QSize(50, 50));
  EXPECT_EQ(pictureOf(data).size(), QSize(30, 20));
}

// Puts the reply view inside the transcript's list and checks its place, its menu and its updates.
TEST_F(MarkdownTest, TheRoomsTranscriptShowsAnswersThroughTheReplyView) {
  AiTranscriptModel model;
  ChatMessage question;
  question.role = "user";
  question.text = "Show me the scene";
  ChatMessage answer;
  answer.role = "assistant";
  answer.text = "Here it is:\n```js\nscene.start()\n```\nMore words";
  model.setMessages({question, answer}, "r1");
  AiTranscriptView view(&model, AiTranscriptLook{});
  view.resize(700, 500);
  view.show();
  // The widget for an answer is made some time after the view is shown, so the test waits for it
  // to be visible.
  ASSERT_TRUE(settleUntil([&] { return view.replyWidget(1) && view.replyWidget(1)->isVisible(); }));
  EXPECT_FALSE(view.replyWidget(0)) << "the user's words stay painted";
  AiChatMarkdown* reply = view.replyWidget(1);
  ASSERT_EQ(reply->segmentCount(), 3);
  EXPECT_TRUE(qobject_cast<AiCodeBlock*>(reply->segmentWidget(1)));
  const QRect row = view.visualRect(model.index(1));
  EXPECT_TRUE(row.contains(reply->geometry())) << "inside its row";
  // The row must be at least as high as the reply, or the next message would cover its end.
  EXPECT_GE(row.height(), reply->height());

  // A right click on the answer's words asks for the message's menu.
  QSignalSpy asked(&view, &AiTranscriptView::contextMenuAsked);
  auto* words = qobject_cast<AiMarkdownBody*>(reply->segmentWidget(0));
  ASSERT_TRUE(words);
  // The event goes to the viewport of the innermost widget, where a real click would land. It has
  // to find its way up to the view, which reports row 1.
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), words->viewport()->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(words->viewport(), &menu);
  ASSERT_EQ(asked.count(), 1);
  EXPECT_EQ(asked.first().at(0).toInt(), 1);

  // A streamed piece: the settled parts keep their widgets.
  QWidget* first = reply->segmentWidget(0);
  answer.text += " and more";
  // The same room and the same messages, with a longer last text: this must count as an update,
  // not as a new conversation.
  model.setMessages({question, answer}, "r1");
  ASSERT_TRUE(settleUntil([&] { return reply->text().endsWith("and more"); }));
  EXPECT_EQ(reply->segmentWidget(0), first);
  EXPECT_EQ(view.replyWidget(1), reply);
}

// What a reader says of an answer: headings and paragraphs as lines, list
// items with their marks, a table's cells row by row, code under its
// language, pictures by their description; never the Markdown itself.
TEST_F(MarkdownTest, AnAnswerReadsAsItsWordsWithItsLinksApart) {
  const QString answer = QStringLiteral(
      "# Evening scene\n\nDim the **lights**, then:\n\n- Lamp off\n- Blinds `down`\n\n1. First\n2. Second\n\n"
      "| Device | State |\n|---|---|\n| Lamp | Off |\n| Blinds | Down |\n\n"
      "```yaml\nscene: evening\n  lights: dim\n```\n\nSee [the guide](https://example.com/guide) for more.");
  EXPECT_EQ(AiAnswerReading::plainText(answer),
            "Evening scene\nDim the lights, then:\n• Lamp off\n• Blinds down\n1. First\n2. Second\n"
            "Device, State\nLamp, Off\nBlinds, Down\nyaml code\nscene: evening\n  lights: dim\nSee the guide for more.");
  // The links are listed apart because the plain text keeps their words but not their addresses.
  EXPECT_EQ(AiAnswerReading::links(answer), (QList<AiAnswerLink>{{"the guide", QUrl("https://example.com/guide")}}));
  // A link cut into styles is one link, and the drawn answer places each
  // link where its words begin.
  const QString two = QStringLiteral("Read [the **full** guide](https://example.com/a) or [this](https://example.com/b).");
  EXPECT_EQ(AiAnswerReading::links(two), (QList<AiAnswerLink>{{"the full guide", QUrl("https://example.com/a")},
                                                              {"this", QUrl("https://example.com/b")}}));
  const AiAnswerDocument drawn(two, QFont());
  // The rectangles of the links exist only once the answer is laid out. The width of 1000 keeps
  // both links on one line, which the comparison of left and right edges relies on.
  drawn.layOut(1000);
  const QList<AiAnswerDocument::Link> placed = drawn.links();
  ASSERT_EQ(placed.size(), 2);
  EXPECT_EQ(placed[0].text, "the full guide");
  EXPECT_EQ(placed[1].text, "this");
  // The word "Read" stands before the link, so it can't start at the left edge.
  EXPECT_GT(placed[0].rect.left(), 0);
  EXPECT_GT(placed[1].rect.left(), placed[0].rect.right());
  EXPECT_EQ(drawn.linkAt(placed[1].rect.center()), QUrl("https://example.com/b"));
  // The preview is the plain text with each run of line breaks and blanks made into one space,
  // down to the indent inside the code.
  EXPECT_EQ(AiAnswerReading::preview(answer),
            "Evening scene Dim the lights, then: • Lamp off • Blinds down 1. First 2. Second Device, State Lamp, Off "
            "Blinds, Down yaml code scene: evening lights: dim See the guide for more.");

  struct Case {
    QString markdown;
    QString said;
  };
  // Small cases for one rule each: emphasis marks vanish, raw HTML stays, a fence without a
  // language is called "Code", a picture becomes its alt text, task boxes become signs, and a rule
  // is silent.
  for (const Case& c : {Case{"*Just* words, `inline` and __strong__.", "Just words, inline and strong."},
                        Case{"<b>raw</b> stays", "<b>raw</b> stays"},
                        Case{"```\nx = 1\n```", "Code\nx = 1"},
                        Case{"![A lamp at dusk](https://example.com/lamp.png)", "A lamp at dusk"},
                        Case{"- [x] Lights\n- [ ] Blinds", "• ☑ Lights\n• ☐ Blinds"},
                        Case{"> Quoted\n\n---\n\nAfter the rule", "Quoted\nAfter the rule"}})
    EXPECT_EQ(AiAnswerReading::plainText(c.markdown), c.said) << qPrintable(c.markdown);
}

// In the AI room the answer's row reads as its words with its link as a link
// object that opens it, and each code block's button says what it copies.
TEST_F(MarkdownTest, TheRoomsAnswerReadsAsTextWithItsLinkAndNamedCopyButtons) {
  AiTranscriptModel model;
  ChatMessage question;
  question.role = "user";
  question.text = "What can you do?";
  ChatMessage answer;
  answer.role = "assistant";
  // Holds one code block with a language and one without, for the two forms of the button's name.
  answer.text = "## Steps\n\n| Device | State |\n|---|---|\n| Lamp | Off |\n\n```yaml\nscene: evening\n```\n\n"
                "```\nplain\n```\n\nRead [the guide](https://example.com/guide).";
  model.setMessages({question, answer}, "r1");
  AiTranscriptView view(&model, AiTranscriptLook{});
  view.resize(700, 600);
  view.show();
  ASSERT_TRUE(settleUntil([&] { return view.replyWidget(1) && view.replyWidget(1)->isVisible(); }));
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
  ASSERT_GE(list->childCount(), 2);
  // The children of the list are its rows, so child 1 is the answer.
  QAccessibleInterface* row = list->child(1);
  EXPECT_EQ(row->role(), QAccessible::ListItem);
  EXPECT_EQ(row->text(QAccessible::Name),
            "Steps\nDevice, State\nLamp, Off\nyaml code\nscene: evening\nCode\nplain\nRead the guide.");
  // This look sets no action labels, so there are no buttons beside the link. The next test sets
  // them and finds its buttons among the row's children.
  ASSERT_EQ(row->childCount(), 1) << "one link object";
  QAccessibleInterface* link = row->child(0);
  EXPECT_EQ(link->role(), QAccessible::Link);
  EXPECT_EQ(link->text(QAccessible::Name), "the guide");
  EXPECT_FALSE(link->state().invisible || link->state().offscreen);
  // Pressing through the accessibility interface must open the address just as a click does.
  link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(launcher->opened, QList<QUrl>{QUrl("https://example.com/guide")});
  EXPECT_EQ(list->child(0)->childCount(), 0) << "the question has no links";

  QStringList copies;
  for (QToolButton* copy : view.replyWidget(1)->findChildren<QToolButton*>("ai-code-copy"))
    copies << QAccessible::queryAccessibleInterface(copy)->text(QAccessible::Name);
  EXPECT_EQ(copies, (QStringList{"Copy the yaml code", "Copy the code"}));
}

// From the keyboard the room's answer gives up its link: Tab from the list
// lands on it, Enter opens it, and a reader hears the link; the parts of the
// answer on screen say their words (never the document's frame marks) and
// the code its language; the answer's own Copy and Regenerate are buttons in
// the tree; the Menu key acts on the turn in view.
TEST_F(MarkdownTest, TheRoomsAnswerIsReachedAndReadFromTheKeyboard) {
  AiTranscriptModel model;
  ChatMessage older;
  older.role = "assistant";
  older.text = "An older answer.";
  ChatMessage question;
  question.role = "user";
  question.text = "How do I set the evening scene?";
  ChatMessage answer;
  answer.role = "assistant";
  answer.text = "| Device | State |\n|---|---|\n| Lamp | Off |\n\n```yaml\nscene: evening\n```\n\n"
                "Read [the scenes guide](https://example.com/scenes).";
  QList<ChatMessage> turns;
  // Twelve older turns make the list longer than the view, so the answer, at index 13, is reached
  // by scrolling.
  for (int i = 0; i < 12; ++i) turns << older;
  turns << question << answer;
  model.setMessages(turns, "r1");
  AiTranscriptLook look;
  // Names the buttons under a message; these names are what the row's button children carry.
  look.actionLabel = [](AiMessageAction a) {
    return a == AiMessageAction::copy ? QStringLiteral("Copy") : a == AiMessageAction::regenerate ? QStringLiteral("Regenerate") : QStringLiteral("Edit");
  };
  QWidget window;
  window.resize(700, 600);
  auto* view = new AiTranscriptView(&model, look, &window);
  view->setGeometry(0, 0, 700, 560);
  // Gives the keyboard somewhere to go after the transcript, so that leaving the last link can be
  // seen.
  auto* after = new QLineEdit(&window);
  after->setGeometry(0, 565, 700, 30);
  window.show();
  window.activateWindow();
  // Key presses follow the focus, and a window has focus only while it is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  const int last = model.rowCount() - 1;
  view->scrollToBottom();
  ASSERT_TRUE(settleUntil([&] { return view->replyWidget(last) && view->replyWidget(last)->isVisible(); }));
  QTest::qWait(50);

  // No part of the answer on screen is a nameless stop, nor carries the
  // document's own marks.
  for (QWidget* w : view->replyWidget(last)->findChildren<QWidget*>()) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    // Hidden parts and parts that can't take the focus are no stops for the keyboard, so they may
    // go without a name.
    if (!iface || w->focusPolicy() == Qt::NoFocus || !w->isVisible()) continue;
    const QString name = iface->text(QAccessible::Name);
    EXPECT_FALSE(name.trimmed().isEmpty()) << w->metaObject()->className() << " " << w->objectName().toStdString();
    // Qt's text documents mark the start and end of a frame or table with U+FDD0 and U+FDD1. The
    // table in this answer brings them in, and a reader must not be given them.
    EXPECT_FALSE(name.contains(QChar(0xFDD0)) || name.contains(QChar(0xFDD1))) << name.toStdString();
    if (QAccessibleTextInterface* text = iface->textInterface()) {
      const QString all = text->text(0, text->characterCount());
      EXPECT_FALSE(all.contains(QChar(0xFDD0)) || all.contains(QChar(0xFDD1))) << w->objectName().toStdString();
    }
  }
  auto* code = view->replyWidget(last)->findChild<QWidget*>("ai-code-body");
  ASSERT_TRUE(code);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(code)->text(QAccessible::Name), "yaml code");

  // In reading order: the code's Copy and the code, then the link.
  view->setFocus(Qt::TabFocusReason);
  AiMarkdownBody* body = nullptr;
  // The number of stops before the link isn't fixed here: up to six Tab presses, ending at the
  // first prose part that gets the focus.
  for (int i = 0; i < 6 && !body; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    body = qobject_cast<AiMarkdownBody*>(QApplication::focusWidget());
  }
  ASSERT_TRUE(body) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nobody");
  QAccessibleInterface* focused = QAccessible::queryAccessibleInterface(body);
  // While the link has the focus, the prose widget presents itself as that link, with the link's
  // words as its name.
  EXPECT_EQ(focused->role(), QAccessible::Link);
  EXPECT_EQ(focused->text(QAccessible::Name), "the scenes guide");
  QTest::keyClick(body, Qt::Key_Return);
  EXPECT_EQ(launcher->opened, QList<QUrl>{QUrl("https://example.com/scenes")});
  QTest::keyClick(body, Qt::Key_Tab);
  EXPECT_NE(QApplication::focusWidget(), body) << "past the last link, the keyboard goes on";

  // The answer's buttons, in the tree, pressed as the mouse presses them.
  QSignalSpy pressed(view, &AiTranscriptView::actionPressed);
  QAccessibleInterface* row = QAccessible::queryAccessibleInterface(view)->child(last);
  ASSERT_TRUE(row);
  QStringList buttons;
  for (int i = 0; i < row->childCount(); ++i)
    if (QAccessibleInterface* child = row->child(i); child->role() == QAccessible::Button) {
      buttons << child->text(QAccessible::Name);
      EXPECT_FALSE(child->state().offscreen) << child->text(QAccessible::Name).toStdString();
      // Only this button is pressed, so exactly one signal is expected below.
      if (child->text(QAccessible::Name) == "Regenerate") child->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
  EXPECT_EQ(buttons, (QStringList{"Copy", "Regenerate"}));
  ASSERT_EQ(pressed.count(), 1);
  EXPECT_EQ(pressed.first().at(0).toInt(), last);
  EXPECT_EQ(pressed.first().at(1).value<AiMessageAction>(), AiMessageAction::regenerate);

  // The Menu key, before any arrow, asks for the menu of the turn in view.
  QSignalSpy asked(view, &AiTranscriptView::contextMenuAsked);
  view->setFocus(Qt::OtherFocusReason);
  // With no current row, the view has to choose the turn itself, and it takes the last one, which
  // is in view.
  view->setCurrentIndex(QModelIndex());
  QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(0, 0), view->mapToGlobal(QPoint(0, 0)));
  QApplication::sendEvent(view, &menu);
  ASSERT_EQ(asked.count(), 1);
  EXPECT_EQ(asked.first().at(0).toInt(), last);
  // The signal carries a position on the screen. Mapped back, it must lie inside the viewport, so
  // the menu opens over the transcript.
  EXPECT_TRUE(view->viewport()->rect().contains(view->viewport()->mapFromGlobal(asked.first().at(1).toPoint())));
}
