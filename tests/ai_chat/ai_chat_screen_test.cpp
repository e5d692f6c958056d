// The AI chat room as drawn: the sidebar as a column from 900 px and a
// drawer below, links in answers that open only on a click and only for
// web addresses, the caption's glyphs in Persian, a streamed reply that
// repaints its own row alone, and pictures of every state in light, dark
// and Arabic.

#include "ai_room_world.h"

#include "l10n/keys/msg.h"
#include "l10n/keys/nav.h"
#include "l10n/keys/settings.h"
#include "support/announcements.h"
#include "support/glyph_check.h"
#include "support/painted_runs.h"
#include "support/recording_url_launcher.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/widgets/ai/ai_model_picker_sheet.h"
#include "core/widgets/ai/ai_chat_composer.h"
#include "features/ai_chat/presentation/screens/ai_chat_room_screen.h"
#include "features/ai_chat/presentation/widgets/ai_chat_sidebar.h"
#include "features/ai_chat/presentation/widgets/ai_transcript_view.h"
#include "platform/url_launcher.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QPlainTextEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTextDocument>

#include <vector>

namespace {

// Encodes a solid 200 by 150 picture as real PNG data in memory. Served rooms carry attachment
// bytes as base64 text inside JSON, and the fixture's own picture() decodes the same text back, so
// both roads start from one source.
QString pngBase64(QColor colour) {
  QImage image(200, 150, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return QString::fromLatin1(bytes.toBase64());
}

// Bold text, a fenced code block and a web link in one answer, so a single row shows the three
// kinds of Markdown. It is used both as a stored answer and as the result of a streamed turn.
const char* answerMarkdown =
    "Here is the **lamp** script:\n\n```python\nlamp.on()\nprint('done')\n```\n\nSee [the docs](https://docs.example.test/lamp).";

// Holds one screen at a time on top of the fake backend, hub and panels of AiRoomWorld. A test
// first registers the backend's answers, then calls show(), because the screen starts loading at
// once and show() waits for that load.
class AiChatScreenTest : public AiRoomWorld {
protected:
  // The order matters. The screen was built from ports that the base fixture hands out, so it goes
  // before the base is torn down, and the launcher is static state that would otherwise carry a
  // recording launcher into the next test.
  void TearDown() override {
    screen.reset();
    UrlLauncher::setInstance(nullptr);
    AiRoomWorld::TearDown();
  }
  // The room with a picture turn, a file, and a Markdown answer with a caption.
  void serveRichRoom() {
    QJsonObject user = msg("user", "What is in this picture?");
    // The picture comes with its bytes while the PDF has a name and a size only, so the row has to
    // draw one attachment from data and one from its description.
    user.insert("attachments", QJsonArray{QJsonObject{{"name", "lamp.png"}, {"isImage", true}, {"size", 5000},
                                                      {"bytes", pngBase64(QColor(200, 120, 40))}},
                                          QJsonObject{{"name", "manual-with-a-long-name.pdf"}, {"isImage", false},
                                                      {"size", 2400000}}});
    QJsonObject answer = msg("assistant", answerMarkdown);
    answer.insert("providerName", "Claude");
    QJsonObject spoken = msg("assistant", "The lamp is on.");
    // Four letters of a sound file's header are enough to give the row a voice recording. It is
    // not playable sound, and the tests here don't play it.
    spoken.insert("receivedVoiceBase64", QString::fromLatin1(QByteArray("RIFF").toBase64()));
    // An answer set with on() stays for repeated requests, unlike one given to enqueue(), which
    // serves once. Tests that build several screens in a loop therefore call serveRichRoom() a
    // single time.
    backend.on("GET", "/ChatRoom/rich", ok(roomJson("rich", QJsonArray{user, answer, msg("user", "Is it on?"), spoken})));
    backend.on("GET", "/ChatRoom/getByUserId",
               ok(QJsonArray{roomJson("rich", QJsonArray{msg("user", "What is in this picture?")}),
                             roomJson("r2", QJsonArray{msg("user", "Turn off the heater")})}));
  }
  // The screen takes its ports in its constructor, so adjust has to change them before that. The
  // new screen is built before the assignment destroys an old one, which is why tests that show
  // several screens call screen.reset() in between.
  AiChatRoomScreen& show(const QVariantMap& args, int width = 1100, int height = 720,
                         std::function<void(AiChatRoomPorts&)> adjust = {}) {
    AiChatRoomPorts p = ports();
    if (adjust) adjust(p);
    screen = std::make_unique<AiChatRoomScreen>(args, QString(), p);
    screen->resize(width, height);
    screen->show();
    // An ASSERT can't be used in a function that returns a value, so a load that never ends is
    // recorded as a failure here and the test still goes on with the screen.
    EXPECT_TRUE(driveUntil([&] { return !screen->controller()->isLoading(); }));
    settle();
    return *screen;
  }
  void shot(const QString& name) {
    settle();
    QTest::qWait(350);  // the transcript's glide to its end runs on real time
    const QDir dir = shotDir("ai_chat");
    // The picture is saved for people to look at and is not compared with a reference. This line
    // fails when the file can't be written, not when the drawing has changed.
    EXPECT_TRUE(screen->grab().save(dir.filePath(name + ".png"))) << name.toStdString();
  }
  // Attachments made in the room itself carry their bytes.
  static ComposerAttachment picture() {
    ComposerAttachment a;
    a.name = "lamp.png";
    a.mimeType = "image/png";
    a.bytes = QByteArray::fromBase64(pngBase64(QColor(200, 120, 40)).toLatin1());
    // Read from the decoded bytes, so the stated size always matches the data however the PNG
    // encoder packs it.
    a.sizeBytes = a.bytes->size();
    a.isImage = true;
    return a;
  }
  static ComposerAttachment file() {
    ComposerAttachment a;
    a.name = "manual-with-a-rather-long-name.pdf";
    a.mimeType = "application/pdf";
    a.bytes = QByteArray(2400, 'x');
    a.sizeBytes = 2400;
    return a;
  }
  // Owned by the fixture so that the reference show() returns stays valid until the next show() or
  // reset(). Pointers found with findChild die with it as well.
  std::unique_ptr<AiChatRoomScreen> screen;
};

TEST_F(AiChatScreenTest, SidebarColumnFrom900Drawer899) {
  serveRichRoom();
  // The two widths stand on either side of the limit, so moving it by a single pixel in either
  // direction fails one of them.
  for (int width : {899, 900}) {
    SCOPED_TRACE(width);
    show(QVariantMap{{"roomId", "rich"}}, width);
    // Widgets are found by their object names. Those names are a contract with the screen:
    // renaming one there makes the lookup return null here.
    auto* sidebar = screen->findChild<AiChatSidebar*>("ai-chat-sidebar");
    ASSERT_TRUE(sidebar);
    auto* toggle = screen->findChild<QWidget*>("ai-conversations-toggle");
    if (width >= 900) {
      EXPECT_TRUE(screen->isWide());
      EXPECT_TRUE(sidebar->isVisible());
      EXPECT_EQ(sidebar->width(), 300);
    } else {
      EXPECT_FALSE(screen->isWide());
      EXPECT_FALSE(sidebar->isVisible());
      // At 899 px the sidebar already exists but is hidden. Opening the drawer has to show this
      // same widget, since the pointer found above is checked again.
      screen->openDrawer();
      settle();
      EXPECT_TRUE(sidebar->isVisible()) << "the drawer holds it";
      EXPECT_EQ(sidebar->width(), 300);
    }
    (void)toggle;
    // findChild also returns hidden widgets, so this asks whether the parts are built, not whether
    // they show. The loading skeleton and the credit banner, for example, must exist although the
    // room has loaded and has credit.
    for (const char* key : {"ai-chat-home", "ai-credits-pill", "ai-chat-input", "ai-composer-menu",
                            "ai-composer-send", "ai-composer-conversation", "ai-chat-search", "ai-chat-sidebar-new-chat",
                            "ai-chat-sidebar-settings", "ai-chat-sidebar-heading", "ai-chat-transcript", "ai-chat-thinking",
                            "ai-chat-credit-banner", "ai-chat-loading-skeleton", "ai-chat-hero", "ai-chat-resume-failed",
                            "ai-chat-resume-retry", "ai-chat-resume-new-chat"})
      EXPECT_TRUE(screen->findChild<QWidget*>(key)) << key;
    EXPECT_TRUE(screen->findChild<QWidget*>("ai-chat-back")) << "a room from the route gets a back button";
    screen.reset();
  }
  // Without a room id the narrow header leads with the sidebar toggle.
  show(QVariantMap{{"newChat", true}}, 899);
  EXPECT_TRUE(screen->findChild<QWidget*>("ai-conversations-toggle"));
  EXPECT_FALSE(screen->findChild<QWidget*>("ai-chat-back"));
}

TEST_F(AiChatScreenTest, TheSidebarNamesItsSectionsOnlyWhenBothKindsAreThere) {
  show(QVariantMap{{"newChat", true}}, 1000);
  auto* sidebar = screen->findChild<AiChatSidebar*>("ai-chat-sidebar");
  EXPECT_EQ(sidebar->findChild<QLabel*>("ai-chat-sidebar-heading")->text(), t().text(tx::settingsAiChatSidebarChats));
  EXPECT_TRUE(sidebar->findChild<QLabel*>("ai-chat-sidebar-empty")->isVisible()) << "no rooms yet";
  EXPECT_TRUE(sidebar->findChild<QPushButton*>("ai-chat-sidebar-settings")->text().contains(t().text(tx::navSettings)));
  screen.reset();

  // Registered after the first screen is gone, so that screen has seen an empty list and the next
  // one loads two rooms.
  backend.on("GET", "/ChatRoom/getByUserId",
             ok(QJsonArray{roomJson("a", QJsonArray{msg("user", "Alpha")}), roomJson("b", QJsonArray{msg("user", "Beta")})}));
  // Section names are list items without any flags, neither enabled nor selectable, which tells
  // them from conversation rows. The list is looked up on each call, so the result reflects the
  // current screen.
  auto labels = [&] {
    QStringList out;
    auto* list = screen->findChild<QListWidget*>("ai-chat-sidebar-list");
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->flags() == Qt::NoItemFlags) out << list->item(i)->text();
    return out;
  };
  show(QVariantMap{{"newChat", true}}, 1000);
  // show() waits for the room to load, but the conversations may arrive separately, so they are
  // waited for here before the labels are read.
  ASSERT_TRUE(driveUntil([&] { return screen->controller()->sidebarConversations().size() == 2; }));
  settle();
  EXPECT_TRUE(labels().isEmpty()) << "one kind only: no section names";
  // Pinning one of the two rooms makes one pinned and one recent, the smallest set that has both
  // kinds. The pinned section then comes first, and both names are shown in capitals.
  screen->controller()->togglePinRoom("b");
  settle();
  EXPECT_EQ(labels(), (QStringList{t().text(tx::settingsAiChatSidebarPinned).toUpper(), t().text(tx::settingsAiChatSidebarRecent).toUpper()}));
  // Two menus for two rooms also means that the two section names, which are items in the same
  // list, have none.
  EXPECT_EQ(screen->findChildren<QToolButton*>("ai-chat-sidebar-row-menu").size(), 2) << "each row has its menu";
}

// Two things are crossed here: the direction of the title's own text and the direction of the
// window. An English and an Arabic title in both windows give four rows, so a title that simply
// follows the window fails.
TEST_F(AiChatScreenTest, SidebarRowsReadInTheirOwnDirectionFromTheRowsReadingSide) {
  const QString english = "See you tomorrow.";
  const QString arabic = QString::fromUtf8("أراك غدًا.");
  QList<AiConversation> rooms;
  for (const QString& text : {english, arabic}) {
    AiConversation room;
    room.id = text;
    room.title = text;
    room.messages = {AiChatMessage{"m", AiChatRole::user, text, 0, {}}};
    rooms << room;
  }
  for (const Qt::LayoutDirection window : {Qt::LeftToRight, Qt::RightToLeft}) {
    // A sidebar without a room or backend is enough, since the conversations are handed over
    // directly. A new one is made for each direction, and the direction is set before there are
    // rows.
    AiChatSidebar sidebar({});
    sidebar.setLayoutDirection(window);
    sidebar.resize(AiChatSidebar::columnWidth, 500);
    sidebar.setConversations(rooms, QString());
    sidebar.show();
    settle();
    // The runs come from real painting, so the sidebar has to be shown and settled first.
    const QList<PaintedRun> runs = PaintedRuns::of(&sidebar);
    const QList<QWidget*> rows = sidebar.findChildren<QWidget*>("ai-chat-sidebar-row");
    ASSERT_EQ(rows.size(), 2);
    for (int i = 0; i < rows.size(); ++i) {
      // The runs are taken from the whole sidebar, so the row's rectangle is moved into the
      // sidebar's coordinates before the two are compared.
      const QRectF row(rows[i]->mapTo(&sidebar, QPoint(0, 0)), rows[i]->size());
      // Comparing with an empty list makes a failure print the problems themselves. Row i is
      // paired with room i, so this also relies on the rows being created in the order of the
      // conversations.
      EXPECT_EQ(PaintedRuns::readingProblems(runs, rooms[i].title, row, window), QStringList());
    }
  }
}

// A query reads in its own direction and stands at the window's reading
// start, beside the lens, where the hint stood; the lens and the clear
// button keep the window's sides.
TEST_F(AiChatScreenTest, TheSearchStandsItsQueryAtTheWindowsReadingStart) {
  // Both cases set a query against a window of the opposite direction. With matching directions
  // the test could not tell whether the text or the window had decided.
  struct Case {
    Qt::LayoutDirection window;
    QString query;
    Qt::LayoutDirection reads;
    Qt::Alignment stands;
  };
  for (const Case& c : {Case{Qt::RightToLeft, "lamp", Qt::LeftToRight, Qt::AlignRight},
                        Case{Qt::LeftToRight, QString::fromUtf8("مصباح"), Qt::RightToLeft, Qt::AlignLeft}}) {
    AiChatSidebar sidebar({});
    sidebar.setLayoutDirection(c.window);
    auto* search = sidebar.findChild<QLineEdit*>("ai-chat-search");
    ASSERT_TRUE(search);
    search->setText(c.query);
    EXPECT_EQ(search->layoutDirection(), c.reads) << c.query.toStdString();
    // Alignment is a set of flags, so the wanted side is masked out instead of compared: a
    // vertical flag may be set beside it.
    EXPECT_TRUE(search->alignment() & c.stands) << c.query.toStdString() << " " << int(search->alignment());
    // The sidebar is never shown here, so isVisibleTo() is used in place of isVisible(), which
    // would be false throughout. A missing or hidden button counts as not on the right, but each
    // button is expected on the right in one of the two cases, so its absence still fails.
    const auto onTheRight = [&](const char* key) {
      auto* end = sidebar.findChild<QWidget*>(key);
      return end && end->isVisibleTo(search) && end->geometry().center().x() > search->width() / 2;
    };
    EXPECT_EQ(onTheRight("ai-chat-search-lens"), c.window == Qt::RightToLeft) << "the lens at the window's start";
    EXPECT_EQ(onTheRight("ai-chat-search-clear"), c.window == Qt::LeftToRight) << "the clear button at its end";
  }
}

TEST_F(AiChatScreenTest, EnterSendsAndShiftOrCtrlEnterBreaksTheLine) {
  backend.on("GET", "/ChatRoom/room-1", ok(roomJson("room-1", QJsonArray{msg("user", "Hi"), msg("assistant", "Hello!")})));
  show(QVariantMap{{"roomId", "room-1"}}, 700);
  // The message is expected at the hub further down, so the connection has to be up before
  // anything is sent.
  ASSERT_TRUE(driveUntil([&] { return screen->controller()->hubConnected(); }));
  auto* input = screen->findChild<QPlainTextEdit*>("ai-chat-input");
  ASSERT_TRUE(input);
  auto* live = screen->findChild<QPushButton*>("ai-composer-conversation");
  auto* sendButton = screen->findChild<QPushButton*>("ai-composer-send");
  EXPECT_TRUE(live->isVisible()) << "nothing to send: the live conversation";
  EXPECT_TRUE(live->isEnabled());
  input->setFocus();
  QTest::keyClicks(input, "Lights");
  settle();
  EXPECT_TRUE(sendButton->isVisible());
  EXPECT_FALSE(live->isVisible());
  // Under the app's style as well, each round button is its whole circle.
  for (QPushButton* round : {live, sendButton})
    EXPECT_EQ(round->size(), round->mask().boundingRect().size()) << qPrintable(round->objectName());
  // Qt reports the main key as Key_Return and the keypad's as Key_Enter. One is tried with Shift
  // and the other with Ctrl, and both must add a line without sending.
  QTest::keyClick(input, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(input, "and heater");
  QTest::keyClick(input, Qt::Key_Enter, Qt::ControlModifier);
  QTest::keyClicks(input, "off");
  EXPECT_EQ(screen->controller()->composerText(), "Lights\nand heater\noff");
  EXPECT_GT(input->height(), 40) << "the field grows with its lines";
  EXPECT_TRUE(hubCalls("SendMessage").isEmpty());
  QTest::keyClick(input, Qt::Key_Return);
  ASSERT_TRUE(driveUntil([&] { return !hubCalls("SendMessage").isEmpty(); }));
  // The line breaks have to reach the hub unchanged, not only show in the field.
  EXPECT_EQ(hubCalls("SendMessage").last().arguments.at(0).toObject().value("message").toString(),
            "Lights\nand heater\noff");
  settle();
  EXPECT_TRUE(input->toPlainText().isEmpty());
}

TEST_F(AiChatScreenTest, TheComposerRunsTheWayItsTextDoes) {
  AiChatComposer composer({});
  composer.setLayoutDirection(Qt::RightToLeft);
  // Read anew on each call from the document's default text option, which is where the direction
  // of the whole text is kept.
  auto direction = [&] { return composer.input()->document()->defaultTextOption().textDirection(); };
  EXPECT_EQ(direction(), Qt::RightToLeft) << "nothing typed: the page's way";
  struct Case {
    const char* text;
    Qt::LayoutDirection direction;
  };
  // The first letter with a direction decides. In "42 lamps" the digits are passed over and the
  // "l" makes it left to right. Two spaces have no such letter, so the page's right to left
  // returns, even though the text before was English.
  for (const Case& c : std::vector<Case>{{"Turn on the lamp", Qt::LeftToRight},
                                         {"شغّل المصباح", Qt::RightToLeft},
                                         {"42 lamps", Qt::LeftToRight},
                                         {"  ", Qt::RightToLeft}}) {
    composer.setText(QString::fromUtf8(c.text));
    EXPECT_EQ(direction(), c.direction) << c.text;
  }
}

TEST_F(AiChatScreenTest, APressHeldOnAMessageAsksForItsCopyMenu) {
  AiTranscriptModel model;
  ChatMessage answer;
  answer.role = "assistant";
  answer.text = "The lamp is on.";
  model.setMessages({answer}, "r1");
  AiTranscriptView view(&model, AiTranscriptLook{});
  view.resize(600, 300);
  view.show();
  settle();
  // The spy must be connected before the first press, so that a menu asked for too early would be
  // counted.
  QSignalSpy asked(&view, &AiTranscriptView::contextMenuAsked);
  const QPoint on = view.visualRect(model.index(0, 0)).center();
  QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, on);
  // Both waits are derived from longPressMs, so the test follows when that limit changes: half of
  // it must do nothing, and 100 ms beyond it must ask once. The waits run on real time.
  QTest::qWait(AiTranscriptView::longPressMs / 2);
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, on);
  EXPECT_EQ(asked.count(), 0) << "a click is not a long press";
  QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, on);
  QTest::qWait(AiTranscriptView::longPressMs + 100);
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, on);
  // An ASSERT, because the next line reads the first recorded signal, which does not exist when
  // nothing was asked. Its first argument is the row.
  ASSERT_EQ(asked.count(), 1);
  EXPECT_EQ(asked.first().at(0).toInt(), 0);
}

