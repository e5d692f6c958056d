// The Messages screen offscreen: the layouts at 899 and 900 px, the drawer,
// the sidebar, the tiles and their menu, the list's states and the shots.

#include "messages_screen_world.h"

#include "core/design_system/widgets/halvix_inputs.h"
#include "core/i18n/locale_controller.h"
#include "core/services/lan/connectivity_controller.h"
#include "core/shared/widgets/hv_connection_banner.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_root.h"
#include "core/widgets/dashboard/dashboard_shell.h"
#include "features/messages/data/chat_notification_prefs.h"
#include "features/messages/data/chat_organiser.h"
#include "features/messages/presentation/screens/messages_home_screen.h"
#include "features/messages/presentation/widgets/conversation_tile_delegate.h"
#include "features/messages/presentation/widgets/inbox_list_model.h"
#include "features/messages/presentation/widgets/messages_sidebar.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QToolButton>

namespace {

// Runs a real MessagesHomeScreen against scripted backend replies and a clock the test moves by
// hand, then checks its widgets, its list model, its signals and its pictures. A test sets the
// replies first, calls open(), and waits in loaded() before it looks at rows; widgets are found by
// object name. Time runs on two tracks: the test clock through driveUntil and advance, and Qt's
// own event loop through qWait. Theme, language, connectivity, mutes and folders sit behind static
// calls or shared instances, not in the screen, so a test changes them there and the open screen
// has to follow.
class MessagesScreen : public MessagesScreenWorld {
protected:
  void SetUp() override {
    MessagesScreenWorld::SetUp();
    themeRoot = std::make_unique<AppThemeRoot>();
    themeRoot->start();
    // Design, palette and mode are set outright so that a test starts from the same look whatever
    // the defaults are.
    runTask(AppTheme::setDesign(HalvixDesign::tidal));
    runTask(AppTheme::setPalette(HalvixPalette::tidal));
    runTask(AppTheme::setMode(HalvixThemeMode::system));
    settleTheme();
  }
  void TearDown() override {
    // The screen goes first, then its connections get up to 5000 ms of clock time to close, while
    // the clock and the hub of the base fixture still exist. The result of that wait is dropped,
    // so a connection that stays open does not fail the test here.
    screen.reset();
    (void)driveUntil(clock, [this] { return chatHub.openConnections() == 0; }, 5000);
    // A short turn of the event loop lets deferred deletions run while the theme root is still
    // alive.
    QTest::qWait(20);
    themeRoot.reset();
    MessagesScreenWorld::TearDown();
  }
  void settleTheme() {
    // The clock step covers what is timed on the test clock; the 40 real milliseconds let Qt
    // deliver events and repaint. Neither stands in for the other.
    clock.advance(Millis(1000));
    QTest::qWait(40);
  }

  // Replies must be set before this call. The fixture keeps ownership, so the returned pointer
  // dies with the next open() or with TearDown. On a second call the new screen is constructed
  // before the old one is destroyed; a test that needs the old one gone first resets it itself.
  MessagesHomeScreen* open(QSize size = QSize(1100, 760), QVariantMap args = {}) {
    screen = std::make_unique<MessagesHomeScreen>(std::move(args));
    screen->resize(size);
    screen->show();
    return screen.get();
  }
  // Waits for both flags to drop, as the first load and the conversation fetch are told apart.
  // Gives false when the wait runs out, hence the ASSERT_TRUE around its calls. The block list is
  // not part of it.
  bool loaded() {
    return driveUntil(clock, [this] {
      return !screen->controller().isInitialLoad() && !screen->controller().isLoadingConversations();
    });
  }
  template <typename T>
  T* child(const char* name) const {
    // Null when no descendant has both this name and this type, so a misspelt name shows up as a
    // null pointer.
    return screen->findChild<T*>(QString::fromLatin1(name));
  }
  bool visible(const char* name) const {
    // isVisibleTo asks whether the widget would show if the screen did, so the answer does not
    // hang on the window really being on a desktop. A widget that was never made counts as not
    // visible.
    auto* w = child<QWidget>(name);
    return w && w->isVisibleTo(screen.get());
  }

