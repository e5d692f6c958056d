// The thread page offscreen: what a conversation shows (days, albums, files,
// voice notes, calls, reactions, the pinned message), the selection bar,
// the header's menu, the call page in its place, and the shots.

#include "messages_screen_world.h"

#include "support/text_walk.h"

#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/locale_controller.h"
#include "shell/navigation/app_route_table.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_root.h"
#include "features/messages/data/chat_notification_prefs.h"
#include "features/messages/data/chat_organiser.h"
#include "features/messages/data/disappearing_messages.h"
#include "features/messages/data/dm_presence.h"
#include "features/messages/data/message_kind.h"
#include "features/messages/data/message_menu_rules.h"
#include "features/messages/presentation/controller/chat_thread_controller.h"
#include "features/messages/presentation/controller/controller_thread_rows.h"
#include "features/messages/presentation/controller/dm_attachment_sender.h"
#include "features/messages/presentation/controller/dm_send_controller.h"
#include "features/messages/presentation/controller/dm_voice_sender.h"
#include "features/messages/presentation/screens/chat_thread_opener.h"
#include "features/messages/presentation/screens/chat_thread_screen.h"
#include "features/messages/presentation/widgets/chat_scroll_fab.h"
#include "features/messages/presentation/widgets/chat_thread_header.h"
#include "features/messages/presentation/widgets/dm_composer_pane.h"
#include "features/messages/presentation/widgets/message_context_menu.h"
#include "features/messages/presentation/widgets/message_text.h"
#include "features/messages/presentation/widgets/thread_header_bar.h"
#include "features/messages/presentation/widgets/thread_list_model.h"
#include "features/messages/presentation/widgets/thread_row_delegate.h"
#include "l10n/keys/common.h"
#include "l10n/keys/msg.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QAbstractButton>
#include <QApplication>
#include <QStackedWidget>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

// Keeps the content of the last sheet or dialog asked for, answering nothing.
class SheetPresenter final : public HalvixOverlayPresenter {
public:
  // Owned here, so a test can still look into the sheet after present() has returned. The next
  // present() deletes it, so a widget found inside it is good only until then.
  std::unique_ptr<QWidget> panel;
  QCoro::Task<QVariant> present(QWidget*, Request request) override {
    // The builder gets a close callback that does nothing, and the task ends at once with an
    // invalid QVariant. The code that asked goes on as if the sheet was closed without an answer,
    // while the panel stays alive to be checked.
    panel.reset(request.build([](const QVariant&) {}));
    co_return QVariant();
  }
  // The bar is handed over to the presenter and nothing displays it, so it is deleted here or it
  // would leak.
  void showSnackBar(QWidget*, QWidget* bar, Millis) override { delete bar; }
};

// A fixture around one conversation between "me" and "amy". openWith() fills the cache, builds a
// host whose callbacks write into the fields below, and opens the page on it; the tests then act
// on the page and compare those fields. A field that steers the host, such as withCalls or
// callHolds, is set before openWith() to count from the start.
class ChatThreadScreenTest : public MessagesScreenWorld {
protected:
  void SetUp() override {
    MessagesScreenWorld::SetUp();
    themeRoot = std::make_unique<AppThemeRoot>();
    themeRoot->start();
    // Each test starts from the same design, palette and mode. shots() ends by putting the mode
    // back to system, so the checks after a picture run in the look set here.
    runTask(AppTheme::setDesign(HalvixDesign::tidal));
    runTask(AppTheme::setPalette(HalvixPalette::tidal));
    runTask(AppTheme::setMode(HalvixThemeMode::system));
    settleTheme();
  }
  // The order matters. The page's host holds the thread by raw pointer and its composer holds send
  // and voice by reference, so the page goes first. voice was built on attachments and goes before
  // it. Left to the destructor, members would die in reverse order of declaration, with the
  // senders gone before the page.
  void TearDown() override {
    page.reset();
    voice.reset();
    attachments.reset();
    send.reset();
    thread.reset();
    themeRoot.reset();
    MessagesScreenWorld::TearDown();
  }
  // Two kinds of time pass here: advance() moves the test clock far enough for a theme change to
  // run out, and qWait() lets the real event loop deliver the repaints.
  void settleTheme() {
    clock.advance(Millis(1000));
    QTest::qWait(40);
  }