// As the home box does, the room reads out each new answer once, when it is
// whole, in its words; what a room held when it opened is not read out.
TEST_F(AiChatScreenTest, ANewAnswerIsReadOutOnceAsItsWords) {
  backend.on("GET", "/ChatRoom/r1", ok(roomJson("r1", QJsonArray{msg("user", "Hi"), msg("assistant", "Earlier answer")})));
  // Made before the screen, so that words read out while the room opens would be caught too.
  Announcements said;
  show(QVariantMap{{"roomId", "r1"}}, 800);
  ASSERT_TRUE(driveUntil([&] { return screen->controller()->hubConnected(); }));
  settle();
  EXPECT_FALSE(said.contains("Earlier answer"));
  hub.sendEvent("ReceiveMessage", QJsonArray{QJsonObject{{"chatRoomId", "r1"}, {"message", "Here:\n```yaml\nscene: evening\n```"}}});
  // Two messages were served with the room, so a third means that the pushed answer has arrived.
  ASSERT_TRUE(driveUntil([&] { return screen->controller()->room()->messages.size() == 3; }));
  settle();
  // Filtering and then comparing with a list of one checks two things at once: a second reading
  // would make the list longer, and the words must have the fences removed, with the opening one
  // spoken as "yaml code".
  EXPECT_EQ(said.all().filter("scene: evening"), QStringList{"Here:\nyaml code\nscene: evening"});
}

