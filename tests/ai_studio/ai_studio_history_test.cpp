// The two lists of earlier AI conversations: the chat history screen (titles
// and previews, the kinds of a failed load with Retry, delete, a new chat)
// and AI Studio's chat-histories dialog (the cache at once, the server's
// list after it, a card that switches the studio, delete by id while a
// refresh replaces the list, cache rows of any shape).

#include "ai_studio_world.h"

#include "core/design_system/hv_surface.h"
#include "core/services/ai_chat/chat_room_name_store.h"
#include "core/services/chat_db/chat_local_db.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/ai_studio/presentation/controller/ai_chat_rooms_controller.h"
#include "features/ai_studio/presentation/screens/ai_chat_rooms_screen.h"
#include "features/ai_studio/presentation/widgets/ai_chat_histories_dialog.h"
#include "l10n/keys/msg.h"
#include "support/painted_runs.h"

#include <QLabel>
#include <QListView>
#include <QStackedWidget>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Builds a room by the same JSON route as a server reply, so the text tests also go through
// ChatRoom::fromMap. The turns keep the order given, and an empty list gives a room with no
// messages.
ChatRoom roomWith(const QString& id, const QList<std::pair<QString, QString>>& turns, const QString& created = {}) {
  QJsonArray messages;
  for (const auto& [role, text] : turns) messages.append(turnJson(role, text));
  return ChatRoom::fromMap(roomJson(id, messages, created));
}