  // Takes the day and hour in local time and writes them as UTC, so a row falls on the intended
  // local day in whatever time zone the test runs. At UTC+2, at(0, 8, 15) becomes today's
  // 06:15:00Z. The day is counted back from the test clock, not the system's.
  QString at(int daysAgo, int hour, int minute, int second = 0) const {
    const QDate day = clock.nowUtc().toLocalTime().date().addDays(-daysAgo);
    return QDateTime(day, QTime(hour, minute, second)).toUTC().toString(Qt::ISODate);
  }
  // One cached message. The receiver follows from the sender, and the id stands in both id fields.
  // The extras go in last and replace a default of the same name: m5 passes isDelivered false and
  // so loses the true set here.
  QVariantMap row(const QString& id, const QString& from, const QString& when, const QString& body,
                  QVariantMap extra = {}) const {
    QVariantMap r{{"id", id}, {"messageId", id}, {"from", from}, {"to", from == "me" ? "amy" : "me"},
                  {"body", body}, {"timestamp", when}, {"isDelivered", true}};
    for (auto it = extra.begin(); it != extra.end(); ++it) r.insert(it.key(), it.value());
    return r;
  }
  // A photo from amy without a caption: the empty body keeps it a bare image, which can join its
  // neighbours in an album.
  QVariantMap image(const QString& id, const QString& when) const {
    return row(id, "amy", when, "", {{"attachment", QVariantMap{{"url", "https://media.test/" + id + ".jpg"},
                                                                {"kind", "image"}, {"fileName", id + ".jpg"}}}});
  }
  // A conversation over three days with every kind of row.
  QVariantList history() const {
    // Two people chose the same thumb and one of them also the laugh, so the row has a count of
    // two, a count of one, and a reaction of the reader's own.
    const QJsonArray reactions{QJsonObject{{"userId", "amy"}, {"emoji", "👍"}}, QJsonObject{{"userId", "me"}, {"emoji", "👍"}},
                               QJsonObject{{"userId", "amy"}, {"emoji", "😂"}}};
    // The rows span two days ago, yesterday and today, which gives three day headers. The images
    // are 40 seconds apart and from one sender, so they fold into one album. Other tests rely on
    // these ids and times, so a changed row here can shift what they expect.
    return {
        row("m1", "amy", at(2, 9, 0), "Morning! Are we still on for the trip on Saturday?"),
        row("m2", "me", at(2, 9, 5), "Yes, I booked the train. Leaving at 8:40.", {{"isRead", true}}),
        image("i1", at(1, 18, 0, 0)),
        image("i2", at(1, 18, 0, 40)),
        image("i3", at(1, 18, 1, 20)),
        row("m3", "amy", at(1, 18, 2), "Photos from the viewpoint", {{"reactions", reactions.toVariantList()}}),
        row("f1", "amy", at(1, 18, 30), "The tickets",
            {{"attachment", QVariantMap{{"url", "https://media.test/tickets.pdf"}, {"kind", "file"},
                                        {"fileName", "tickets-saturday.pdf"}, {"fileSize", 248000}}}}),
        row("v1", "amy", at(0, 8, 10), "", {{"type", "voice"}, {"audio", "AAAAGGZ0eXBNNEEg"}}),
        row("m4", "me", at(0, 8, 20), "Pinned: meet at platform 4", {{"isPinned", true}, {"isEdited", true}}),
        row("m5", "me", at(0, 8, 21), "See you there", {{"sendStatus", "failed"}, {"isDelivered", false}}),
    };
  }
  // Both calls have the label "Amy Lee", but only c1 has the peer id "amy", so a match by name
  // would wrongly let c2 in. At 08:15, c1 falls between the voice note of 08:10 and the pinned
  // message of 08:20.
  QList<QVariantMap> calls() const {
    return {QVariantMap{{"id", "c1"}, {"peerId", "amy"}, {"peerLabel", "Amy Lee"}, {"outgoing", false},
                        {"isVideo", true}, {"outcome", "missed"},
                        {"startedAt", QDateTime::fromString(at(0, 8, 15), Qt::ISODate)}},
            QVariantMap{{"id", "c2"}, {"peerId", "someone-else"}, {"peerLabel", "Amy Lee"}, {"outgoing", true},
                        {"isVideo", false}, {"outcome", "ended"}, {"duration", 75},
                        {"startedAt", QDateTime::fromString(at(0, 8, 16), Qt::ISODate)}}};
  }

  // Opens the conversation from the cache (no hub: the cached rows stay).
  void openWith(const QVariantList& rows, QSize size = QSize(1000, 760)) {
    // The rows must be in the cache before thread->open() below, as that is where the conversation
    // takes them from.
    ASSERT_TRUE(runTask(ChatLocalDb::saveMessages("me", "amy", rows)));
    thread = std::make_unique<ChatThreadController>();
    ChatThreadHost host;
    // A raw pointer: the host does not keep the thread alive, so the fixture has to hold it for as
    // long as the page is in use.
    host.thread = thread.get();
    host.myUserId = "me";
    host.displayName = [] { return QStringLiteral("Amy Lee"); };
    // withCalls is read each time the page asks for the log, not once when the host is built.
    host.callLogs = [this] { return withCalls ? calls() : QList<QVariantMap>{}; };
    // The host is built before the page, but this runs later, when the menu is asked for, so page
    // is set by then. Labels are looked up on each call and follow the current language.
    host.menuActions = [this] {
      const AppLocalizations& t = AppLocalizations::of(page.get());
      const QList<std::pair<const char*, QString>> items = {
          {"profile", t.text(tx::msgMenuViewProfile)},         {"starred", t.text(tx::msgMenuViewStarred)},
          {"search", t.text(tx::msgFeatMenuSearchInChat)},     {"media", t.text(tx::msgFeatMenuSharedMedia)},
          {"notifications", t.text(tx::msgFeatMenuNotifications)}, {"disappearing", t.text(tx::msgFeatMenuDisappearing)},
          {"archive", t.text(tx::msgFeatMenuArchive)},         {"delete", t.text(tx::msgMenuDeleteChat)}};
      QList<ThreadMenuEntry> entries;
      // The QByteArray compares characters, where == on two char pointers would compare addresses.
      // The capture is written id = id because a structured binding cannot be captured by its
      // plain name before C++20. The pointer stays valid in the lambda, as it points to a string
      // literal.
      for (const auto& [id, label] : items)
        entries.append({QString::fromLatin1(id), label, QByteArray(id) == "delete", [this, id = id] {
                          chosen << QString::fromLatin1(id);
                        }});
      return entries;
    };
    host.onCopySelected = [this](QVariantList selected) { copied = selected; };
    host.onUnpin = [this](QVariantMap pinnedRow) { unpinned << pinnedRow.value("id").toString(); };
    host.onReply = [this](QVariantMap answered) { replied << answered.value("id").toString(); };
    // Read when the header asks for it. A test that changes peerLine on an open page must call
    // refreshHeader() to have it shown.
    host.subtitle = [this] { return peerLine; };
    host.onCallRecord = [this](QVariantMap call) { calledBack << call.value("id").toString(); };
    // The page is told through this notifier that callHolds may have changed; setting the flag
    // alone tells it nothing.
    host.callChanged = &callChanged;
    host.callHoldsThread = [this] { return callHolds; };
    host.makeCallPage = [] { return new QLabel("call"); };
    host.onMinimizeCall = [this] { ++minimised; };
    // The composer under the list, as the Messages screen gives it.
    send = std::make_unique<DmSendController>("me");
    // Made before the page, because makeComposer dereferences send and voice when the page calls
    // it. voice keeps working through attachments, so the two are replaced and destroyed with that
    // in mind.
    attachments = std::make_unique<DmAttachmentSender>("me");
    voice = std::make_unique<DmVoiceSender>("me", *attachments);
    host.makeComposer = [this](QWidget* parent) { return new DmComposerPane(*send, *voice, parent); };
    page = std::make_unique<ChatThreadScreen>(host);
    page->resize(size);
    page->show();
    ASSERT_TRUE(drive(thread->open(QVariantMap{{"userId", "amy"}, {"displayName", "Amy Lee"}})));
    QTest::qWait(30);
  }
  // Searches the whole tree under the page by object name and type. It returns null when nothing
  // has the name, and also when the widget with that name is not a T.
  template <typename T>
  T* child(const char* name) const {
    return page->findChild<T*>(QString::fromLatin1(name));
  }
  // The ids from top to bottom, with calls marked, as in "call:c1". A day header is a flag on a
  // row and so does not appear, and an album appears once, under the id its row carries.
  QStringList shownIds() const {
    QStringList out;
    for (int i = 0; i < page->model()->count(); ++i) {
      const auto& r = page->model()->rowAt(i);
      out << (r.kind == MessageArea::Row::Kind::call ? "call:" : "") + r.data.value("id").toString();
    }
    return out;
  }