TEST_F(AiChatScreenTest, MessageButtonsEditCopyAndRegenerateOnlyWhereTheyMayAct) {
  backend.on("GET", "/ChatRoom/room-3",
             ok(roomJson("room-3", QJsonArray{msg("user", "One"), msg("assistant", "A"), msg("user", "Two"),
                                              msg("assistant", "B")})));
  show(QVariantMap{{"roomId", "room-3"}}, 800);
  AiTranscriptView* view = screen->transcript();
  // Asks the delegate for the buttons it places in the row's current rectangle. They are drawn
  // parts of the transcript and not widgets, so findChild can't reach them.
  auto buttons = [&](int row) {
    QStringList out;
    for (const auto& [action, box] : view->transcriptDelegate()->partsFor(row, view->visualRect(view->model()->index(row, 0))).actions)
      out << (action == AiMessageAction::edit ? "edit" : action == AiMessageAction::copy ? "copy" : "regenerate");
    return out;
  };
  EXPECT_EQ(buttons(0), (QStringList{"edit", "copy"}));
  EXPECT_EQ(buttons(1), QStringList{"copy"});
  EXPECT_EQ(buttons(3), (QStringList{"copy", "regenerate"})) << "only the last answer regenerates";

  // A click on copy puts the text on the clipboard; a click on edit takes the question back.
  auto press = [&](int row, AiMessageAction wanted) {
    // Clicks the middle of the button's own box. If the row doesn't offer the wanted action
    // nothing is clicked, and the checks after the call fail.
    for (const auto& [action, box] : view->transcriptDelegate()->partsFor(row, view->visualRect(view->model()->index(row, 0))).actions)
      if (action == wanted) QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
    settle();
  };
  press(1, AiMessageAction::copy);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "A");
  EXPECT_TRUE(harness.snacks.contains(t().text(tx::msgCopiedToClipboard)));
  // Row 2 is the question "Two". Editing it removes that row and the answer after it, so four
  // messages become two and the words go back to the composer.
  press(2, AiMessageAction::edit);
  EXPECT_EQ(screen->controller()->room()->messages.size(), 2);
  EXPECT_EQ(screen->findChild<QPlainTextEdit*>("ai-chat-input")->toPlainText(), "Two");

  // While a turn runs nothing offers edit or regenerate.
  hub.onInvoke("SendMessage", HubAnswer::none());
  ASSERT_TRUE(driveUntil([&] { return screen->controller()->hubConnected(); }));
  // Not awaited, because the hub is set to give no answer and the turn stays open. The text sent
  // is "Two", left in the composer by the edit above.
  fireAndForget(screen->controller()->sendText(), QStringLiteral("test.send"));
  ASSERT_TRUE(driveUntil([&] { return screen->controller()->isBusy(); }));
  settle();
  EXPECT_EQ(buttons(0), QStringList{"copy"});
  EXPECT_EQ(buttons(1), QStringList{"copy"});
}

