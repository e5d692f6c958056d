// The open conversation as the Messages screen runs it: the composer sends
// into the page's rows and the hub's echo confirms them, a received message
// lands in the page, and the message menu, deletions and the selection act
// on the rows through the dialogs a user answers.

#include "messages_screen_world.h"

#include "support/access_tree.h"
#include "support/announcements.h"

#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/locale_controller.h"
#include "features/calls/services/call_history_store.h"
#include "core/shared/services/signalr/dms_signalr_service.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_root.h"
#include "features/messages/data/dm_message_merge.h"
#include "features/messages/presentation/controller/chat_thread_controller.h"
#include "features/messages/presentation/controller/chat_thread_session.h"
#include "features/messages/presentation/screens/chat_thread_opener.h"
#include "features/messages/presentation/screens/chat_thread_screen.h"
#include "features/messages/presentation/widgets/thread_list_model.h"
#include "features/messages/presentation/widgets/thread_row_delegate.h"
#include "l10n/keys/msg.h"

#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyleOptionViewItem>
#include <QTest>

#include <memory>

namespace {

// Answers every dialog or sheet by pressing the button of a name.
class AnsweringPresenter : public HalvixOverlayPresenter {
public:
  // Object name of the widget to click in the next panel. A test sets it before the action that
  // asks; when the panel has no child of that name, nothing is clicked and the request ends as if
  // dismissed.
  QString press;
  QStringList asked;  // the names of the requests, in order
  QCoro::Task<QVariant> present(QWidget*, Request request) override {
    asked << request.name;
    QVariant result;
    bool closed = false;
    // The panel is owned here and goes when the call ends. Its close callback writes to result and
    // closed by reference, so both are declared before it and outlive it.
    std::unique_ptr<QWidget> panel(request.build([&](const QVariant& r) {
      result = r;
      closed = true;
    }));
    if (auto* button = panel->findChild<QWidget*>(press)) {
      QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    // An answer counts only if the callback ran during the click. Otherwise the caller gets an
    // invalid QVariant, which is how a request without an answer looks to it.
    co_return closed ? result : QVariant();
  }
  // Takes ownership of the bar and deletes it at once, so no snack bar stays over the page or
  // waits for its time to run out.
  void showSnackBar(QWidget*, QWidget* bar, Millis) override { delete bar; }
};

// Runs one signed-in user, "me", against a scripted hub and backend. SetUp brings the controller
// and the hub connection up, a test then opens the thread with "amy", and from there it drives the
// page, the session or the hub and reads the rows back from the page's model.
class ChatThreadSessionTest : public MessagesScreenWorld {
protected:
  void SetUp() override {
    MessagesScreenWorld::SetUp();
    themeRoot = std::make_unique<AppThemeRoot>();
    themeRoot->start();
    runTask(AppTheme::setMode(HalvixThemeMode::light));
    // These calls get an empty list, so a thread opens without server history and its rows come
    // from the local database or from events. A test that needs another answer scripts the same
    // name again after this.
    for (const char* quiet : {"Typing", "MarkRead", "AcknowledgeReceived", "GetMessages", "GetMessagesSince"})
      chatHub.onInvoke(quiet, HubAnswer::ok(QJsonArray{}));
    // Success without a message in it: a sent row gets its server id only when the test pushes the
    // DirectMessageSent event itself.
    chatHub.onInvoke("SendMessage", HubAnswer::ok());
    // Notes each delete as "messageId:deleteForEveryone", for example "m1:true", so one string
    // shows both which message was deleted and how far the deletion reached.
    backend.on("DELETE", "/DirectMessage/message", [this](const RecordedRequest& r) {
      deletes << r.query.queryItemValue("messageId") + ":" + r.query.queryItemValue("deleteForEveryone");
      return ok(QJsonValue(true));
    });
    // The presenter is registered by raw pointer while the fixture owns it, so TearDown has to
    // unregister it before the fixture is destroyed.
    HalvixOverlayPresenter::setInstance(&presenter);
    make();
    ASSERT_TRUE(startAndSettle());
    opener = std::make_unique<ChatThreadOpener>(controller.get(), &screen);
    ASSERT_TRUE(opener->session()->isReady());
    // The tests push hub events as soon as the thread is open, so the connection has to stand
    // before any of them starts.
    ASSERT_TRUE(driveUntil(clock, [] { return DMSSignalRService::instance().connected(); }));
  }
  void TearDown() override {
    // The page was built on the opener's host, so it goes first and the opener after it. The
    // dialogs and the theme follow once no page is left to use them, and the world comes down
    // last.
    page.reset();
    opener.reset();
    HalvixOverlayPresenter::setInstance(nullptr);
    themeRoot.reset();
    MessagesScreenWorld::TearDown();
  }