  // Light and dark, then Arabic from right to left, into each of `folders`.
  // `each` runs in every look before its picture (what it opens shows in that look's language).
  void shots(const QString& name, QWidget* target = nullptr, const QStringList& folders = {"messages_thread"},
             const std::function<void()>& each = {}) {
    QWidget* w = target ? target : page.get();
    // Runs `each` once per look, then grabs once and writes the same picture to each folder, so
    // the copies cannot differ.
    const auto save = [&](const QString& file) {
      if (each) each();
      const QImage picture = w->grab().toImage();
      for (const QString& folder : folders) {
        const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath(folder));
        QDir().mkpath(dir.path());
        EXPECT_TRUE(picture.save(dir.filePath(file)));
      }
    };
    // The name thread_wide gives thread_wide_light.png, thread_wide_dark.png and, further down,
    // thread_wide_rtl.png. The theme has to settle before each grab, or the picture would show
    // colours halfway between two looks.
    for (auto mode : {HalvixThemeMode::light, HalvixThemeMode::dark}) {
      runTask(AppTheme::setMode(mode));
      settleTheme();
      save(QStringLiteral("%1_%2.png").arg(name, mode == HalvixThemeMode::light ? "light" : "dark"));
    }
    runTask(AppTheme::setMode(HalvixThemeMode::light));
    runTask(LocaleController::instance().setLocale(AppLocale("ar")));
    page->setLayoutDirection(Qt::RightToLeft);
    settleTheme();
    save(name + QStringLiteral("_rtl.png"));
    // Language, direction and mode go back to what they were, because tests go on after their
    // pictures and compare texts in the default language.
    runTask(LocaleController::instance().setLocale(std::nullopt));
    page->setLayoutDirection(Qt::LeftToRight);
    runTask(AppTheme::setMode(HalvixThemeMode::system));
    settleTheme();
  }

  std::unique_ptr<AppThemeRoot> themeRoot;
  std::unique_ptr<ChatThreadController> thread;
  std::unique_ptr<ChatThreadScreen> page;
  std::unique_ptr<DmSendController> send;
  std::unique_ptr<DmAttachmentSender> attachments;
  std::unique_ptr<DmVoiceSender> voice;
  ChangeNotifier callChanged;
  // Whether the call page stands in for the thread. The page learns of a change when callChanged
  // notifies.
  bool callHolds = false;
  int minimised = 0;
  // The lists here record which row or entry a host callback was given, by id, so a test can check
  // both that it ran and for what.
  QStringList calledBack;
  QStringList chosen;
  QVariantList copied;
  QStringList unpinned;
  QStringList replied;
  ChatThreadSubtitle peerLine;
  // Turned off by tests that count or list message rows, since call c1 would otherwise stand among
  // them as a row of its own.
  bool withCalls = true;
};

}  // namespace

TEST_F(ChatThreadScreenTest, TheThreadRouteBuildsThisPage) {
  ChatThreadScreen::registerRoute();
  const auto target = AppRouteTable::named(RouteSettings{QString::fromLatin1(ChatThreadScreen::route), {}});
  // Stops the test on a missing route, before the next line reads through the result.
  ASSERT_TRUE(target);
  EXPECT_EQ(target->screen, QStringLiteral("ChatThreadScreen"));
}