TEST_F(AiChatScreenTest, LinksOpenOnlyOnAClickAndOnlyForTheWeb) {
  // setInstance() takes ownership, and the raw pointer is kept to read what was recorded. It stays
  // valid until TearDown() replaces the instance.
  auto* launcher = new RecordingUrlLauncher;
  UrlLauncher::setInstance(std::unique_ptr<UrlLauncher>(launcher));
  struct Case {
    QString target;
    int opens;
  };
  const std::vector<Case> cases = {
      {"https://docs.example.test/lamp", 1}, {"file:///etc/passwd", 0}, {"javascript:alert(1)", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.toStdString());
    // One launcher serves all the cases, so its record is emptied before each of them.
    launcher->opened.clear();
    backend.on("GET", "/ChatRoom/link",
               ok(roomJson("link", QJsonArray{msg("user", "Link?"), msg("assistant", "[open me](" + c.target + ")")})));
    show(QVariantMap{{"roomId", "link"}}, 700);
    AiTranscriptView* view = screen->transcript();
    ASSERT_TRUE(view->isVisible());
    // Find the link by sweeping the answer's row.
    const QRect row = view->visualRect(view->model()->index(1, 0));
    // A null point stands for "not found yet", and the loops below stop at the first hit. Steps of
    // 2 px down and 4 px across are finer than the drawn words, so the link can't fall between
    // them.
    QPoint at;
    for (int y = row.top(); y < row.bottom() && at.isNull(); y += 2)
      for (int x = row.left(); x < row.right() && at.isNull(); x += 4)
        if (!view->linkAt(QPoint(x, y)).isEmpty()) at = QPoint(x, y);
    ASSERT_FALSE(at.isNull()) << "the link is drawn";
    EXPECT_EQ(view->linkAt(at).toString(), c.target);
    // A move with no button held is a hover. sendEvent() delivers it before returning, so the
    // tooltip can be read on the next line.
    QMouseEvent move(QEvent::MouseMove, at, view->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &move);
    // The tooltip names the target for refused addresses too, so the reader sees where a link
    // points even when a click does nothing.
    EXPECT_EQ(view->viewport()->toolTip(), c.target) << "the target is shown first";
    EXPECT_TRUE(launcher->opened.isEmpty()) << "nothing opens on render or hover";
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(launcher->opened.size(), c.opens);
    screen.reset();
  }
}