  // Light and dark, then Arabic from right to left.
  void shots(const QString& name) {
    // The temp directory is used only when the variable is unset. Names are built from the
    // argument: "inbox_wide" gives inbox_wide_light.png, inbox_wide_dark.png and
    // inbox_wide_rtl.png.
    const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("messages_inbox"));
    QDir().mkpath(dir.path());
    for (auto mode : {HalvixThemeMode::light, HalvixThemeMode::dark}) {
      runTask(AppTheme::setMode(mode));
      settleTheme();
      // Only the saving is checked; the pictures are not compared with anything.
      EXPECT_TRUE(screen->grab().save(
          dir.filePath(QStringLiteral("%1_%2.png").arg(name, mode == HalvixThemeMode::light ? "light" : "dark"))));
    }
    // The loop ends in dark mode, so light is set again for the Arabic picture.
    runTask(AppTheme::setMode(HalvixThemeMode::light));
    runTask(LocaleController::instance().setLocale(AppLocale("ar")));
    screen->setLayoutDirection(Qt::RightToLeft);
    settleTheme();
    EXPECT_TRUE(screen->grab().save(dir.filePath(name + QStringLiteral("_rtl.png"))));
    // Language, direction and mode go back to what they were, because callers keep using the same
    // screen after the shots.
    runTask(LocaleController::instance().setLocale(std::nullopt));
    screen->setLayoutDirection(Qt::LeftToRight);
    runTask(AppTheme::setMode(HalvixThemeMode::system));
    settleTheme();
  }

  void serveInbox() {
    // The cache holds p01 to p03 and the user's own "me"; p04 and p05 come only with the server's
    // reply. A test that finds those two rows has therefore seen the reply and not just the cache.
    cache({cachedEntry("me", "Me", 0), cachedEntry("p01", "Ana Lima", 3, 2), cachedEntry("p02", "Ben Okafor", 30),
           cachedEntry("p03", "Chen Wei", 600, 120)});
    backend.on("GET", "/DirectMessage/conversations", [](const RecordedRequest&) {
      QJsonArray items;
      const QStringList names = {"Ana Lima", "Ben Okafor", "Chen Wei", "Dana Cruz", "Emre Kaya"};
      for (int i = 1; i <= 5; ++i) {
        QJsonObject o = item(i);
        o.insert("displayName", names.at(i - 1));
        // The leading 0 lets the counts be indexed by i itself, while the names use i - 1. So p01
        // has 2 unread, p02 none, p03 120, p04 none and p05 1, 123 in all.
        o.insert("unreadCount", QJsonArray{0, 2, 0, 120, 0, 1}.at(i).toInt());
        // The tile test expects this text to come out as "Call" at the end of the tile's meta
        // line.
        if (i == 2) o.insert("lastMessage", "Video call");
        // A forwarded text, its sender's line first.
        if (i == 3) o.insert("lastMessage", QString::fromUtf8("\u21AA Demo User") + QChar(0x2063) + "\nan *edited*\nreply");
        // With no text, the voice flag alone must give the tile its preview, "Voice message".
        if (i == 5) {
          o.insert("lastMessage", "");
          o.insert("lastMessageVoice", true);
        }
        items.append(o);
      }
      return ok(QJsonObject{{"conversations", items}, {"total", 5}});
    });
  }

  // Declared before the screen, so that even without TearDown the screen would be destroyed first,
  // as members go in reverse order.
  std::unique_ptr<AppThemeRoot> themeRoot;
  std::unique_ptr<MessagesHomeScreen> screen;
};

}  // namespace

// The shell makes the screen here, so the fixture's own screen pointer stays null, and TearDown's
// reset does nothing.
TEST_F(MessagesScreen, TheMessagesTabShowsThisScreen) {
  MessagesHomeScreen::registerTab();
  DashboardShell shell(QStringLiteral("/dashboard/messages"), QVariantMap{{"openUserId", "p01"}});
  QWidget* tab = shell.tabScreen(DashboardShell::indexForRoute("/dashboard/messages"));
  ASSERT_NE(tab, nullptr);
  EXPECT_NE(qobject_cast<MessagesHomeScreen*>(tab), nullptr);
}