  // Opens the conversation with amy and shows it. The given rows are saved under owner "me" and
  // peer "amy" before the open, because the hub answers with no history and the database is then
  // their only source.
  void openAmy(const QVariantList& rows = {}) {
    if (!rows.isEmpty()) {
      ASSERT_TRUE(runTask(ChatLocalDb::saveMessages("me", "amy", rows)));
    }
    ASSERT_TRUE(drive(opener->thread()->open(QVariantMap{{"userId", "amy"}, {"displayName", "Amy Lee"}})));
    page = std::make_unique<ChatThreadScreen>(opener->host());
    page->resize(900, 700);
    page->show();
    // Lets the show and layout events run, so that row rectangles and focus are settled when a
    // test asks for them.
    QTest::qWait(30);
  }
  // Gives an empty map for a key the model does not hold, so a test can check that a row is gone
  // with isEmpty().
  QVariantMap rowOf(const QString& key) const {
    const int i = page->model()->indexOfKey(key);
    return i < 0 ? QVariantMap{} : page->model()->rowAt(i).data.toMap();
  }
  // A stored message between the two sides: from "me" it goes to "amy", from anyone else to "me".
  // It is stamped a minute back, so an event stamped with the current time is newer than it.
  QVariantMap sent(const QString& id, const QString& from, const QString& body) const {
    return {{"id", id}, {"messageId", id}, {"from", from}, {"to", from == "me" ? "amy" : "me"}, {"body", body},
            {"timestamp", clock.nowUtc().addSecs(-60).toString(Qt::ISODate)}, {"isDelivered", true}};
  }