TEST_F(AiChatScreenTest, ThePickerShowsItsRowsAndAnswersTheChosenOne) {
  // One group has two usable models. The locked one has a reason and no models, and it must still
  // appear in the sheet.
  backend.on("GET", "/AiSelection/available",
             ok(QJsonObject{{"managed", QJsonArray{QJsonObject{{"providerId", "openai"}, {"providerName", "OpenAI"},
                                                               {"models", QJsonArray{QJsonObject{{"id", "openai:gpt-4o"}},
                                                                                     QJsonObject{{"id", "openai:gpt-4o-mini"}}}}}}},
                            {"locked", QJsonArray{QJsonObject{{"providerId", "anthropic"}, {"providerName", "Anthropic"},
                                                              {"reason", "needs_upgrade"}}}}}));
  for (const char* suffix : {"light", "dark", "rtl"}) {
    const QString look = QString::fromLatin1(suffix);
    setLook(look == "dark" ? HalvixThemeMode::dark : HalvixThemeMode::light, look == "rtl" ? "ar" : nullptr);
    // Without this port the room opens its real sheet in a panel, which is what the test needs to
    // look at.
    show(QVariantMap{{"newChat", true}}, 700, 720, [](AiChatRoomPorts& p) { p.showModelPicker = nullptr; });
    // The fixed rows are there before the availability answer is. Row 1 has to have its key and be
    // available before the picker opens.
    ASSERT_TRUE(driveUntil([&] { return !screen->controller()->fixedPickerRows()[1].key.isEmpty() &&
                                        screen->controller()->fixedPickerRows()[1].available; }));
    // The task ends when the picker is answered, so awaiting it here would block before the sheet
    // could be examined.
    fireAndForget(screen->controller()->pickModel(), QStringLiteral("test.pick"));
    ASSERT_TRUE(driveUntil([&] { return harness.open() != nullptr; }));
    PanelHarness::Panel* panel = harness.open();
    auto* sheet = panel->widget->findChild<AiModelPickerSheet*>("ai-model-picker");
    ASSERT_TRUE(sheet);
    const QStringList rows = sheet->visibleRowKeys();
    EXPECT_TRUE(rows.contains("auto")) << rows.join("|").toStdString();
    EXPECT_TRUE(rows.contains("cloud"));
    EXPECT_TRUE(sheet->visibleGroupIds().contains("anthropic")) << "a locked provider is listed";
    settle();
    EXPECT_TRUE(panel->widget->grab().save(shotDir("ai_chat").filePath(QString("picker_%1.png").arg(suffix))));
    // The locked row answers why it is locked.
    sheet->toggleGroup("anthropic");
    // Looked up after its group is opened. The served entry lists no models, so the model in this
    // row's name comes from the app, and the name has to follow if the app's choice changes.
    auto* locked = panel->widget->findChild<QWidget*>("ai-picker-row-pick|managed|anthropic|anthropic:claude-3-5-sonnet-latest|");
    ASSERT_TRUE(locked);
    QTest::mouseClick(locked, Qt::LeftButton);
    ASSERT_TRUE(driveUntil([&] { return messenger->text() == t().text(tx::msgModelNeedsUpgrade); }));
    screen.reset();
    // Otherwise harness.open() could return this look's panel in the next round, where a new one
    // is expected.
    harness.panels.clear();
  }
  // The look is set before a screen exists and outlives it, so it is put back for the tests that
  // follow.
  setLook(HalvixThemeMode::light);
}