// Covers three separate rules: the history screen's title, its preview line, and the title in AI
// Studio's dialog. The two titles cut at different lengths, so one can't stand in for the other.
TEST(AiChatHistoryTextsTest, TitlesAndPreviews) {
  const auto t = lookupAppLocalizations(AppLocale(QStringLiteral("en")));
  const QString t45 = QString(45, 'a');
  const QString t46 = QString(46, 'b');
  struct Case {
    const char* label;
    ChatRoom room;
    QString local;
    QString title;
  };
  // The title rows sit on both sides of the cut: 45 characters come back whole, while 46 come back
  // as 42 and one ellipsis character, 43 in all. The "trimmed" row also shows that an assistant's
  // opening turn is passed over for the first user text. The last two rows take the name from the
  // id: "room-abcdef12" gives its last six characters, "cdef12", and "r5" is too short to cut.
  const std::vector<Case> cases = {
      {"a local title wins", roomWith("r1", {{"user", "Question"}}), "Kitchen", "Kitchen"},
      {"45 characters stay", roomWith("r2", {{"user", t45}}), {}, t45},
      {"46 become 42 and an ellipsis", roomWith("r3", {{"user", t46}}), {}, QString(42, 'b') + QStringLiteral("\u2026")},
      {"trimmed", roomWith("r4", {{"assistant", "Hi"}, {"user", "  Lamps?  "}}), {}, "Lamps?"},
      {"no user message: the id's end", roomWith("room-abcdef12", {{"assistant", "Hello"}}), {},
       t->text(tx::msgChatRoomFallbackName, "cdef12")},
      {"a short id stays whole", roomWith("r5", {}), {}, t->text(tx::msgChatRoomFallbackName, "r5")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ChatRoom room = c.room;
    // The date is cleared on a copy, as the case itself is const. The fallback rows are thus
    // checked for a room with no date, whatever roomJson fills in when none is given.
    room.createdDate = QDateTime();
    EXPECT_EQ(AiChatRoomsController::roomTitle(*t, room, c.local), c.title);
  }
  // Raw failure texts are replaced by one translated sentence, but the word "error" alone isn't
  // enough: "An error: nothing special" passes unchanged. In the Markdown rows the fences, hashes,
  // pipes and the table's dashed line disappear, cells are joined by a comma and line breaks
  // become single spaces.
  const std::pair<const char*, QString> previews[] = {
      {"", ""},
      {"Error: model down", t->text(tx::msgAiResponseError)},
      {"The MCP server failed", t->text(tx::msgAiResponseError)},
      {"Exception in tool", t->text(tx::msgAiResponseError)},
      {"An error: nothing special", "An error: nothing special"},
      // An answer's words, never its Markdown.
      {"```yaml\nscene: evening\n```", "yaml code scene: evening"},
      {"# Evening scene\n\n## Steps\n\n| Device | State |\n|---|---|\n| Lamp | Off |",
       "Evening scene Steps Device, State Lamp, Off"},
  };
  for (const auto& [text, shown] : previews) EXPECT_EQ(AiChatRoomsController::previewText(*t, text), shown) << text;

  // The dialog's title keeps 50 characters and adds three full stops after a cut, so 51 characters
  // become 53. Unlike roomTitle it accepts an assistant's text when that is what the room holds,
  // as d1 shows, and an empty room gets a fixed sentence in place of its id.
  const QString f50 = QString(50, 'c');
  const std::pair<ChatRoom, QString> cards[] = {
      {roomWith("d1", {{"assistant", f50}}), f50},
      {roomWith("d2", {{"user", f50 + "d"}}), f50 + "..."},
      {roomWith("d3", {}), t->text(tx::msgEmptyChat)},
  };
  for (const auto& [room, title] : cards) EXPECT_EQ(AiStudioController::historyTitle(*t, room), title);
}

TEST(AiChatHistoryTextsTest, ErrorKinds) {
  const auto t = lookupAppLocalizations(AppLocale(QStringLiteral("en")));
  // The kind is read from the error's text, so these strings are the contract: a change in how
  // exceptions are worded can turn a lost connection into "generic". Status 0 with the
  // no-connection text counts as network, 404 as notfound, and a text with no known sign falls to
  // generic.
  const std::pair<const char*, const char*> kinds[] = {
      {"ApiException(0): No internet connection", "network"},
      {"HttpTransportError: Network unreachable", "network"},
      {"ApiException(404): Not found", "notfound"},
      {"ApiException(500): Server error", "generic"},
      {"std::runtime_error", "generic"},
  };
  for (const auto& [error, kind] : kinds) EXPECT_EQ(AiChatRoomsController::errorKindOf(error), kind) << error;
  EXPECT_EQ(AiChatRoomsController::errorMessage(*t, QStringLiteral("network")), t->text(tx::msgChatHistoryNoConnection));
  EXPECT_EQ(AiChatRoomsController::errorMessage(*t, QStringLiteral("notfound")), t->text(tx::msgChatHistoryUnavailable));
  EXPECT_EQ(AiChatRoomsController::errorMessage(*t, QStringLiteral("generic")), t->text(tx::msgChatHistoryLoadFailed));
}

// Runs the whole history screen against the fake backend. Tests register their replies before
// openScreen, because the load starts with the screen and openScreen returns only once it has
// ended, in success or in failure.
class AiChatRoomsScreenTest : public AiStudioWorld {
protected:
  // An ASSERT in a helper leaves only the helper, so callers wrap this in ASSERT_NO_FATAL_FAILURE
  // to stop the test as well. It doesn't check that the load succeeded, which lets the error tests
  // use it too.
  void openScreen() {
    screen = std::make_unique<AiChatRoomsScreen>(window.get());
    screen->resize(window->size());
    screen->show();
    ASSERT_TRUE(driveUntil([&] { return !screen->controller()->isLoading(); }));
    settle();
  }
  // Labels that are hidden inside the screen are left out, so a title on a page that isn't showing
  // doesn't count. isVisibleTo asks about visibility relative to the screen, not whether the
  // window itself is on display.
  QStringList cardTitles() const {
    QStringList out;
    for (QLabel* l : screen->findChildren<QLabel*>("ai-room-title"))
      if (l->isVisibleTo(screen.get())) out << l->text();
    return out;
  }
  std::unique_ptr<AiChatRoomsScreen> screen;
  // The screen has two owners, this unique_ptr and its parent window. It has to go before the base
  // class tears down its world: a window destroyed first would delete its child, and the
  // unique_ptr would then delete it again.
  void TearDown() override {
    screen.reset();
    AiStudioWorld::TearDown();
  }
};

TEST_F(AiChatRoomsScreenTest, RoomsShowTheirTitlesAndADeleteRemovesTheOneAsked) {
  backend.on("GET", "/ChatRoom/getByUserId",
             ok(QJsonArray{roomJson("a", QJsonArray{turnJson("user", "Where is the kettle?"), turnJson("assistant", "Error: MCP down")}),
                           roomJson("b", QJsonArray{turnJson("user", "Lights off")})}));
  // Saved before the screen opens, so room b is listed as "Evening" although its first user
  // message is "Lights off". Room a has no local name and shows its question.
  ASSERT_TRUE(runTask(ChatRoomNameStore::save("b", "Evening")));
  backend.on("DELETE", "/ChatRoom/a", ok(true));
  ASSERT_NO_FATAL_FAILURE(openScreen());
  EXPECT_EQ(cardTitles(), (QStringList{"Where is the kettle?", "Evening"}));
  const auto previews = screen->findChildren<QLabel*>("ai-room-preview");
  EXPECT_TRUE(std::any_of(previews.begin(), previews.end(), [&](QLabel* l) { return l->text() == t().text(tx::msgAiResponseError); }));
  EXPECT_EQ(screen->scaffold()->pageTitle(), t().text(tx::msgChatHistoryTitle));
  shoot(screen.get(), "history_light");

  auto* card = screen->findChild<QWidget*>("ai-room-card:a");
  ASSERT_TRUE(card);
  card->findChild<QToolButton*>("ai-room-delete")->click();
  // The click only starts the request, so the test waits for the controller's list to shrink from
  // two rooms to one, then checks by id that b is the room left.
  ASSERT_TRUE(driveUntil([&] { return screen->controller()->rooms().size() == 1; }));
  EXPECT_EQ(screen->controller()->rooms()[0].id, "b");
  EXPECT_EQ(backend.requestsTo("/ChatRoom/a").last().query.queryItemValue("userId"), "u1");
  // The wait above watches the controller, not the widgets. Settling lets the cards catch up
  // before their labels are read.
  settle();
  EXPECT_EQ(cardTitles(), QStringList{"Evening"});

  backend.on("DELETE", "/ChatRoom/b", failure("no", 500));
  screen->findChild<QWidget*>("ai-room-card:b")->findChild<QToolButton*>("ai-room-delete")->click();
  // Waits for the failure message and not for the list: the size is 1 before and after a refused
  // delete, so a wait on it would end at once and prove nothing.
  ASSERT_TRUE(driveUntil([&] { return shown().contains(t().text(tx::msgChatRoomDeleteFailed)); }));
  EXPECT_EQ(screen->controller()->rooms().size(), 1) << "a failed delete keeps the room";
  expectOwnUserIdOnly();
}

TEST_F(AiChatRoomsScreenTest, AFailedLoadSaysWhyAndRetryLoadsAgain) {
  struct Case {
    const char* label;
    FakeReply reply;
    QString sentence;
  };
  const std::vector<Case> cases = {
      {"not found", failure("Not found", 404), t().text(tx::msgChatHistoryUnavailable)},
      {"anything else", failure("Broken", 500), t().text(tx::msgChatHistoryLoadFailed)},
  };
  // Each row gets a screen of its own, dropped at the end of the pass, so an error label found
  // here can't be left over from the row before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    backend.on("GET", "/ChatRoom/getByUserId", c.reply);
    ASSERT_NO_FATAL_FAILURE(openScreen());
    auto* text = screen->findChild<QLabel*>("ai-rooms-error-text");
    ASSERT_TRUE(text && text->isVisibleTo(screen.get()));
    EXPECT_EQ(text->text(), c.sentence);
    EXPECT_TRUE(shown().contains(t().text(tx::msgChatRoomsLoadFailed)));
    screen.reset();
  }
  // The 500 reply of the last row is still registered, so this screen opens in its error state and
  // gives the shots something to show.
  ASSERT_NO_FATAL_FAILURE(openScreen());
  const std::pair<HalvixThemeMode, const char*> looks[] = {
      {HalvixThemeMode::light, nullptr}, {HalvixThemeMode::dark, nullptr}, {HalvixThemeMode::light, "ar"}};
  const char* names[] = {"light", "dark", "rtl"};
  // The loop ends in the Arabic look and nothing puts it back, so the retry below runs right to
  // left. Its check compares only the room's own text, which isn't translated.
  for (int i = 0; i < 3; ++i) {
    setLook(looks[i].first, looks[i].second);
    shoot(screen.get(), QStringLiteral("history_error_") + names[i]);
  }
  backend.on("GET", "/ChatRoom/getByUserId", ok(QJsonArray{roomJson("z", QJsonArray{turnJson("user", "Back again")})}));
  screen->findChild<QWidget*>("ai-rooms-retry")->setFocus();
  QTest::mouseClick(screen->findChild<QWidget*>("ai-rooms-retry"), Qt::LeftButton);
  // Both conditions are needed. Before the retry has begun, nothing is loading but the old error
  // kind is still set; waiting on isLoading alone could end there, on the failed state.
  ASSERT_TRUE(driveUntil([&] { return !screen->controller()->isLoading() && !screen->controller()->errorKind(); }));
  settle();
  EXPECT_EQ(cardTitles(), QStringList{"Back again"});
}