  AnsweringPresenter presenter;
  std::unique_ptr<AppThemeRoot> themeRoot;
  QWidget screen;
  std::unique_ptr<ChatThreadOpener> opener;
  std::unique_ptr<ChatThreadScreen> page;
  // Filled by the DELETE handler of SetUp in the order the requests arrive. A test that runs
  // several deletions clears it between them.
  QStringList deletes;
};

}  // namespace

// Follows one message through its states, a typed row first and then the same row under its server
// id, and ends with a reply below it.
TEST_F(ChatThreadSessionTest, TheComposerSendsIntoThePageAndTheEchoAndReplyLandThere) {
  openAmy();
  // The composer is checked for null before the search, so a page without one fails the assertion
  // below with its message instead of crashing.
  auto* input = page->composer() ? page->composer()->findChild<QPlainTextEdit*>() : nullptr;
  ASSERT_NE(input, nullptr) << "the page carries the composer";
  input->setFocus();
  QTest::keyClicks(input, "hello amy");
  QTest::keyClick(input, Qt::Key_Return);
  QList<HubInvocation> sends;
  ASSERT_TRUE(driveUntil(clock, [&] {
    // The hub's list holds every call so far and is read again on each poll, so the matches start
    // from nothing each time. Without this a send could be counted twice.
    sends.clear();
    for (const auto& i : chatHub.invocations())
      if (i.target == "SendMessage") sends << i;
    return !sends.isEmpty();
  }));
  ASSERT_EQ(sends.size(), 1);
  EXPECT_EQ(sends.first().arguments[0].toString(), "amy");
  EXPECT_EQ(sends.first().arguments[1].toString(), "hello amy");
  // The row is in the page before any echo was sent, so it comes from the send itself and not from
  // the hub.
  ASSERT_EQ(page->model()->count(), 1);
  EXPECT_EQ(page->model()->rowAt(0).data.value("body").toString(), "hello amy");

  // The echo brings the id m1 but no local id, so the waiting row has to be recognised from the
  // other fields. Afterwards the model finds it under m1, and a count that stays at 1 shows that
  // no second row was added.
  chatHub.sendEvent("DirectMessageSent",
                    QJsonArray{QJsonObject{{"id", "m1"}, {"from", "me"}, {"to", "amy"}, {"body", "hello amy"},
                                           {"timestamp", clock.nowUtc().toString(Qt::ISODateWithMs)}}});
  ASSERT_TRUE(driveUntil(clock, [this] { return page->model()->indexOfKey("m1") >= 0; }));
  EXPECT_EQ(page->model()->count(), 1) << "the echo confirms the row in place";

  // Stamped one second after the current time, so the reply is newer than the echoed message and
  // has to be the last row.
  chatHub.sendEvent("DirectMessageReceived",
                    QJsonArray{QJsonObject{{"id", "m2"}, {"from", "amy"}, {"to", "me"}, {"body", "hi back"},
                                           {"timestamp", clock.nowUtc().addSecs(1).toString(Qt::ISODateWithMs)}}});
  ASSERT_TRUE(driveUntil(clock, [this] { return page->model()->indexOfKey("m2") >= 0; }));
  EXPECT_EQ(page->model()->rowAt(page->model()->count() - 1).data.value("body").toString(), "hi back");
}

// For a screen reader: what the other side writes into the open
// conversation is in the tree with its text and is read out with who wrote
// it; the user's own message is not.
TEST_F(ChatThreadSessionTest, AMessageThatComesInIsInTheTreeAndAnnounced) {
  openAmy({sent("m1", "amy", "earlier")});
  // Created after the opening, since the check below expects exactly one announcement and the
  // stored message m1 must not add to it.
  Announcements said;
  chatHub.sendEvent("DirectMessageSent",
                    QJsonArray{QJsonObject{{"id", "m2"}, {"from", "me"}, {"to", "amy"}, {"body", "mine"},
                                           {"timestamp", clock.nowUtc().toString(Qt::ISODateWithMs)}}});
  chatHub.sendEvent("DirectMessageReceived",
                    QJsonArray{QJsonObject{{"id", "m3"}, {"from", "amy"}, {"to", "me"}, {"body", "hi back"},
                                           {"timestamp", clock.nowUtc().addSecs(1).toString(Qt::ISODateWithMs)}}});
  // m3 is sent after m2, so once it is in the page the user's own message has been through as
  // well. Only then does a single announcement prove that "mine" was kept silent.
  ASSERT_TRUE(driveUntil(clock, [this] { return page->model()->indexOfKey("m3") >= 0; }));
  EXPECT_FALSE(AccessTree::named(page.get(), "hi back").isEmpty());
  ASSERT_EQ(said.all().size(), 1) << qPrintable(said.all().join('|'));
  // The name read out is the displayName given when the thread was opened, not the user id "amy"
  // that the event carries.
  EXPECT_EQ(said.all().first(), "Amy Lee: hi back");
}

TEST_F(ChatThreadSessionTest, TheMenuOffersByRowAndDeletesThroughTheAnsweredDialog) {
  openAmy({sent("m1", "me", "mine"), sent("m2", "amy", "theirs")});
  ChatThreadSession& session = *opener->session();
  const QList<MessageMenuAction> mine = session.menuActionsFor(rowOf("m1"));
  const QList<MessageMenuAction> theirs = session.menuActionsFor(rowOf("m2"));
  // Edit and info belong to the user's own messages, so m1 has both and m2 has neither.
  EXPECT_TRUE(mine.contains(MessageMenuAction::edit) && mine.contains(MessageMenuAction::info));
  EXPECT_FALSE(theirs.contains(MessageMenuAction::edit) || theirs.contains(MessageMenuAction::info));
  // A row still being sent has a localId and no id. Pin is not offered for it, as there is no
  // server id yet to pin by.
  QVariantMap unsent{{"localId", "c1"}, {"from", "me"}, {"to", "amy"}, {"body", "sending"}};
  EXPECT_FALSE(session.menuActionsFor(unsent).contains(MessageMenuAction::pin));

  // Select enters selection mode with that one row.
  ASSERT_TRUE(drive(session.perform(MessageMenuAction::select, rowOf("m2"))));
  EXPECT_TRUE(page->selectionMode());
  EXPECT_EQ(page->model()->selectedKeys().size(), 1);
  // Leaves selection mode again, so the deletions below start from the page's normal state.
  page->setSelectionMode(false);

  // Cancel keeps the row; the own row offers both reaches, the peer's only "for me".
  struct Case {
    const char* id;
    const char* press;
    // Name the request must carry. An empty one skips that check, which the two cases of the
    // peer's message use.
    const char* dialog;
    QString sentDelete;  // empty: nothing sent
  };
  // The order matters: for each message the cancelling case comes first, because the confirming
  // one removes the row that rowOf has to find.
  const Case cases[] = {
      {"m1", "thread-delete-cancel", "thread-delete-scope", ""},
      {"m1", "thread-delete-for-everyone", "thread-delete-scope", "m1:true"},
      {"m2", "halvix-dialog-cancel", "", ""},
      {"m2", "halvix-dialog-confirm", "", "m2:false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + c.press);
    // Both records are emptied per case, so each comparison sees only what this one press caused.
    deletes.clear();
    presenter.asked.clear();
    presenter.press = QString::fromLatin1(c.press);
    ASSERT_TRUE(drive(session.perform(MessageMenuAction::deleteMessage, rowOf(c.id))));
    if (*c.dialog) {
      EXPECT_EQ(presenter.asked, QStringList{c.dialog});
    }
    EXPECT_EQ(deletes, c.sentDelete.isEmpty() ? QStringList{} : QStringList{c.sentDelete});
    // The row must be gone exactly when a delete was sent: m1 is still there after the cancel and
    // missing after "m1:true".
    EXPECT_EQ(page->model()->indexOfKey(c.id) >= 0, c.sentDelete.isEmpty());
  }
}

// Hit testing is checked against real row geometry, with points measured from the bubble's edges
// so that they hold wherever the layout puts the bubble.
TEST_F(ChatThreadSessionTest, ATapActsOnThePartOfTheRowUnderIt) {
  QVariantMap quoted = sent("m2", "me", "sure");
  quoted.insert("reply", QVariantMap{{"id", "m1"}, {"from", "amy"}, {"body", "coming?"}});
  QVariantMap failed = sent("m3", "me", "lost");
  failed.insert("sendStatus", "failed");
  QVariantMap voice = sent("v1", "amy", "");
  voice.insert("type", "voice");
  voice.insert("audio", "AAAA");
  QVariantMap reacted = sent("m4", "amy", "nice");
  reacted.insert("reactions", QVariantList{QVariantMap{{"userId", "amy"}, {"emoji", "👍"}}});
  openAmy({sent("m1", "amy", "coming?"), quoted, voice, reacted});
  // A send that failed here is never in the database with its state.
  opener->session()->rows().add(failed);
  QTest::qWait(20);
  ASSERT_EQ(rowOf("m3").value("sendStatus").toString(), "failed");
  auto* delegate = qobject_cast<ThreadRowDelegate*>(page->list()->itemDelegate());
  ASSERT_NE(delegate, nullptr);
  // The same page is turned round rather than built again, so the second pass also shows that the
  // hit areas follow a change of direction.
  for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    page->setLayoutDirection(direction);
    QTest::qWait(30);
    // Takes a point inside the bubble, counted from its top left corner or, with fromRight,
    // inwards from its right edge. For the offset (28, 28) the second form gives x = right - 28
    // and y = top + 28.
    const auto hitAt = [&](const QString& key, QPoint offsetInBubble, bool fromRight) {
      const QModelIndex index = page->model()->index(page->model()->indexOfKey(key));
      const QRect row = page->list()->visualRect(index);
      const QRect bubble = delegate->bubbleRect(row, index);
      const QPoint p = fromRight ? QPoint(bubble.right() - offsetInBubble.x(), bubble.top() + offsetInBubble.y())
                                 : bubble.topLeft() + offsetInBubble;
      return delegate->hitTest(row, index, p);
    };
    const bool rtl = direction == Qt::RightToLeft;
    // The quote and the failed mark are probed from the left in both directions, while the voice
    // row is probed from the side its play button starts on, which changes with the direction.
    EXPECT_EQ(hitAt("m2", QPoint(30, 20), false).part, ThreadRowDelegate::Part::quote);
    EXPECT_EQ(hitAt("m3", QPoint(20, 16), false).part, ThreadRowDelegate::Part::failed);
    EXPECT_EQ(hitAt("v1", QPoint(28, 28), rtl).part, ThreadRowDelegate::Part::voicePlay);
    // Same height as the play button but 150 px in: past the button, yet still on the bubble.
    EXPECT_EQ(hitAt("v1", QPoint(150, 28), rtl).part, ThreadRowDelegate::Part::bubble);
    const QModelIndex chips = page->model()->index(page->model()->indexOfKey("m4"));
    const QRect row = page->list()->visualRect(chips);
    const QRect bubble = delegate->bubbleRect(row, chips);
    // The chips hang below the bubble, so this point lies 14 px under its bottom edge and 12 px in
    // from the starting side. hitTest has to find it although bubbleRect does not contain it.
    const ThreadRowDelegate::Hit chip =
        delegate->hitTest(row, chips, QPoint(rtl ? bubble.right() - 12 : bubble.left() + 12, bubble.bottom() + 14));
    EXPECT_EQ(chip.part, ThreadRowDelegate::Part::chip);
    EXPECT_EQ(chip.emoji, QStringLiteral("👍"));
  }
}

// A row drawn into a picture of the page (a painter that starts left to right)
// reads as it does on screen: the time keeps its place beside the mark.
TEST_F(ChatThreadSessionTest, ARowReadsInItsOwnDirectionWhicheverPainterDrawsIt) {
  runTask(LocaleController::instance().setLocale(AppLocale("ar")));
  openAmy({sent("m1", "amy", "coming?"), sent("m2", "me", "yes")});
  page->setLayoutDirection(Qt::RightToLeft);
  QTest::qWait(30);
  auto* delegate = qobject_cast<ThreadRowDelegate*>(page->list()->itemDelegate());
  ASSERT_NE(delegate, nullptr);
  for (const char* key : {"m1", "m2"}) {
    const QModelIndex index = page->model()->index(page->model()->indexOfKey(key));
    QStyleOptionViewItem option;
    // initFrom copies the layout direction of the viewport, which it has from the page. The
    // assertion below makes sure the option really says right to left before anything is drawn.
    option.initFrom(page->list()->viewport());
    // The row's rectangle is moved to the origin because the image is only as large as the row. At
    // its place in the list, a lower row would be painted outside the image.
    option.rect = QRect(QPoint(0, 0), page->list()->visualRect(index).size());
    ASSERT_EQ(option.direction, Qt::RightToLeft);
    // Paints the same option twice with only the painter's own direction changed. The image starts
    // transparent, so any differing pixel comes from the delegate.
    const auto drawn = [&](Qt::LayoutDirection painter) {
      QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      QPainter p(&image);
      p.setLayoutDirection(painter);
      delegate->paint(&p, option, index);
      return image;
    };
    EXPECT_TRUE(drawn(Qt::LeftToRight) == drawn(Qt::RightToLeft)) << key;
  }
  // The locale controller is one shared instance, so the Arabic set above is taken back here and
  // does not reach the tests that follow.
  runTask(LocaleController::instance().setLocale(std::nullopt));
}

// Needs no fixture, since liveOf decides from the row's data alone, without a view or a session.
TEST(ThreadRowBodies, OnlyBodiesThatShowOtherwiseThanTypedGetALiveText) {
  using Live = ThreadRowDelegate::Live;
  // The pairs sit close to the border: dots between digits and a single asterisk show as typed and
  // need no live text, while a closed pair of asterisks, a link and escaped asterisks do not.
  const struct {
    const char* body;
    Live live;
  } cases[] = {
      {"plain words", Live::none},
      {"meet at 8.40, platform 4", Live::none},
      {"*bold* move", Live::text},
      {"see https://example.org/x", Live::text},
      {"Escaped \\*stars\\* stay literal.", Live::text},  // the backslashes are not shown
      {"a lone * star", Live::none},
  };
  for (const auto& c : cases) {
    MessageArea::Row row;
    row.kind = MessageArea::Row::Kind::message;
    row.data = QVariantMap{{"id", "m"}, {"from", "amy"}, {"body", QString::fromUtf8(c.body)}};
    EXPECT_EQ(ThreadRowDelegate::liveOf(row), c.live) << c.body;
  }
}

TEST_F(ChatThreadSessionTest, EventsBeforeAColdOpeningsHistoryApplyOverItAndTheWaitShowsAsLoading) {
  // The history is slow to come; meanwhile the peer edits, deletes and reacts.
  chatHub.onInvoke("GetMessages", HubAnswer::none());
  // Started 30 seconds ago, which puts the call between m1 (40 seconds) and m2 (20 seconds). It is
  // known locally from the start, so it could show before the messages do.
  CallHistoryStore::instance().add(CallHistoryLog{.id = "c1", .peerId = "amy", .startedAt = clock.nowUtc().toLocalTime().addSecs(-30)});
  // Started without being waited for, as the opening cannot finish while GetMessages has no
  // answer. The page is built in the meantime, unlike in openAmy, to show the waiting state.
  auto opening = startVoid(opener->thread()->open(QVariantMap{{"userId", "amy"}, {"displayName", "Amy Lee"}}));
  page = std::make_unique<ChatThreadScreen>(opener->host());
  page->resize(900, 700);
  page->show();
  // The events below must fall between the request and its answer, so the request has to be out
  // first.
  ASSERT_TRUE(driveUntil(clock, [&] {
    for (const auto& i : chatHub.invocations())
      if (i.target == "GetMessages") return true;
    return false;
  }));
  auto* empty = page->findChild<QLabel*>("thread-empty");
  ASSERT_TRUE(empty);
  EXPECT_EQ(page->model()->count(), 0) << "no call records alone while the history comes";
  EXPECT_TRUE(empty->isVisible());
  EXPECT_EQ(empty->text(), AppLocalizations::of(page.get()).text(tx::msgThreadLoading));

  const auto fromAmy = [](QJsonObject o) {
    o.insert("from", "amy");
    o.insert("to", "me");
    return o;
  };
  const QJsonArray thumbs{QJsonObject{{"userId", "amy"}, {"emoji", "👍"}}};
  chatHub.sendEvent("DirectMessageEdited", {fromAmy({{"id", "m1"}, {"text", "edited"}})});
  chatHub.sendEvent("DirectMessageDeleted", {fromAmy({{"id", "m2"}})});
  chatHub.sendEvent("DirectReactionChanged", {fromAmy({{"id", "m3"}, {"reactions", thumbs}})});
  // The messages these events change are not in the page yet, so there is no row to poll for. The
  // pause gives the events time to arrive before the history does.
  QTest::qWait(50);
  // Ends up with the id of the latest GetMessages call, which is the one to complete by hand.
  QString getMessages;
  for (const auto& i : chatHub.invocations())
    if (i.target == "GetMessages") getMessages = i.invocationId;
  const auto message = [&](const QString& id, const QString& body, int secondsAgo) {
    return fromAmy({{"id", id}, {"body", body}, {"timestamp", clock.nowUtc().addSecs(-secondsAgo).toString(Qt::ISODateWithMs)}});
  };
  // The server's answer was made before the changes.
  chatHub.complete(getMessages, HubAnswer::ok(QJsonArray{message("m3", "third", 10), message("m2", "second", 20),
                                                         message("m1", "first", 40)}));
  ASSERT_TRUE(driveUntil(clock, [&] { return opening.done(); }));
  ASSERT_TRUE(driveUntil(clock, [&] { return page->model()->indexOfKey("m3") >= 0; }));
  EXPECT_EQ(rowOf("m1").value("body").toString(), "edited");
  EXPECT_TRUE(rowOf("m2").isEmpty()) << "deleted";
  EXPECT_EQ(rowOf("m3").value("reactions").toList().size(), 1);
  EXPECT_EQ(page->model()->count(), 3) << "two messages and the call";
  // And the store holds the same.
  const QVariantList stored = runTask(ChatLocalDb::getMessages("me", "amy")).value_or(QVariantList{});
  // The call is a row of the page but not a stored message, so the store holds m1 and m3 where the
  // page counts three.
  ASSERT_EQ(stored.size(), 2);
  // The store returns the newest first, so the last entry is m1, and it kept the edit rather than
  // the older text "first".
  EXPECT_EQ(stored.last().toMap().value("body").toString(), "edited");
}