TEST(AiAnswerLayoutTest, TheSettledHeadEndsAtTheLastBreakOutsideAFence) {
  struct Case {
    const char* markdown;
    qsizetype settled;
  };
  // "First." and two line breaks make 8 characters. A blank line inside an open fence is code and
  // doesn't count, so the third case stays at 8. Once the fence closes, its 13 characters and the
  // blank line after it bring the head to 22.
  const std::vector<Case> cases = {
      {"one line still written", 0},
      {"First.\n\nSecond is", 8},
      {"First.\n\n```\ncode\n\nmore code", 8},
      {"First.\n\n```\ncode\n```\n\nAfter", 22},
      {"a\n\nb\n\n", 6},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AiAnswerLayout::settledLength(QString::fromUtf8(c.markdown)), c.settled) << c.markdown;
}

TEST_F(AiChatScreenTest, PersianCaptionHasEveryGlyph) {
  setLook(HalvixThemeMode::light, "fa");
  ChatMessage reply;
  reply.role = "assistant";
  reply.providerName = t().text(tx::msgAiProviderLocalAi);
  reply.model = "ollama::llama3";
  reply.tokens = 1234;
  // No widget is given, so this yields the language that setLook() has just set.
  const AppLocalizations& fa = AppLocalizations::of(nullptr);
  const QString caption = AiChatRoomController::providerCaption(fa, reply);
  // An empty caption would have no missing glyphs and pass the check below without testing
  // anything.
  ASSERT_FALSE(caption.isEmpty());
  EXPECT_EQ(GlyphCheck::missingGlyphs(caption, AiTranscriptDelegate::captionFont(QFont(), caption)), 0)
      << caption.toStdString();
  setLook(HalvixThemeMode::light);
}