TEST_F(AiChatRoomsScreenTest, TheNewChatButtonLeavesOnlyTheChatRoom) {
  backend.on("GET", "/ChatRoom/getByUserId", ok(QJsonArray{}));
  ASSERT_NO_FATAL_FAILURE(openScreen());
  EXPECT_TRUE(cardTitles().isEmpty());
  screen->findChild<QToolButton*>("ai-rooms-new-chat")->click();
  // Comparing the whole list, not just its last entry, also fails if one click pushes the route
  // twice or goes through another page first.
  EXPECT_EQ(navigator.pushed, QStringList{"/dashboard/ai-room"});
}

TEST_F(AiChatRoomsScreenTest, ShotsOfTheListInDarkAndArabic) {
  backend.on("GET", "/ChatRoom/getByUserId",
             ok(QJsonArray{roomJson("a", QJsonArray{turnJson("user", "كيف أضبط المنظم؟"), turnJson("assistant", "افتح الإعدادات.")}),
                           roomJson("b", QJsonArray{turnJson("user", "Lights off at 23:00 please"),
                                                    turnJson("assistant", "Done: every light goes off at eleven tonight, "
                                                                          "and the porch light stays on until midnight.")})}));
  setLook(HalvixThemeMode::dark);
  ASSERT_NO_FATAL_FAILURE(openScreen());
  shoot(screen.get(), "history_dark");
  // The first screen is dropped before the look changes, so the Arabic shot shows a screen built
  // right to left, not one switched over while open.
  screen.reset();
  setLook(HalvixThemeMode::light, "ar");
  ASSERT_NO_FATAL_FAILURE(openScreen());
  shoot(screen.get(), "history_rtl");
}