// One screen is resized back and forth across the border, which tests the change-over as well as
// the two layouts. The sidebar must keep its 300 px in both.
TEST_F(MessagesScreen, BelowNineHundredPixelsTheSidebarIsADrawerAndFromNineHundredAColumn) {
  serveInbox();
  // Exactly 900 px still counts as wide; 899 is the first narrow width.
  open(QSize(900, 700));
  ASSERT_TRUE(loaded());
  EXPECT_FALSE(screen->isNarrow());
  EXPECT_TRUE(screen->sidebar()->isVisibleTo(screen.get()));
  EXPECT_EQ(screen->sidebar()->width(), 300);
  EXPECT_FALSE(visible("messages-sidebar-toggle"));

  screen->resize(899, 700);
  QTest::qWait(20);
  EXPECT_TRUE(screen->isNarrow());
  EXPECT_FALSE(screen->sidebar()->isVisibleTo(screen.get())) << "the drawer is closed";
  ASSERT_TRUE(visible("messages-sidebar-toggle"));
  QTest::mouseClick(child<QWidget>("messages-sidebar-toggle"), Qt::LeftButton);
  EXPECT_TRUE(screen->isDrawerOpen());
  EXPECT_TRUE(screen->sidebar()->isVisibleTo(screen.get()));
  EXPECT_EQ(screen->sidebar()->width(), 300);

  // Choosing a section closes the drawer.
  QTest::mouseClick(child<QWidget>("messages-sidebar-nav-starred"), Qt::LeftButton);
  EXPECT_FALSE(screen->isDrawerOpen());
  EXPECT_EQ(screen->title(), "Starred");
  // The drawer was closed just before, yet the wide layout must show the sidebar again without
  // anyone opening it.
  screen->resize(1000, 700);
  QTest::qWait(20);
  EXPECT_TRUE(screen->sidebar()->isVisibleTo(screen.get()));
  EXPECT_FALSE(visible("messages-sidebar-toggle"));
}

TEST_F(MessagesScreen, TheListStandsAtTheTopUnlessTheNarrowLayoutHasAConnectionNoticeToShow) {
  serveInbox();
  open(QSize(700, 700));
  ASSERT_TRUE(loaded());
  auto* list = child<QWidget>("messages-inbox-list");
  auto* inbox = child<QWidget>("messages-inbox");
  // Measured in the inbox's own coordinates, so whatever stands above the inbox does not count: 0
  // means the list touches the inbox's top edge.
  const auto listTop = [&] { return list->mapTo(inbox, QPoint(0, 0)).y(); };
  EXPECT_EQ(listTop(), 0) << "online: nothing above the list";

  ConnectivityController::instance().setValue(ConnMode::offline);
  QTest::qWait(10);
  auto* banner = inbox->findChild<HvConnectionBanner*>("connection-banner");
  // The null check comes first and the assertion ends the test, as the lines below use the
  // pointer.
  ASSERT_TRUE(banner && banner->isVisibleTo(screen.get()));
  EXPECT_FALSE(banner->shownText().isEmpty());
  // The list moves down by exactly the banner's height, with no gap between them.
  EXPECT_EQ(listTop(), banner->height());

  // The wide layout has no notice; back online the narrow one has none either.
  screen->resize(1100, 700);
  // Still offline here, so the width alone hides the notice. The next step is narrow but online,
  // so there the connection alone hides it.
  QTest::qWait(10);
  EXPECT_FALSE(banner->isVisibleTo(screen.get()));
  EXPECT_EQ(listTop(), 0);
  screen->resize(700, 700);
  ConnectivityController::instance().setValue(ConnMode::online);
  QTest::qWait(10);
  EXPECT_FALSE(banner->isVisibleTo(screen.get()));
  EXPECT_EQ(listTop(), 0);
}