TEST_F(ChatThreadScreenTest, AConversationShowsItsDaysAlbumsFilesVoiceCallsAndPin) {
  openWith(history());
  // Oldest at the top; the three images one album, this person's call among the messages, the namesake's not.
  EXPECT_EQ(shownIds(), (QStringList{"m1", "m2", "i3", "m3", "f1", "v1", "call:c1", "m4", "m5"}));
  // The flag is set on the first row of a day, so the sum is the number of days: here those of m1,
  // the album and the voice note.
  int headers = 0;
  for (int i = 0; i < page->model()->count(); ++i) headers += page->model()->rowAt(i).dateHeader;
  EXPECT_EQ(headers, 3);
  auto* pinned = child<PinnedMessageBanner>("pinned-banner");
  ASSERT_TRUE(pinned);
  EXPECT_TRUE(pinned->isVisible());
  EXPECT_TRUE(pinned->findChild<QWidget*>("pinned-banner-text")->accessibleName().contains("meet at platform 4"));
  EXPECT_EQ(child<ThreadHeaderBar>("thread-header")->title(), QStringLiteral("Amy Lee"));
  EXPECT_FALSE(child<QLabel>("thread-empty")->isVisible());
  EXPECT_TRUE(page->isNearBottom()) << "an opened conversation shows its newest rows";
  ASSERT_TRUE(page->composer());
  EXPECT_TRUE(page->composer()->isVisible()) << "the composer stands under the list";
  // Tall enough for the whole conversation, from the first day's header to the composer.
  page->resize(1000, 1480);
  // The resize needs a turn of the event loop to lay the rows out again. Scrolling before that
  // would use the old heights and could stop short of the last row.
  QTest::qWait(30);
  page->list()->scrollToBottom();
  shots("thread_wide");
  page->resize(390, 1750);
  QTest::qWait(30);
  page->list()->scrollToBottom();
  shots("thread_narrow");

  // The message menu opens by the bubble it acts on.
  page->resize(1000, 760);
  QTest::qWait(30);
  page->list()->scrollToBottom();
  // Without an entrance the menu is drawn in full at once, so the grab cannot catch it half faded
  // in.
  MessageContextMenuCard::setEntranceDuration(Millis(0));
  MessageMenuContext context;
  context.kind = MessageKind::text;
  context.hasText = context.hasServerId = true;
  MessageContextMenuOptions options;
  options.actions = buildMessageMenuActions(context);
  options.showReactions = true;
  options.myReactions = {QStringLiteral("👍")};
  // A QPointer turns null by itself when the layer is deleted, so the checks on it stay valid
  // after a dismissed menu is gone.
  QPointer<MessageContextMenuLayer> layer;
  shots("thread_message_menu", nullptr, {"messages_thread"}, [&] {
    // The menu from the look before is closed first, so a picture holds one menu.
    if (layer) layer->dismiss();
    // m3 is the row that carries the reader's own thumb, which matches the myReactions given to
    // the menu.
    const QModelIndex photo = page->model()->index(page->model()->indexOfKey("m3"));
    page->list()->scrollTo(photo);
    QTest::qWait(20);
    const QRect bubble = page->delegate()->bubbleRect(page->list()->visualRect(photo), photo);
    // bubbleRect() is in viewport coordinates and the menu is opened at a global point, so the
    // centre has to be mapped over.
    layer = MessageContextMenuLayer::open(page.get(), page->list()->viewport()->mapToGlobal(bubble.center()), options);
    ASSERT_TRUE(layer);
    QTest::qWait(30);
  });
  if (layer) layer->dismiss();
}

// The conversation, its call record and the peer's last-seen line as an
// Arabic, Persian, German and Chinese reader opens it: each picture of a
// page built in its language.
TEST_F(ChatThreadScreenTest, AConversationReadsInTheReadersLanguage) {
  const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("messages_thread"));
  QDir().mkpath(dir.path());
  const QDateTime now = Clock::instance().nowUtc();
  peerLine = chatThreadSubtitle(DmPresence{"amy", false, now.addSecs(-50 * 3600)}, false, now);
  for (const char* tag : {"ar", "fa", "de", "zh-Hans"}) {
    // The first two letters are enough for the file name, the direction and the text walk:
    // "zh-Hans" becomes "zh".
    const QString language = QString::fromLatin1(tag).left(2);
    runTask(LocaleController::instance().setLocale(LocaleController::localeForTag(QString::fromLatin1(tag))));
    // Built after the locale is set, so that the words of the last-seen line are those of the
    // language about to be read.
    peerLine = chatThreadSubtitle(DmPresence{"amy", false, now.addSecs(-50 * 3600)}, false, now);
    openWith(history(), QSize(1000, 1480));
    page->setLayoutDirection(language == u"ar" || language == u"fa" ? Qt::RightToLeft : Qt::LeftToRight);
    settleTheme();
    page->list()->scrollToBottom();
    QTest::qWait(30);
    EXPECT_TRUE(page->grab().save(dir.filePath(QStringLiteral("thread_reader_%1.png").arg(language))));
    // The name and the message bodies stay as they were written whatever the reader's language, so
    // the walk is given them as data, apart from the page's own texts.
    QSet<QString> data{QStringLiteral("Amy Lee")};
    for (const QVariant& row : history()) data.insert(row.toMap().value("body").toString());
    // Photos and the voice note have an empty body, which is not a text to be recognised.
    data.remove(QString());
    const QStringList found = TextWalk::problems(TextWalk::shownTexts(page.get()), language, data);
    EXPECT_TRUE(found.isEmpty()) << tag << ":\n" << found.join(u'\n').toStdString();
  }
  // The locale belongs to a shared controller and would otherwise carry over into the next test.
  runTask(LocaleController::instance().setLocale(std::nullopt));
}

TEST_F(ChatThreadScreenTest, ATapOnACallRecordCallsThatPersonAgain) {
  openWith(history());
  int i = 0;
  while (i < page->model()->count() && page->model()->rowAt(i).kind != MessageArea::Row::Kind::call) ++i;
  // The search stops at count() when no row is a call, and that is not a valid index for the lines
  // below.
  ASSERT_LT(i, page->model()->count());
  const QModelIndex call = page->model()->index(i);
  page->list()->scrollTo(call);
  QTest::qWait(20);
  const QRect bubble = page->delegate()->bubbleRect(page->list()->visualRect(call), call);
  // Eight pixels left of the bubble but at its height, so the click lands on the call's row and
  // still outside what can be tapped.
  QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, QPoint(bubble.left() - 8, bubble.center().y()));
  EXPECT_TRUE(calledBack.isEmpty()) << "beside the record is no tap on it";
  QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, bubble.center());
  EXPECT_EQ(calledBack, QStringList{"c1"});
}

TEST_F(ChatThreadScreenTest, TheHeaderShowsThePeersLineAndTheBannerUnpinsItsRowOnly) {
  peerLine = {ChatThreadSubtitleKind::presence, QStringLiteral("Online")};
  openWith(history());
  auto* subtitle = child<QWidget>("chat-thread-subtitle");
  EXPECT_EQ(subtitle->accessibleName(), QStringLiteral("Online"));
  peerLine = {ChatThreadSubtitleKind::typing, QStringLiteral("typing…")};
  // Makes the page ask the host for the subtitle again. The widget found above stays in use; only
  // its text changes.
  page->refreshHeader();
  // The expected text is the translated one for the typing state, looked up in the page's
  // language.
  EXPECT_EQ(subtitle->accessibleName(), AppLocalizations::of(page.get()).text(tx::msgTypingIndicator));

  auto* banner = child<PinnedMessageBanner>("pinned-banner");
  banner->findChild<QToolButton*>("pinned-banner-unpin")->click();
  EXPECT_EQ(unpinned, QStringList{"m4"});
  EXPECT_TRUE(page->isNearBottom()) << "the close button unpins without going to the message";
}