// Crosses both text directions with both layouts: the English room and the Arabic room are each
// read in an English and in an Arabic screen. A text has to keep its own direction while it starts
// from the side where the card's reading starts.
TEST_F(AiChatRoomsScreenTest, TitlesAndPreviewsReadInTheirOwnDirectionFromTheCardsReadingSide) {
  const std::pair<QString, QString> rooms[] = {{"See you tomorrow.", "Done: every light goes off at eleven."},
                                               {QString::fromUtf8("أراك غدًا."), QString::fromUtf8("افتح الإعدادات.")}};
  backend.on("GET", "/ChatRoom/getByUserId",
             ok(QJsonArray{roomJson("a", QJsonArray{turnJson("user", rooms[0].first), turnJson("assistant", rooms[0].second)}),
                           roomJson("b", QJsonArray{turnJson("user", rooms[1].first), turnJson("assistant", rooms[1].second)})}));
  for (const char* locale : {"en", "ar"}) {
    setLook(HalvixThemeMode::light, locale);
    ASSERT_NO_FATAL_FAILURE(openScreen());
    // Stops the test if the locale didn't turn the layout round, since both passes would then
    // check the same direction.
    ASSERT_EQ(screen->isRightToLeft(), QByteArray(locale) == "ar");
    const QList<PaintedRun> runs = PaintedRuns::of(screen.get());
    for (int i = 0; i < 2; ++i) {
      QWidget* card = screen->findChild<QWidget*>(QStringLiteral("ai-room-card:") + (i == 0 ? "a" : "b"));
      ASSERT_TRUE(card);
      // The runs are taken from the whole screen, so the card's rectangle is mapped into the
      // screen's coordinates before the two are compared.
      const QRectF box(card->mapTo(screen.get(), QPoint(0, 0)), card->size());
      for (const QString& text : {rooms[i].first, rooms[i].second})
        EXPECT_EQ(PaintedRuns::readingProblems(runs, text, box, screen->layoutDirection()), QStringList()) << locale;
    }
    screen.reset();
  }
}