TEST_F(MessagesScreen, ANarrowWindowKeepsTheWholeTitleAndShowsTheStudiosIconAlone) {
  serveInbox();
  open(QSize(1000, 700));
  ASSERT_TRUE(loaded());
  auto* studio = child<QToolButton>("messages-ai-studio");
  ASSERT_TRUE(studio);
  EXPECT_EQ(studio->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
  // 360 and then 1000, so the same button must lose its text and also get it back.
  for (const int width : {360, 1000}) {
    screen->resize(width, 700);
    QTest::qWait(20);
    auto* title = child<QLabel>("conversation-title");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "Messages") << width << " px: not cut short";
    EXPECT_EQ(studio->toolButtonStyle(), width < 500 ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon) << width;
    // With the icon alone, the tooltip is what still names the button.
    EXPECT_FALSE(studio->toolTip().isEmpty());
  }
}

TEST_F(MessagesScreen, TheSidebarSumsPositiveCountsAsTheBadgeDoesAndNeverSelectsBlockedUsers) {
  // Chat "9" is muted: like the app's messages badge, the sidebar leaves it out.
  ChatNotificationPrefs::instance().mute("9", ChatMuteDuration::always);
  // Counts at or below zero add nothing: 3, 0, -2 and 4 make 7, not 5. The label is empty for a
  // zero total and turns to "99+" from 100 on. The last case has ten counts, so its 8 falls on the
  // muted chat "9" and only the 1 is left.
  struct Case {
    QList<int> counts;
    QString badge;
  } cases[] = {{{3, 0, -2, 4}, "7"}, {{0, -1}, ""}, {{99}, "99"}, {{100}, "99+"}, {{200, 50}, "99+"},
               {{1, 0, 0, 0, 0, 0, 0, 0, 0, 8}, "1"}};
  for (const Case& c : cases) {
    QHash<QString, int> counts;
    // The position in the list becomes the chat id, which is how the tenth count gets the id "9".
    for (int i = 0; i < c.counts.size(); ++i) counts.insert(QString::number(i), c.counts.at(i));
    EXPECT_EQ(MessagesSidebar::badgeFor(MessagesHomeController::sidebarTotal(counts)), c.badge);
    // The sidebar's sum and the one behind the app's badge are computed by two classes; every case
    // must give the same number in both.
    EXPECT_EQ(MessagesHomeController::sidebarTotal(counts), ChatNotificationPrefs::instance().badgeTotal(counts));
  }
  ChatNotificationPrefs::instance().unmute("9");
  // One name gives one capital letter, and no name gives an empty string, not a placeholder.
  EXPECT_EQ(MessagesSidebar::initialsFor("mia", ""), "M");
  EXPECT_EQ(MessagesSidebar::initialsFor("", ""), "");

  serveInbox();
  open();
  ASSERT_TRUE(loaded());
  auto* messagesRow = child<MessagesSidebarRow>("messages-sidebar-nav-messages");
  ASSERT_NE(messagesRow, nullptr);
  EXPECT_EQ(messagesRow->badge(), "99+") << "2 + 120 + 1";
  EXPECT_TRUE(messagesRow->isSelected());
  EXPECT_EQ(child<MessagesSidebarRow>("messages-sidebar-account")->text(), "Mia Stone");
  EXPECT_EQ(child<MessagesSidebarRow>("messages-sidebar-account")->initials(), "MS");

  // Calls is chosen first so that the click on Blocked has a selection other than the starting one
  // to leave alone.
  QTest::mouseClick(child<QWidget>("messages-sidebar-nav-calls"), Qt::LeftButton);
  EXPECT_TRUE(child<MessagesSidebarRow>("messages-sidebar-nav-calls")->isSelected());
  EXPECT_EQ(screen->title(), "Calls");
  QTest::mouseClick(child<QWidget>("messages-sidebar-nav-blocked"), Qt::LeftButton);
  EXPECT_FALSE(child<MessagesSidebarRow>("messages-sidebar-nav-blocked")->isSelected());
  EXPECT_TRUE(child<MessagesSidebarRow>("messages-sidebar-nav-calls")->isSelected());

  // The search goes to the inbox as typed.
  QTest::mouseClick(child<QWidget>("messages-sidebar-nav-messages"), Qt::LeftButton);
  // The controller is read right after setText with no wait, so the text must arrive within the
  // call, blanks included. No served name contains "nobody", which empties the list.
  child<HalvixSearchField>("messages-sidebar-search")->editor()->setText("  nobody ");
  EXPECT_EQ(screen->controller().searchQuery(), "  nobody ");
  EXPECT_TRUE(visible("messages-inbox-empty"));
  EXPECT_EQ(child<QLabel>("messages-inbox-empty")->text(), "No conversations yet. Tap + to start one.");
}