TEST_F(ChatThreadScreenTest, TheScrollButtonAppearsFarUpAndCountsWhatArrivesMeanwhile) {
  QVariantList rows;
  // Each row gets its own time, but not in the order of i: n59 is at 07:59:00 and n60 at 07:00:01,
  // right after n0. All are before 09:00, so the row added later is the newest.
  for (int i = 0; i < 80; ++i)
    rows << row(QStringLiteral("n%1").arg(i), i % 2 ? "me" : "amy", at(0, 7, i % 60, i / 60), QStringLiteral("Line %1").arg(i));
  openWith(rows, QSize(420, 500));
  auto* fab = child<ChatScrollToBottomFab>("chat-scroll-to-bottom");
  ASSERT_TRUE(fab);
  EXPECT_TRUE(fab->testAttribute(Qt::WA_TransparentForMouseEvents)) << "hidden at the newest row";
  // The oldest row is at the top, so zero is the place farthest from the newest.
  page->list()->verticalScrollBar()->setValue(0);
  QTest::qWait(30);
  EXPECT_FALSE(fab->testAttribute(Qt::WA_TransparentForMouseEvents));
  // It comes from amy while the reader is far up, so the badge counts it. An own message would not
  // be counted.
  thread->addRow(row("late", "amy", at(0, 9, 0), "Are you there?"));
  QTest::qWait(30);
  EXPECT_EQ(fab->badgeText(), QStringLiteral("1"));
  // Right over the composer and 16 px in from the trailing edge.
  EXPECT_EQ(page->width() - fab->geometry().right() - 1, 16);
  QTest::mouseClick(fab, Qt::LeftButton, {}, fab->rect().center());
  // The test clock is not moved here; the scroll gets half a second of real time to reach the
  // bottom.
  QTest::qWait(500);
  EXPECT_TRUE(page->isNearBottom());
}