TEST_F(AiChatScreenTest, AStreamedPieceLaysOutOnlyItsOwnRow) {
  serveRichRoom();
  for (const char* suffix : {"light", "dark", "rtl"}) {
    SCOPED_TRACE(suffix);
    const QString look = QString::fromLatin1(suffix);
    setLook(look == "dark" ? HalvixThemeMode::dark : HalvixThemeMode::light, look == "rtl" ? "ar" : nullptr);
    show(QVariantMap{{"roomId", "rich"}});
    // Six words come 200 ms apart and the closing event after a longer pause, which leaves a
    // stretch where the text is there and the turn still runs. The closing text is empty, so the
    // reply is made of the pieces.
    QList<FakePiece> pieces;
    for (int i = 0; i < 6; ++i)
      pieces.append(FakePiece{Millis(200), "data: {\"delta\":\"word" + QByteArray::number(i) + " \"}\n\n"});
    pieces.append(FakePiece{Millis(600), "data: {\"outcome\":\"Success\",\"text\":\"\"}\n\n"});
    backend.enqueue("POST", "/AiPlatform/chat/stream", FakeReply::stream(200, "text/event-stream", pieces));
    AiChatRoomController* c = screen->controller();
    // The picture is what sends this turn to the streaming endpoint. Plain text in an open room
    // goes over the hub.
    ComposerAttachment a;
    a.name = "lamp.png";
    a.mimeType = "image/png";
    a.bytes = QByteArray::fromBase64(pngBase64(Qt::blue).toLatin1());
    a.sizeBytes = a.bytes->size();
    a.isImage = true;
    c->addAttachments({a});
    c->setComposerText("Describe it");
    fireAndForget(c->sendText(), QStringLiteral("test.send"));
    ASSERT_TRUE(driveUntil([&] { return c->room() && c->room()->messages.last().text.contains("word1"); }));
    settle();
    AiTranscriptDelegate* d = screen->transcript()->transcriptDelegate();
    // Counted once the reply has its row and some text, so the layouts of a new row are left out.
    // More than one piece can arrive before the second count, hence an upper limit and not an
    // exact number.
    const int before = d->layoutsMade();
    ASSERT_TRUE(driveUntil([&] { return c->room()->messages.last().text.startsWith("word0 word1 word2"); }));
    settle();
    // The two older rows kept their layout; only the streamed one was laid out again.
    EXPECT_LE(d->layoutsMade() - before, 4);
    EXPECT_TRUE(screen->findChild<QWidget*>("ai-chat-thinking")->isVisible());
    shot("reply_mid_stream_" + look);
    // The turn has to finish before the screen goes, so that the next look starts without a stream
    // still open.
    ASSERT_TRUE(driveUntil([&] { return !c->isBusy(); }));
    screen.reset();
  }
  setLook(HalvixThemeMode::light);
}