TEST_F(MessagesScreen, TilesShowTheirCountsMarksAndMenuByKey) {
  serveInbox();
  backend.on("GET", "/Report/blocked", ok(QJsonArray{"p04"}));
  open();
  ASSERT_TRUE(loaded());
  // The block list has its own request, which loaded() does not wait for.
  ASSERT_TRUE(driveUntil(clock, [&] { return screen->controller().blockedIds().contains("p04"); }));
  InboxListModel* model = screen->inboxModel();
  EXPECT_EQ(model->rowForKey("conv:saved-messages"), 0);
  const int chen = model->rowForKey("conv:p03");
  const int dana = model->rowForKey("conv:p04");
  // rowForKey gives -1 for a key it does not hold, so both rows are checked before they are used
  // as indexes.
  ASSERT_GE(chen, 0);
  ASSERT_GE(dana, 0);
  EXPECT_EQ(model->rowForKey("conv:me"), -1) << "the own conversation is the Saved Messages tile";

  ConversationTileDelegate* tiles = screen->tileDelegate();
  EXPECT_EQ(tiles->linesFor(model->index(0)).title, "Saved Messages");
  EXPECT_EQ(tiles->linesFor(model->index(chen)).badge, "99+");
  // The served text has three lines. The first, the sender's line closed by U+2063, is dropped,
  // the asterisks go, and the line break becomes a blank: "an *edited*\nreply" reads "an edited
  // reply".
  EXPECT_EQ(tiles->linesFor(model->index(chen)).preview, "an edited reply") << "one plain line, never the header glued on";
  EXPECT_EQ(tiles->linesFor(model->index(model->rowForKey("conv:p02"))).meta.section(" • ", -1), "Call");
  const auto voice = tiles->linesFor(model->index(model->rowForKey("conv:p05")));
  EXPECT_EQ(voice.preview, "Voice message");
  // The time of p05 is 300 s before midnight UTC on 1 January 2026, so 23:55 on 31 December in
  // UTC. The expected text is converted to local time too, which lets the test hold in any time
  // zone.
  EXPECT_TRUE(voice.meta.startsWith(QLocale().toString(
      QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(-300).toLocalTime(), "MMM d • HH:mm")));
  EXPECT_EQ(ConversationTileDelegate::unreadText(100, true), "100") << "groups show the full count";
  EXPECT_TRUE(model->index(dana).data(InboxListModel::blockedRole).toBool());

  // One changed count repaints one tile.
  QSignalSpy resets(model, &QAbstractItemModel::modelReset);
  QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
  // p04 was blocked already and p02 is new, so only the row of p02 differs.
  screen->controller().setBlockedIds({"p04", "p02"});
  EXPECT_EQ(resets.size(), 0);
  ASSERT_EQ(changes.size(), 1);
  EXPECT_EQ(changes.first().at(0).toModelIndex().row(), model->rowForKey("conv:p02"));

  QObject owner;
  QList<QAction*> menu = screen->tileMenuActions(model->rowForKey("conv:p03"), &owner);
  QStringList keys;
  // Object names are compared, not texts, so the check of entries and order does not depend on the
  // language.
  for (QAction* a : menu) keys << a->objectName();
  EXPECT_EQ(keys, (QStringList{"pin", "report", "block", "delete"}));
  EXPECT_EQ(menu.first()->text(), "Pin to top");
  menu.first()->trigger();
  EXPECT_TRUE(screen->controller().pinnedIds().contains("p03"));
  EXPECT_EQ(model->rowForKey("conv:p03"), 1) << "pinned under Saved Messages";
  EXPECT_TRUE(model->index(1).data(InboxListModel::pinnedRole).toBool());
  // The list is asked for again, at row 1, because the tile has moved and the first set was made
  // while it was not pinned.
  menu = screen->tileMenuActions(1, &owner);
  EXPECT_EQ(menu.first()->text(), "Unpin");
  // The preference key ends in the user's id, so pins are kept per account.
  EXPECT_EQ(Preferences::instance().getStringList("messages_pinned_conversations_me"), QStringList{"p03"});
}