// Sets up the two sources the dialog draws on, rows in the local cache and replies from the fake
// backend, and opens it through a panel harness that stands in for the overlay. Tests seed the
// cache and register replies first, then call open() for the studio and openDialog() for the list.
class AiHistoryDialogTest : public AiStudioWorld {
protected:
  // Ages come from the test clock, so the order is fixed: an age of 5 puts the date 18000 seconds
  // back, behind a room aged 1. The map is made by the studio's own roomMap, and each room has a
  // second turn, "ok", which a later test looks for.
  QVariantMap cachedMap(const QString& id, const QString& text, int hoursAgo) {
    ChatRoom room = roomWith(id, {{"user", text}, {"assistant", "ok"}});
    room.createdDate = clock.nowUtc().addSecs(-3600 * hoursAgo);
    return AiStudioController::roomMap(room, "u1", true);
  }
  void seedCache(const QVariantList& rooms) { ASSERT_TRUE(runTask(ChatLocalDb::saveChatRooms("u1", rooms))); }
  // Looks the dialog up afresh on each call, because a dismiss or a chosen card can take it away
  // between two steps. The result is null when no panel is open or the open one is of another
  // type.
  AiChatHistoriesDialog* dialog() const {
    auto* open = harness.open();
    return open ? qobject_cast<AiChatHistoriesDialog*>(open->widget.get()) : nullptr;
  }
  // Gives an empty list when there is no dialog, so it can be polled at any moment. An empty
  // result alone therefore doesn't prove that a dialog is open and empty.
  QStringList dialogTitles() const { return dialog() ? dialog()->titles() : QStringList(); }
  // A click on a card, or on its delete button.
  void clickCard(int row, bool onDelete) {
    // Cards are rows of a list view, so a click is aimed at a point in the viewport, which is the
    // widget that receives a scroll area's mouse events. The card itself is hit 30 across and 20
    // down from its top left corner.
    QListView* list = dialog()->list();
    const QPoint at = onDelete ? dialog()->deleteRect(row).center()
                               : list->visualRect(list->model()->index(row, 0)).topLeft() + QPoint(30, 20);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  }
  // The dialog as the history button opens it.
  void openDialog() {
    // The lambda captures nothing and takes its pointers as parameters on purpose. The closure is
    // a temporary that is gone after this statement, while the coroutine may still be suspended;
    // parameters are copied into the coroutine's frame, but captures would be left dangling.
    fireAndForget(
        [](AiStudioController* s, PanelHarness* h) -> QCoro::Task<> {
          co_await s->prepareHistoryDialog();
          HalvixOverlayPresenter::Request request;
          // The presenter keeps the build callback, so the studio is held in a QPointer, which
          // becomes null if the studio is destroyed before the callback runs.
          QPointer<AiStudioController> studio = s;
          request.build = [studio](const HalvixOverlayPresenter::Close& close) -> QWidget* {
            return new AiChatHistoriesDialog(studio, [close] { close(QVariant()); });
          };
          (void)co_await h->present(nullptr, std::move(request));
        }(studio.get(), &harness),
        QStringLiteral("test.dialog"));
    ASSERT_TRUE(driveUntil([&] { return dialog() != nullptr; }));
  }
};