TEST_F(AiChatScreenTest, Pictures) {
  serveRichRoom();
  struct Look {
    HalvixThemeMode mode;
    const char* locale;
    const char* suffix;
  };
  // A null locale keeps the default language. Arabic is the one that turns the layout round.
  for (const Look& look : std::vector<Look>{{HalvixThemeMode::light, nullptr, "light"},
                                            {HalvixThemeMode::dark, nullptr, "dark"},
                                            {HalvixThemeMode::light, "ar", "rtl"}}) {
    SCOPED_TRACE(look.suffix);
    setLook(look.mode, look.locale);
    const QString s = QString::fromLatin1(look.suffix);
    show(QVariantMap{{"roomId", "rich"}});
    // Asks for the first stacked widget without a name, so the transcript must be the page it
    // shows, not the hero or the skeleton.
    EXPECT_EQ(screen->findChild<QStackedWidget*>()->currentWidget(), screen->transcript());
    // A turn made here carries its picture and file.
    backend.enqueue("POST", "/AiPlatform/chat/stream",
                    FakeReply::stream(200, "text/event-stream",
                                      {FakePiece{Millis(10), "data: " + QJsonDocument(QJsonObject{{"outcome", "Success"}, {"text", answerMarkdown}, {"model", "gpt-4o"}}).toJson(QJsonDocument::Compact) + "\n\n"}}));
    // A finished attachment turn is stored through this route, so it needs an answer as well.
    backend.on("POST", "/ChatRoom/appendTurn", ok(QJsonObject{{"chatRoomId", "rich"}}));
    screen->controller()->addAttachments({picture(), file()});
    screen->controller()->setComposerText(look.locale ? QStringLiteral("ما هذا المصباح؟") : QStringLiteral("And this lamp?"));
    fireAndForget(screen->controller()->sendText(), QStringLiteral("test.send"));
    ASSERT_TRUE(driveUntil([&] { return !screen->controller()->isBusy(); }));
    shot("wide_room_" + s);
    screen.reset();

    show(QVariantMap{{"roomId", "rich"}}, 520);
    screen->openDrawer();
    shot("narrow_drawer_" + s);
    screen.reset();

    show(QVariantMap{{"newChat", true}}, 520);
    EXPECT_TRUE(screen->findChild<QWidget*>("ai-chat-hero")->isVisible());
    shot("hero_" + s);
    screen.reset();

    // Queued once per look, because a queued reply is used up by the one request it answers.
    backend.enqueue("GET", "/ChatRoom/lost", failure("gone", 404));
    show(QVariantMap{{"roomId", "lost"}}, 700);
    EXPECT_TRUE(screen->findChild<QWidget*>("ai-chat-resume-failed")->isVisible());
    EXPECT_FALSE(screen->findChild<QPlainTextEdit*>("ai-chat-input")->isEnabled());
    shot("resume_failed_" + s);
    screen.reset();

    // The gate is shared by the whole process and is told before the screen is built, so the
    // screen has to start in the blocked state.
    AiCreditGate::instance().noteStatus(QStringLiteral("credit_exhausted"));
    show(QVariantMap{{"roomId", "rich"}}, 700);
    EXPECT_TRUE(screen->findChild<QWidget*>("ai-chat-credit-banner")->isVisible());
    EXPECT_FALSE(screen->findChild<QPlainTextEdit*>("ai-chat-input")->isEnabled());
    EXPECT_FALSE(screen->findChild<QPushButton*>("ai-composer-conversation")->isEnabled());
    shot("credit_blocked_" + s);
    // Without this the next look would begin with the credit used up, and its first turn could not
    // be sent.
    AiCreditGate::instance().noteStatus(std::nullopt);
    screen.reset();
  }
  setLook(HalvixThemeMode::light);
}

}  // namespace