TEST_F(ChatThreadScreenTest, AFailedUploadOffersItsRetryAndAGoingOneItsProgress) {
  withCalls = false;
  QTemporaryDir files;
  // Writes a real file of 4096 bytes and returns its full path, so localPath points to something
  // that exists. The folder is deleted with `files` at the end of the test.
  const auto file = [&](const QString& name) {
    QFile f(files.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    return f.fileName();
  };
  openWith({row("m1", "amy", at(0, 9, 0), "Send me the plans?")}, QSize(520, 460));
  // Rows of this session's sends, as the sender lays them in.
  thread->addRow(row("u1", "me", at(0, 9, 2), "",
                     {{"attachment", QVariantMap{{"fileName", "plans.pdf"}, {"localPath", file("plans.pdf")}, {"kind", "file"}}},
                      {"sendStatus", "failed"}, {"isDelivered", false}}));
  // Still on its way, with a status of sending and a progress of 0.4, next to the failed row,
  // which has no progress.
  thread->addRow(row("u2", "me", at(0, 9, 3), "",
                     {{"attachment", QVariantMap{{"fileName", "site-notes.txt"}, {"localPath", file("site-notes.txt")}, {"kind", "file"}}},
                      {"sendStatus", "sending"}, {"uploadProgress", 0.4}, {"isDelivered", false}}));
  QTest::qWait(80);
  EXPECT_EQ(shownIds(), (QStringList{"m1", "u1", "u2"}));
  EXPECT_TRUE(page->findChild<QWidget*>("attachment-upload-retry"))
      << "the failed upload offers its retry";
  shots("thread_failed_upload", nullptr, {"messages_thread", "messages_composer"});
}

TEST_F(ChatThreadScreenTest, ABubbleSwipedPastItsMarkRepliesAndANewRowMakesItsEntrance) {
  openWith(history());
  QWidget* viewport = page->list()->viewport();
  // Looks the bubble up afresh on each call, because its place changes whenever the list scrolls
  // or gains a row.
  const auto bubbleOf = [&](const QString& key) {
    const QModelIndex index = page->model()->index(page->model()->indexOfKey(key));
    return page->delegate()->bubbleRect(page->list()->visualRect(index), index);
  };
  // Own bubbles go left, others' right; only past 64 px does the reply start, and only a sideways drag counts.
  const struct {
    const char* key;
    QPoint by;
    bool replies;
  } swipes[] = {
      {"m4", QPoint(-80, 0), true},
      {"m3", QPoint(80, 0), true},
      {"m4", QPoint(-40, 0), false},
      {"m4", QPoint(80, 0), false},
      {"m3", QPoint(30, 90), false},
  };
  for (const auto& swipe : swipes) {
    // Cleared for each swipe, so a reply from the one before cannot pass for this one's.
    replied.clear();
    const QPoint from = bubbleOf(swipe.key).center();
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    // The drag goes in eight steps, so -80 px is reached 10 px at a time. The events are made by
    // hand with the left button among the held buttons, which is what tells a drag from a hover.
    for (int step = 1; step <= 8; ++step) {
      QMouseEvent move(QEvent::MouseMove, QPointF(from + swipe.by * step / 8), viewport->mapToGlobal(QPointF(from + swipe.by * step / 8)),
                       Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(viewport, &move);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + swipe.by);
    EXPECT_EQ(replied, swipe.replies ? QStringList{swipe.key} : QStringList{}) << swipe.key << swipe.by.x() << swipe.by.y();
  }

  thread->addRow(row("late", "amy", at(0, 9, 0), "Running late"));
  QTest::qWait(30);
  EXPECT_TRUE(page->delegate()->isEntering()) << "a row that came in while open rises into place";
  // Twenty steps of 16 ms allow 320 ms of test clock, and 180 ms are over after twelve of them
  // (192 ms). The limit keeps an entrance that never ends from hanging the test.
  for (int i = 0; i < 20 && page->delegate()->isEntering(); ++i) {
    clock.advance(Millis(16));
    QTest::qWait(5);
  }
  EXPECT_FALSE(page->delegate()->isEntering()) << "in place after 180 ms";
}

TEST_F(ChatThreadScreenTest, AnEmptyConversationSaysSo) {
  // The log's call with amy would be a row, and the conversation would not be empty.
  withCalls = false;
  openWith({});
  EXPECT_TRUE(child<QLabel>("thread-empty")->isVisible());
  EXPECT_EQ(child<QLabel>("thread-empty")->text(), AppLocalizations::of(page.get()).text(tx::msgEmptyChat));
  EXPECT_FALSE(child<PinnedMessageBanner>("pinned-banner")->isVisible());
}

// Qt hands the focus to the next button when the inbox tile that had it goes
// out of sight, here the app bar's back button; Return there would close the
// conversation again.
TEST_F(ChatThreadScreenTest, AnOpenedConversationTakesTheKeysInItsComposerNotInAButton) {
  withCalls = false;
  openWith({});
  QStackedWidget window;
  auto* tile = new QPushButton("Amy Lee");
  window.addWidget(tile);
  window.addWidget(page.get());
  window.resize(page->size());
  window.show();
  window.activateWindow();
  // Qt gives keyboard focus only within an active window, so the focus checks below mean nothing
  // before this.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  tile->setFocus(Qt::OtherFocusReason);
  // This hides the tile while it holds the focus, which is the moment when Qt looks for another
  // widget to give it to.
  window.setCurrentWidget(page.get());
  EXPECT_TRUE(QTest::qWaitFor([&] {
    QWidget* focused = QApplication::focusWidget();
    return focused && (focused == page->composer() || page->composer()->isAncestorOf(focused));
  })) << "the focus is on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
  // removeWidget() leaves the page a child of the stack, so it also needs its parent taken away.
  // Otherwise the stack would delete the page at the end of this test, and the fixture's
  // unique_ptr would delete it a second time.
  window.removeWidget(page.get());
  page->setParent(nullptr);
}

TEST_F(ChatThreadScreenTest, TheSelectionBarCountsAndActsOnTheSelectedRowsOldestFirst) {
  openWith(history());
  page->setSelectionMode(true);
  QTest::qWait(20);
  auto* bar = child<QWidget>("thread-selection-bar");
  ASSERT_TRUE(bar->isVisible());
  EXPECT_FALSE(child<ThreadHeaderBar>("thread-header")->isVisible());
  for (const char* name : {"thread-selection-copy", "thread-selection-forward", "thread-selection-star", "thread-selection-delete"})
    EXPECT_FALSE(child<QPushButton>(name)->isEnabled()) << name << " at 0 selected";
  EXPECT_EQ(child<QToolButton>("thread-selection-cancel")->text(), AppLocalizations::of(page.get()).text(tx::commonCancel));

  // Newest first, then an older one: the copy still reads oldest first.
  const auto tap = [&](const QString& id) {
    // indexOfKey() is checked for a negative result, its answer for a row that is not there.
    const int i = page->model()->indexOfKey(id);
    ASSERT_GE(i, 0);
    page->list()->scrollTo(page->model()->index(i));
    QTest::qWait(10);
    // The centre of the whole row, not of the bubble: in selection mode a tap beside the bubble
    // selects too.
    const QRect r = page->list()->visualRect(page->model()->index(i));
    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, r.center());
  };
  tap("m5");
  tap("m2");
  EXPECT_EQ(child<QLabel>("thread-selection-count")->text(), AppLocalizations::of(page.get()).text(tx::msgSelectedCount, 2));
  EXPECT_TRUE(child<QPushButton>("thread-selection-copy")->isEnabled());
  shots("thread_selection", nullptr, {"messages_thread", "messages_composer"});
  // Copying leaves the selection mode on, so the first Escape below still has it to end.
  child<QPushButton>("thread-selection-copy")->click();
  ASSERT_EQ(copied.size(), 2);
  EXPECT_EQ(copied.at(0).toMap().value("id"), QStringLiteral("m2"));
  EXPECT_EQ(copied.at(1).toMap().value("id"), QStringLiteral("m5"));

  // Escape leaves the selection first, then the conversation.
  QTest::keyClick(page.get(), Qt::Key_Escape);
  EXPECT_FALSE(page->selectionMode());
  EXPECT_TRUE(thread->isOpen());
  QTest::keyClick(page.get(), Qt::Key_Escape);
  EXPECT_FALSE(thread->isOpen());
}

TEST_F(ChatThreadScreenTest, TheHeaderMenuListsTheHostsEntriesInOrder) {
  openWith(history());
  auto* header = child<ThreadHeaderBar>("thread-header");
  QStringList ids;
  // The ids are compared as a list, so a changed order fails as well as a missing entry.
  for (const ThreadMenuEntry& e : header->menuEntries()) ids << e.id;
  EXPECT_EQ(ids, (QStringList{"profile", "starred", "search", "media", "notifications", "disappearing", "archive", "delete"}));
  header->findChild<QToolButton*>("chat-thread-menu")->click();
  QTest::qWait(30);
  auto* menu = header->findChild<QMenu*>("thread-menu");
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->actions().size(), 8);
  // The menu itself is the target, so the pictures show it without the page around it.
  shots("thread_menu", menu);
  // Counted from zero, the seventh entry is the archive one. Triggering it runs the callback from
  // openWith(), which notes the id.
  menu->actions().at(6)->trigger();
  EXPECT_EQ(chosen, QStringList{"archive"});
}