TEST_F(AiHistoryDialogTest, TheCacheShowsBeforeTheServerAnswers) {
  seedCache({cachedMap("c1", "Cached newest", 1), cachedMap("c2", "Cached older", 5)});
  backend.on("GET", "/ChatRoom/latest",
             ok(QJsonArray{roomJson("s1", QJsonArray{turnJson("user", "From the server")})}).after(Millis(3000)));
  open();
  openDialog();
  EXPECT_EQ(dialogTitles(), (QStringList{"Cached newest", "Cached older"})) << "at once, newest first";
  // The question is on its way by now, though a slow machine may not have it at the server yet.
  ASSERT_TRUE(driveUntil([&] { return !backend.requestsTo("/ChatRoom/latest").isEmpty(); }));
  const auto asked = backend.requestsTo("/ChatRoom/latest");
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0].query.queryItemValue("userId"), "u1");
  // Goes just past the 3000 ms for which the reply is held, so the cached titles checked above
  // can't have come from the server.
  clock.advance(Millis(3100));
  ASSERT_TRUE(driveUntil([&] { return dialogTitles() == QStringList{"From the server"}; }));
  // The three rows are c1, c2 and s1. The dialog's list is replaced by the server's, while the
  // cache is added to: rooms the server didn't send stay in it.
  const QVariantList cached = runTask(ChatLocalDb::getChatRooms("u1")).value_or(QVariantList());
  EXPECT_EQ(cached.size(), 3) << "the server's rooms are mirrored into the cache";

  const std::pair<HalvixThemeMode, const char*> looks[] = {
      {HalvixThemeMode::light, nullptr}, {HalvixThemeMode::dark, nullptr}, {HalvixThemeMode::light, "ar"}};
  const char* names[] = {"light", "dark", "rtl"};
  // From here the reply comes without delay and holds three rooms dated now, two days ago and nine
  // days ago. The last has no messages, so the shots also show a card with the empty-chat title.
  backend.on("GET", "/ChatRoom/latest",
             ok(QJsonArray{roomJson("s1", QJsonArray{turnJson("user", "From the server")}, clock.nowUtc().toString(Qt::ISODate)),
                           roomJson("s2", QJsonArray{turnJson("user", "كم استهلكنا من الطاقة اليوم؟")},
                                    clock.nowUtc().addDays(-2).toString(Qt::ISODate)),
                           roomJson("s3", QJsonArray{}, clock.nowUtc().addDays(-9).toString(Qt::ISODate))}));
  for (int i = 0; i < 3; ++i) {
    setLook(looks[i].first, looks[i].second);
    // The old dialog has to go first. openDialog waits only until some dialog is there, so one
    // left open would end that wait at once, before the new one was built.
    harness.dismiss();
    settle();
    openDialog();
    ASSERT_TRUE(driveUntil([&] { return dialogTitles().size() == 3; }));
    dialog()->resize(480, dialog()->sizeHint().height());
    shoot(dialog(), QStringLiteral("dialog_") + names[i]);
  }
}