// A message moves its own tile: rows move, nothing is reset, what comes in
// one frame is told once, and the order is the one a list made anew has.
TEST_F(MessagesScreen, AMessageMovesItsTileAloneAndABurstIsToldOnce) {
  serveInbox();
  open();
  ASSERT_TRUE(loaded());
  MessagesHomeController& controller = screen->controller();
  InboxListModel* model = screen->inboxModel();
  const auto keys = [model] {
    QStringList out;
    for (int i = 0; i < model->rowCount(); ++i) out << model->index(i).data(InboxListModel::keyRole).toString();
    return out;
  };
  // Minutes after the midnight that p05's served message precedes by five minutes, so at(1) is
  // newer than what its tile shows.
  const auto at = [](int minutes) { return QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(60 * minutes); };
  ASSERT_EQ(keys().first(), "conv:saved-messages");
  // p05 has to start below row 1, or there would be no move to count.
  ASSERT_GT(model->rowForKey("conv:p05"), 1);
  QSignalSpy resets(model, &QAbstractItemModel::modelReset);
  QSignalSpy moves(model, &QAbstractItemModel::rowsMoved);
  QSignalSpy told(&controller, &MessagesHomeController::changed);

  // Preview and count are changed back to back, before the clock runs again, so one notice can
  // carry both.
  controller.notePreview({{"userId", "p05"}}, at(1), "new", false, InboxList::Interaction::incoming);
  controller.raiseUnread("p05");
  ASSERT_TRUE(driveUntil(clock, [&] { return model->rowForKey("conv:p05") == 1; }));
  EXPECT_EQ(told.size(), 1) << "the preview and its count are told together";
  EXPECT_EQ(resets.size(), 0);
  EXPECT_EQ(moves.size(), 1);
  EXPECT_EQ(model->index(1).data(InboxListModel::entryRole).toMap().value("lastMessage").toString(), "new");
  EXPECT_EQ(model->index(1).data(InboxListModel::unreadRole).toInt(), controller.unreadFor("p05"));

  // A burst: each older conversation in turn becomes the latest.
  const QStringList burst = {"p04", "p02", "p03", "p01", "p04"};
  // Times run from at(10) to at(14). p04 comes twice and its later time counts, so the order by
  // time is p04 (14), p01 (13), p03 (12), p02 (11), then p05 from before (1).
  for (int i = 0; i < burst.size(); ++i)
    controller.notePreview({{"userId", burst.at(i)}}, at(10 + i), "burst", false, InboxList::Interaction::incoming);
  // p04 is also first in the burst, so its place at row 1 alone would not show that the burst is
  // through; p01 right under it does.
  ASSERT_TRUE(driveUntil(clock, [&] { return keys().value(1) == "conv:p04" && keys().value(2) == "conv:p01"; }));
  EXPECT_EQ(told.size(), 2);
  EXPECT_EQ(resets.size(), 0);
  const QStringList moved = keys();
  EXPECT_EQ(moved, (QStringList{"conv:saved-messages", "conv:p04", "conv:p01", "conv:p03", "conv:p02", "conv:p05"}));
  // A change of the search makes the list anew: the same order.
  controller.setSearchQuery("nobody by this name");
  // Ending the search brings all rows back, and their order must match the one reached by moving
  // single rows.
  controller.setSearchQuery(QString());
  EXPECT_EQ(keys(), moved);
}