TEST_F(ChatThreadScreenTest, ACallPageStandsInForTheThreadAndBackMinimisesIt) {
  // Set before the page opens, so that no notification is needed for the call to show.
  callHolds = true;
  openWith(history());
  // A call that was running when the conversation opened shows at once.
  QTest::qWait(10);
  EXPECT_FALSE(page->list()->isVisible());
  page->back();
  EXPECT_EQ(minimised, 1);
  EXPECT_TRUE(thread->isOpen()) << "back minimises the call, the thread stays";

  // The call gives the thread back when it no longer holds it, and takes it again.
  callHolds = false;
  // The page looks at callHolds again when notified, and the thread's list comes back into sight.
  callChanged.notifyListeners();
  QTest::qWait(10);
  EXPECT_TRUE(page->list()->isVisible());
  page->back();
  EXPECT_FALSE(thread->isOpen()) << "back on the thread closes the conversation";
  // Closing the conversation does not use up the page or its controller; the same pair opens it
  // again.
  ASSERT_TRUE(drive(thread->open(QVariantMap{{"userId", "amy"}, {"displayName", "Amy Lee"}})));
  callHolds = true;
  callChanged.notifyListeners();
  QTest::qWait(10);
  EXPECT_FALSE(page->list()->isVisible());
}

TEST_F(ChatThreadScreenTest, TheMessagesScreenHostsTheThreadWithItsMenuAndCopy) {
  MessagesHomeController inbox;
  QWidget screen;
  // Declared after the inbox and the widget it points to, so it is destroyed before them.
  ChatThreadOpener opener(&inbox, &screen);
  ASSERT_TRUE(drive(opener.thread()->open(QVariantMap{{"userId", "amy"}, {"displayName", "Amy Lee"}})));
  // The host's callbacks read the opener's state when they are called, so this one copy gives the
  // new label after the conversation has closed.
  const ChatThreadHost host = opener.host();
  EXPECT_EQ(host.displayName(), QStringLiteral("Amy Lee"));
  QStringList ids;
  for (const ThreadMenuEntry& e : host.menuActions()) ids << e.id;
  EXPECT_EQ(ids, (QStringList{"thread-menu-profile", "thread-menu-starred", "thread-menu-search", "thread-menu-media",
                              "thread-menu-notifications", "thread-menu-disappearing", "thread-menu-archive",
                              "thread-menu-delete"}));
  EXPECT_TRUE(host.menuActions().last().destructive);

  // Archiving closes the conversation; the entry then offers to unarchive.
  host.menuActions().at(6).onTap();
  EXPECT_TRUE(ChatOrganiser::instance().isArchived("amy"));
  EXPECT_FALSE(opener.thread()->isOpen());
  EXPECT_EQ(host.menuActions().at(6).label, AppLocalizations::of(nullptr).text(tx::msgFeatMenuArchive))
      << "with no conversation open there is nothing archived to show";

  // The starred entry goes back to the inbox's starred list; the bell follows the mute.
  int starredShown = 0;
  opener.setOpenStarred([&] { ++starredShown; });
  // Opened again because archiving closed it, this time with the e-mail the profile sheet has to
  // show.
  ASSERT_TRUE(drive(opener.thread()->open(QVariantMap{{"userId", "amy"}, {"displayName", "Amy Lee"}, {"email", "amy@example.test"}})));
  opener.host().menuActions().at(1).onTap();
  EXPECT_EQ(starredShown, 1);
  EXPECT_EQ(opener.host().menuActions().at(4).icon, ThreadMenuIcon::bell);
  ChatNotificationPrefs::instance().mute("amy", ChatMuteDuration::always);
  EXPECT_EQ(opener.host().menuActions().at(4).icon, ThreadMenuIcon::bellOff);
  // The mute sits in a shared instance, so it is taken back for the tests that follow.
  ChatNotificationPrefs::instance().unmute("amy");

  // The profile sheet names the person and their e-mail.
  SheetPresenter sheets;
  HalvixOverlayPresenter::setInstance(&sheets);
  opener.host().menuActions().at(0).onTap();
  // The sheet may be asked for only after the tap has returned, so this runs the event loop until
  // it is built, for two seconds at most.
  ASSERT_TRUE(QTest::qWaitFor([&] { return sheets.panel != nullptr; }, 2000));
  EXPECT_EQ(sheets.panel->findChild<QLabel*>("thread-profile-name")->text(), QStringLiteral("Amy Lee"));
  EXPECT_EQ(sheets.panel->findChild<QLabel*>("thread-profile-email")->text(), QStringLiteral("amy@example.test"));
  // The presenter is a local, so the shared pointer to it is cleared before it goes out of scope.
  HalvixOverlayPresenter::setInstance(nullptr);

  // Bodies are trimmed, blank ones are dropped and the rest are joined by a line break, so the
  // middle row leaves no empty line.
  EXPECT_EQ(ChatThreadOpener::copyText({QVariantMap{{"body", "first one "}}, QVariantMap{{"body", "  "}},
                                        QVariantMap{{"body", "second"}}}),
            QStringLiteral("first one\nsecond"));
}

TEST_F(ChatThreadScreenTest, AShortenedDisappearingTimerTakesTheRowsPastItFromTheOpenThread) {
  withCalls = false;
  // The new row is placed 600 seconds before the test clock's now, not at a fixed hour, so it is
  // inside the one-hour timer at whatever time of day the test runs.
  openWith({row("old", "amy", at(2, 9, 0), "two days ago"), row("new", "amy", clock.nowUtc().addSecs(-600).toString(Qt::ISODate), "ten minutes ago")});
  EXPECT_EQ(shownIds(), (QStringList{"old", "new"}));
  DisappearingMessages::instance().setTimer("amy", DisappearingTimer::oneHour);
  // Setting the timer changes the preference; this call applies it to the rows already loaded.
  ASSERT_TRUE(drive(thread->applyDisappearingTimer()));
  QTest::qWait(20);
  EXPECT_EQ(shownIds(), QStringList{"new"});
  DisappearingMessages::instance().setTimer("amy", DisappearingTimer::off);
}