TEST_F(AiHistoryDialogTest, CardsReadInTheirOwnDirectionFromTheCardsReadingSide) {
  const QString english = "See you tomorrow.";
  const QString arabic = QString::fromUtf8("أراك غدًا.");
  seedCache({cachedMap("en", english, 1), cachedMap("ar", arabic, 2)});
  // A reply that never comes keeps the cached rows in place for the whole test. Their ages of one
  // and two hours put English in row 0 and Arabic in row 1 in both passes.
  backend.on("GET", "/ChatRoom/latest", FakeReply::never());
  open();
  for (const char* locale : {"en", "ar"}) {
    setLook(HalvixThemeMode::light, locale);
    harness.dismiss();
    settle();
    openDialog();
    ASSERT_EQ(dialogTitles(), (QStringList{english, arabic}));
    EXPECT_EQ(dialog()->isRightToLeft(), QByteArray(locale) == "ar");
    QListView* list = dialog()->list();
    // Runs and row rectangles are both in the viewport's coordinates here, so no mapping is
    // needed.
    const QList<PaintedRun> runs = PaintedRuns::of(list->viewport());
    for (int row = 0; row < 2; ++row) {
      const QRectF card(list->visualRect(list->model()->index(row, 0)));
      EXPECT_EQ(PaintedRuns::readingProblems(runs, dialogTitles()[row], card, dialog()->layoutDirection()), QStringList())
          << locale;
    }
  }
}

TEST_F(AiHistoryDialogTest, ADeleteDuringABackgroundRefreshRemovesTheRightRoom) {
  seedCache({cachedMap("a", "Room A", 1), cachedMap("b", "Room B", 2), cachedMap("c", "Room C", 3)});
  // The server's list comes while the delete is on its way, in another order and with one more room.
  backend.on("GET", "/ChatRoom/latest",
             ok(QJsonArray{roomJson("d", QJsonArray{turnJson("user", "Room D")}), roomJson("c", QJsonArray{turnJson("user", "Room C")}),
                           roomJson("b", QJsonArray{turnJson("user", "Room B")}), roomJson("a", QJsonArray{turnJson("user", "Room A")})})
                 .after(Millis(500)));
  // The delete takes twice as long as the refresh, which fixes the order of events. At 600 ms the
  // new list is in and the delete is still open; at 1200 ms the delete has answered too.
  backend.on("DELETE", "/ChatRoom/b", ok(true).after(Millis(1000)));
  open();
  openDialog();
  ASSERT_EQ(dialogTitles(), (QStringList{"Room A", "Room B", "Room C"}));
  // Room B is in row 1 at the click, but after the refresh the order is D, C, B, A and row 1 holds
  // C. A delete that remembered the row would take the wrong room; the id still finds B in row 2.
  clickCard(1, true);
  clock.advance(Millis(600));
  ASSERT_TRUE(driveUntil([&] { return dialogTitles().size() == 4; })) << "the refresh replaced the list meanwhile";
  clock.advance(Millis(600));
  ASSERT_TRUE(driveUntil([&] { return dialogTitles().size() == 3; }));
  EXPECT_EQ(dialogTitles(), (QStringList{"Room D", "Room C", "Room A"})) << "B went, whatever its place";
  EXPECT_TRUE(shown().contains(t().text(tx::msgChatDeleted)));
  // The cache is checked as well, since B was in it from the start and the refresh brought B back
  // from the server. If it stayed there, the room would return the next time the dialog opens from
  // the cache.
  const QVariantList cached = runTask(ChatLocalDb::getChatRooms("u1")).value_or(QVariantList());
  for (const QVariant& r : cached) EXPECT_NE(r.toMap().value("id").toString(), "b");
}