// Tiles are drawn once and copied after; a kept tile is drawn anew when
// what it shows changes: its count, the language.
TEST_F(MessagesScreen, AKeptTileIsDrawnAnewWhenItsCountOrTheLanguageChanges) {
  serveInbox();
  open();
  ASSERT_TRUE(loaded());
  QListView* list = screen->inboxList();
  InboxListModel* model = screen->inboxModel();
  // The row and its rectangle are looked up at each call, so a tile is still found after it has
  // moved.
  const auto tile = [&](const QString& key) {
    return list->viewport()->grab(list->visualRect(model->index(model->rowForKey(key)))).toImage();
  };
  const QImage ana = tile("conv:p01");
  // Two grabs of an unchanged tile must match to the pixel; without that, a difference further
  // down would prove nothing.
  EXPECT_EQ(tile("conv:p01"), ana);
  screen->controller().raiseUnread("p01");
  EXPECT_TRUE(driveUntil(clock, [&] { return tile("conv:p01") != ana; })) << "the count on the tile is the new one";

  const QImage saved = tile("conv:saved-messages");
  runTask(LocaleController::instance().setLocale(AppLocale("de")));
  settleTheme();
  EXPECT_NE(tile("conv:saved-messages"), saved) << "Saved Messages is named in German";
  // Back in the first language, the tile must equal the first picture exactly, so no German
  // drawing may be left over.
  runTask(LocaleController::instance().setLocale(std::nullopt));
  settleTheme();
  EXPECT_EQ(tile("conv:saved-messages"), saved);
}

TEST_F(MessagesScreen, FolderTabsShowOnlyWithCustomFolders) {
  serveInbox();
  open();
  ASSERT_TRUE(loaded());
  EXPECT_FALSE(visible("chat-folder-tabs"));
  // The folder is made while the screen is open; the tabs must appear without a reload.
  const ChatFolder work = ChatOrganiser::instance().createFolder("Work", "💼", {ChatFolderRule::unread}, {});
  QTest::qWait(10);
  ASSERT_TRUE(visible("chat-folder-tabs"));
  auto* tab = screen->findChild<QWidget*>("chat-folder-tab:" + work.id);
  ASSERT_NE(tab, nullptr);
  QTest::mouseClick(tab, Qt::LeftButton);
  EXPECT_EQ(screen->controller().activeFolderId(), work.id);
  QStringList shown;
  for (int i = 0; i < screen->inboxModel()->rowCount(); ++i)
    shown << screen->inboxModel()->index(i).data(InboxListModel::keyRole).toString();
  // Of the counts 2, 0, 120, 0 and 1, the rule keeps p01, p03 and p05.
  EXPECT_EQ(shown, (QStringList{"conv:p01", "conv:p03", "conv:p05"})) << "unread only, Saved Messages hidden";
}

TEST_F(MessagesScreen, ShotsOfTheLoadingPageTheInboxAndTheStarredList) {
  // Replies that never come hold the screen in its loading state. The wait below is therefore for
  // the request to go out, as loaded() could not succeed.
  backend.on("GET", "/user/get", FakeReply::never());
  backend.on("GET", "/DirectMessage/conversations", FakeReply::never());
  open(QSize(1100, 720));
  ASSERT_TRUE(driveUntil(clock, [&] { return !backend.requestsTo("/DirectMessage/conversations").isEmpty(); }));
  EXPECT_TRUE(visible("messages-home-loading"));
  EXPECT_TRUE(visible("messages-loading-skeleton"));
  shots("loading");
  screen.reset();
  (void)driveUntil(clock, [this] { return chatHub.openConnections() == 0; }, 5000);

  // The replies that never come are replaced before the second screen opens, which has to load in
  // full.
  serveEmpty();
  serveInbox();
  (void)ChatOrganiser::instance().createFolder("Work", "💼", {ChatFolderRule::direct}, {});
  // Stars are written straight to the local database, under the account "me", before the screen is
  // made.
  ASSERT_TRUE(runTask(ChatLocalDb::starMessage("me", "m1", "p01", {{"body", "See you at the station at 9"}})));
  ASSERT_TRUE(runTask(ChatLocalDb::starMessage("me", "m2", "p02", {{"body", "The code is 4471"}})));
  open(QSize(1100, 720));
  ASSERT_TRUE(loaded());
  EXPECT_FALSE(visible("messages-home-loading"));
  EXPECT_TRUE(visible("chat-folder-tabs"));
  shots("inbox_wide");

  screen->resize(720, 720);
  QTest::qWait(20);
  shots("inbox_narrow");
  screen->openDrawer();
  shots("inbox_drawer");
  // Closed before the window widens, so the drawer shot leaves nothing open for the next one.
  screen->closeDrawer();

  screen->resize(1100, 720);
  screen->selectSection(MessagesSidebarSection::starred);
  ASSERT_TRUE(driveUntil(clock, [&] { return visible("messages-starred-list"); }));
  EXPECT_NE(screen->findChild<QWidget*>("starred:m1"), nullptr);
  // The folder still exists, but its tabs belong to the inbox and not to the starred section.
  EXPECT_FALSE(visible("chat-folder-tabs"));
  shots("starred");
}