TEST_F(ChatThreadScreenTest, AnOwnSendKeepsEveryBubbleThroughItsEchoAndTakesTheReaderToTheBottom) {
  withCalls = false;
  QVariantList rows;
  // The 200 rows run minute by minute from 06:00 to 09:19, so the sends below, at 09:31 and 09:32,
  // are the newest. arg() fills both %1 marks with the same number, giving each row its own link.
  for (int i = 0; i < 200; ++i)
    rows << row(QStringLiteral("n%1").arg(i), i % 2 ? "me" : "amy", at(0, 6 + i / 60, i % 60),
                QStringLiteral("Line %1, see https://example.test/%1").arg(i));
  openWith(rows, QSize(420, 700));
  ControllerThreadRows open(thread.get());
  auto* fab = child<ChatScrollToBottomFab>("chat-scroll-to-bottom");
  ASSERT_TRUE(fab);
  // Collects the text widgets in sight by address. Two equal sets then mean the same widgets are
  // still there, not new ones with the same words.
  const auto bodies = [&] {
    QSet<QWidget*> out;
    for (MessageText* text : page->list()->viewport()->findChildren<MessageText*>())
      if (text->isVisible()) out.insert(text);
    return out;
  };
  // Thirty steps of 16 ms make 480 ms of test clock, well past the 180 ms of a row's entrance.
  const auto settle = [&] {
    for (int i = 0; i < 30; ++i) {
      clock.advance(Millis(16));
      QTest::qWait(5);
    }
  };
  const struct {
    const char* name;
    bool scrolledUp;
  } cases[] = {{"at the bottom", false}, {"scrolled up", true}};
  // Counts on across both cases, so the second send has its own key, obx-2, and a later time than
  // the first.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.scrolledUp) {
      page->list()->verticalScrollBar()->setValue(0);
      settle();
      ASSERT_FALSE(page->isNearBottom());
    }
    // Taken before the send, to compare with after the echo.
    const QString badge = fab->badgeText();
    const QString local = QStringLiteral("obx-%1").arg(++n);
    thread->addRow({{"localId", local}, {"from", "me"}, {"to", "amy"}, {"body", "On my way, https://example.test/x"},
                    {"timestamp", at(0, 9, 30 + n)}, {"sendStatus", "queued"}, {"isDelivered", false}});
    settle();
    EXPECT_TRUE(page->isNearBottom()) << "an own send takes the reader to the newest row";
    const QSet<QWidget*> before = bodies();
    // With no widgets found, the comparison further down would hold without proving anything.
    ASSERT_GT(before.size(), 3);

    // The echo gives the row its server id.
    QVariantMap confirmed = open.find(local).value();
    confirmed.remove("localId");
    confirmed.remove("sendStatus");
    confirmed.insert("id", "echo-" + local);
    confirmed.insert("messageId", "echo-" + local);
    // The row is found by its old local key, while the new data has the server id. The key thus
    // changes under a row that is on screen, which must not make it look like a new one.
    ASSERT_TRUE(open.replace(local, confirmed));
    QTest::qWait(30);
    // Checked before settle(), which would run a wrongly started entrance to its end and hide it.
    EXPECT_FALSE(page->delegate()->isEntering()) << "no bubble makes its entrance again";
    settle();
    EXPECT_EQ(bodies(), before) << "every bubble kept, none made again";
    EXPECT_TRUE(page->isNearBottom());
    EXPECT_EQ(fab->badgeText(), badge) << "the user's own message is not counted";
  }
}

// The call records of a thread in German (a 24-hour clock) and Arabic, and a
// link whose path holds a right-to-left override, shown neutralised and
// drawn as suspicious.
TEST_F(ChatThreadScreenTest, CallRecordsFollowTheLocaleAndAnOverriddenLinkShowsNeutralised) {
  QVariantList rows = history();
  // U+202E makes the text after it run from right to left, so "fdp.exe" would read as "exe.pdf" if
  // it were shown as it is. It is added by its code so that it can be seen in this line.
  rows << row("l1", "amy", at(0, 8, 30), QString("Invoice: https://files.test/") + QChar(0x202E) + "fdp.exe");
  openWith(rows, QSize(520, 900));
  page->list()->scrollToBottom();
  QTest::qWait(30);
  // Reads the message widgets anew on each call. When none has the link it returns an empty
  // result, so the size check below fails before first() is reached.
  const auto link = [&] {
    for (MessageText* text : page->list()->viewport()->findChildren<MessageText*>())
      if (!text->parsed().links.isEmpty() && text->parsed().links.first().target.contains("files.test"))
        return text->parsed();
    return ParsedMessageText{};
  };
  ASSERT_EQ(link().links.size(), 1);
  EXPECT_TRUE(link().links.first().suspicious);
  EXPECT_FALSE(link().text.contains(QChar(0x202E))) << "the override is not shown as an override";
  const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("messages_thread"));
  QDir().mkpath(dir.path());
  for (const char* locale : {"de", "ar"}) {
    ASSERT_TRUE(runTask(LocaleController::instance().setLocale(AppLocale(locale))));
    page->setLayoutDirection(QByteArray(locale) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
    settleTheme();
    // Asks for a repaint of the rows, so that the call times in the picture are drawn in the new
    // locale.
    page->list()->viewport()->update();
    QTest::qWait(30);
    EXPECT_TRUE(page->grab().toImage().save(dir.filePath(QStringLiteral("thread_calls_%1.png").arg(locale))));
  }
  ASSERT_TRUE(runTask(LocaleController::instance().setLocale(std::nullopt)));
  page->setLayoutDirection(Qt::LeftToRight);
}

// Only the newest message is cached and older pages remain: a call before it
// waits for its page, so the page does not land between calls on screen.
TEST_F(ChatThreadScreenTest, CallsBeforeTheOldestLoadedMessageWaitForTheirPage) {
  openWith({row("m5", "me", at(0, 8, 21), "See you there")});
  // The call is held back only while older messages remain, so this has to be true for the next
  // check to mean something.
  ASSERT_TRUE(thread->hasOlderMessages());
  EXPECT_EQ(shownIds(), QStringList{"m5"}) << "the 08:15 call waits";
  // Now a message of 08:00 is loaded too. The 08:15 call no longer lies before the oldest loaded
  // row, so it takes its place between the two messages.
  openWith({row("m5", "me", at(0, 8, 21), "See you there"), row("m1", "amy", at(0, 8, 0), "Morning")});
  EXPECT_EQ(shownIds(), (QStringList{"m1", "call:c1", "m5"}));
}