TEST_F(AiHistoryDialogTest, ACardSwitchesTheStudioToItsRoom) {
  seedCache({cachedMap("c1", "Cached", 1)});
  backend.on("GET", "/ChatRoom/latest", ok(QJsonArray{roomJson("c1", QJsonArray{turnJson("user", "Cached")})}));
  backend.on("GET", "/ChatRoom/c1",
             ok(roomJson("c1", QJsonArray{turnJson("user", "Cached"), turnJson("assistant", "Fresh answer")})));
  open();
  openDialog();
  ASSERT_TRUE(driveUntil([&] { return dialogTitles() == QStringList{"Cached"}; }));
  clickCard(0, false);
  // "Fresh answer" is only in the reply for the single room; the cached copy ends in "ok" and the
  // list's copy has just the question. Seeing it proves that the click fetched the room itself.
  ASSERT_TRUE(driveUntil([&] { return lastText() == "Fresh answer"; }));
  EXPECT_EQ(studio->room()->id, "c1");
  EXPECT_FALSE(dialog()) << "the dialog closed";
  EXPECT_FALSE(studio->startNewRoom());
}

TEST_F(AiHistoryDialogTest, ACachedCardOpensWithAllItsCachedTurnsWhileTheServerIsAway) {
  seedCache({cachedMap("c1", "Cached question", 1), cachedMap("c2", "Older question", 2)});
  // Both the list and the single room fail, so whatever appears after the click can only come from
  // the cache.
  backend.on("GET", "/ChatRoom/latest", failure("down", 500));
  backend.on("GET", "/ChatRoom/c2", failure("down", 500));
  open();
  openDialog();
  ASSERT_TRUE(driveUntil([&] { return dialogTitles() == QStringList{"Cached question", "Older question"}; }));
  clickCard(1, false);
  ASSERT_TRUE(driveUntil([&] { return studio->room() && studio->room()->id == "c2"; }));
  // The room's id may be set before its fetch has failed. Settling first checks that the cached
  // turns are still there afterwards.
  settle();
  QStringList texts;
  for (const ChatMessage& m : studio->messages()) texts << m.text;
  EXPECT_EQ(texts, (QStringList{"Older question", "ok"}));
}

TEST_F(AiHistoryDialogTest, CacheRowsOfAnyShapeAndAFailedServerLoad) {
  // Three rows that don't fit the usual shape: keys in capitals, a number for the date with text
  // for the messages, and a word for a token count. The test asks that reading them doesn't empty
  // the list, not which of them appear.
  seedCache({QVariantMap{{"Id", "p1"}, {"CreatedDate", "2026-01-02T03:04:05Z"},
                         {"Messages", QVariantList{QVariantMap{{"Role", "user"}, {"SendMessage", "Pascal"}}}}},
             QVariantMap{{"id", "n1"}, {"createdDate", 5}, {"messages", "not a list"}},
             QVariantMap{{"id", "x1"}, {"pureSentTokenCount", "seven"}}});
  backend.on("GET", "/ChatRoom/latest", failure("down", 500));
  open();
  openDialog();
  settle();
  EXPECT_FALSE(dialogTitles().isEmpty()) << "what can be read is shown";
  EXPECT_FALSE(shown().contains(t().text(tx::msgFailedLoadChatHistories))) << "rooms are on hand";
  harness.dismiss();
  // A studio that holds no rooms, with nothing cached either.
  ASSERT_TRUE(runTask(ChatLocalDb::clearChatRooms("u1")));
  // The view goes before the studio it shows, and open() then builds both again. The failure
  // sentence is now expected because neither the memory nor the cache has a room to offer.
  view.reset();
  studio.reset();
  open();
  openDialog();
  ASSERT_TRUE(driveUntil([&] { return shown().contains(t().text(tx::msgFailedLoadChatHistories)); }));
  EXPECT_EQ(dialog()->findChild<QLabel*>("ai-chat-histories-empty")->text(), t().text(tx::msgNoChatHistoryYet));
}

}  // namespace