TEST_F(MessagesScreen, TheStarredListOpensTheChatAndAsksForTheMessageAfterAQuarterSecond) {
  serveInbox();
  open();
  ASSERT_TRUE(loaded());
  screen->selectSection(MessagesSidebarSection::starred);
  ASSERT_TRUE(driveUntil(clock, [&] { return visible("messages-starred-empty"); }));
  EXPECT_EQ(child<QLabel>("messages-starred-empty")->text(),
            "No starred messages yet.\nLong-press a message and choose Star.");

  ASSERT_TRUE(runTask(ChatLocalDb::starMessage("me", "m9", "p02", {{"body", "Bring the keys"}})));
  // The star was written past the screen, so the section is left and chosen again to have the list
  // read anew.
  screen->selectSection(MessagesSidebarSection::chats);
  screen->selectSection(MessagesSidebarSection::starred);
  ASSERT_TRUE(driveUntil(clock, [&] { return visible("starred:m9"); }));
  QSignalSpy opened(&screen->controller(), &MessagesHomeController::chatOpened);
  QSignalSpy scrolled(screen.get(), &MessagesHomeScreen::scrollToMessageRequested);
  QTest::mouseClick(child<QWidget>("starred:m9"), Qt::LeftButton);
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.first().at(0).toMap().value("userId").toString(), "p02");
  // The star was stored with ids and a body only, so the name has to come from the conversations.
  EXPECT_EQ(opened.first().at(0).toMap().value("displayName").toString(), "Ben Okafor");
  // 249 ms is one short of the quarter second, and two more make 251, just past it. The screen
  // must ask neither early nor at once.
  clock.advance(Millis(249));
  QTest::qWait(10);
  EXPECT_EQ(scrolled.size(), 0);
  clock.advance(Millis(2));
  // The clock is already past the delay; this waits in real time for the signal to be delivered.
  ASSERT_TRUE(QTest::qWaitFor([&] { return scrolled.size() == 1; }, 2000));
  EXPECT_EQ(scrolled.first().at(0).toString(), "m9");
}

TEST_F(MessagesScreen, AnAccountSwitchLeavesNoTileOfTheFirstAccount) {
  serveInbox();
  open();
  ASSERT_TRUE(loaded());
  // Makes sure there are rows to lose, so that the zero below means something.
  ASSERT_GT(screen->inboxModel()->rowCount(), 3);
  // The screen stays open across the switch; the same widgets have to empty themselves.
  signIn("u2", "access-2", "refresh-2");
  QTest::qWait(10);
  // The redraw while the first account's session is destroyed reaches for
  // none of its services.
  EXPECT_TRUE(crashes->at(QStringLiteral("account_session.current")).isEmpty());
  // Zero rows means that the Saved Messages tile is gone too, not just the conversations.
  EXPECT_EQ(screen->inboxModel()->rowCount(), 0);
  EXPECT_EQ(child<MessagesSidebarRow>("messages-sidebar-nav-messages")->badge(), "");
  // With no name known for the new account, the row falls back to this word and shows no initials.
  EXPECT_EQ(child<MessagesSidebarRow>("messages-sidebar-account")->text(), "Account");
  EXPECT_EQ(child<MessagesSidebarRow>("messages-sidebar-account")->initials(), "");
}
