// The organising pages offscreen on a real navigator over the Messages
// screen, found by their keys: message settings from the Messages screen,
// a folder made and moved, the archive with a selection and its actions,
// and a chat's notification and disappearing pages from its menu. Then the
// shots of each page in light, dark and right to left.

#include "chat_organisation_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/locale_controller.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/placeholder_screen.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_root.h"
#include "features/messages/presentation/controller/archived_chats_controller.h"
#include "features/messages/presentation/controller/chat_folders_controller.h"
#include "features/messages/presentation/controller/chat_notification_settings_controller.h"
#include "features/messages/presentation/controller/message_settings_controller.h"
#include "features/messages/presentation/screens/archived_chats_screen.h"
#include "features/messages/presentation/screens/chat_folders_screen.h"
#include "features/messages/presentation/screens/chat_notification_settings_screen.h"
#include "features/messages/presentation/screens/chat_organisation_routes.h"
#include "features/messages/presentation/screens/chat_thread_opener.h"
#include "features/messages/presentation/screens/chat_thread_screen.h"
#include "features/messages/presentation/screens/disappearing_messages_screen.h"
#include "features/messages/presentation/screens/message_schedules_screen.h"
#include "features/messages/presentation/screens/message_settings_screen.h"
#include "features/messages/presentation/screens/messages_home_screen.h"
#include "features/messages/presentation/widgets/thread_header_bar.h"
#include "features/settings/presentation/screens/chat_auto_download_screen.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Builds each panel, lets the test act on it through `act` (a tap inside
// closes it), and answers with what it closed with; nothing when dismissed.
class PanelPresenter final : public HalvixOverlayPresenter {
public:
  // Called once the panel is shown. Left empty, the panel is destroyed untouched and the answer
  // stays an invalid QVariant, as when a person dismisses it.
  std::function<void(QWidget* panel)> act;
  int presented = 0;
  // Never suspends, so the panel is built, acted on and destroyed within the call that presents
  // it. Tests rely on this to check results without waiting for a sheet.
  QCoro::Task<QVariant> present(QWidget*, Request request) override {
    ++presented;
    QVariant answer;
    auto* panel = request.build([&answer](const QVariant& result) { answer = result; });
    // Lays the panel out and makes it count as visible to Qt, without putting a window on the
    // screen.
    panel->setAttribute(Qt::WA_DontShowOnScreen);
    panel->show();
    // Owns the panel, so `act` must not delete it. Declared after `answer`, it is destroyed first,
    // and the panel's callback never outlives the variable it writes to.
    std::unique_ptr<QWidget> keep(panel);
    if (act) act(panel);
    co_return answer;
  }
  // The bar is handed over here, so it has to be deleted even though it is never shown.
  void showSnackBar(QWidget*, QWidget* bar, Millis) override { delete bar; }
};

class ChatOrganisationScreens : public ChatOrganisationWorld {
protected:
  void SetUp() override {
    ChatOrganisationWorld::SetUp();
    themeRoot = std::make_unique<AppThemeRoot>();
    themeRoot->start();
    runTask(AppTheme::setMode(HalvixThemeMode::light));
    // The presenter is registered as a plain pointer to a member of this fixture, so `TearDown`
    // has to take it back before the fixture goes.
    HalvixOverlayPresenter::setInstance(&presenter);
    ChatOrganisationRoutes::registerRoutes();
    ChatAutoDownloadScreen::registerRoute();
    MessageSchedulesScreen::registerRoute();
    host = std::make_unique<QWidget>();
    host->resize(1100, 760);
    // The host owns the navigator, and every page pushed on it goes with the host.
    nav = new Navigator(host.get());
    nav->setGeometry(host->rect());
    host->show();
  }
  void TearDown() override {
    // The pages go first, while the presenter, the theme and the base fixture's services they may
    // use still exist. The base is torn down last for the same reason.
    host.reset();
    HalvixOverlayPresenter::setInstance(nullptr);
    // The builders are registered for the whole process, so they are emptied here to keep them
    // from reaching into the next test.
    for (const char* screen : {"ArchivedChatsScreen", "MessageSettingsScreen", "ChatFoldersScreen",
                               "ChatNotificationSettingsScreen", "DisappearingMessagesScreen", "MessageSchedulesScreen"})
      AppRoutes::setScreenBuilder(QString::fromLatin1(screen), {});
    (void)driveUntil(clock, [this] { return chatHub.openConnections() == 0; }, 5000);
    themeRoot.reset();
    ChatOrganisationWorld::TearDown();
  }
  void pushPage(std::function<QWidget*()> build) {
    auto route = std::make_unique<Route>(RouteSettings{"/dashboard/messages", QVariant()},
                                         [build](Route&) -> QWidget* { return build(); });
    // Pushing is a task that nobody here waits for, so it is left running. The navigator and route
    // are passed as parameters because a coroutine keeps its parameters, while captures would die
    // with this temporary lambda.
    fireAndForget([](QPointer<Navigator> n, std::unique_ptr<Route> r) -> QCoro::Task<> {
      if (n) (void)co_await n->pushRoute(std::move(r));
    }(nav, std::move(route)), QStringLiteral("test.push"));
  }
  // The Messages screen as the navigator's first page, loaded.
  MessagesHomeScreen* openInbox() {
    // The answers have to be in place before the page exists, since it starts loading by itself.
    serveConversations(3, 3);
    pushPage([] { return new MessagesHomeScreen(); });
    MessagesHomeScreen* inbox = nullptr;
    (void)driveUntil(clock, [&] {
      // Looked up again on each pass, because the push may not have built the page yet. On a
      // timeout the result can be null or a page that is still loading.
      inbox = host->findChild<MessagesHomeScreen*>();
      return inbox && !inbox->controller().isInitialLoad() && !inbox->controller().isLoadingConversations();
    });
    return inbox;
  }
  template <typename T = QWidget>
  T* find(const QString& key) {
    // Waits for a visible widget with this key and gives null after the time limit. Hidden ones
    // are skipped, such as those on a covered page, and of several visible matches the last one is
    // taken.
    T* found = nullptr;
    (void)driveUntil(clock, [&] {
      found = nullptr;
      for (T* w : host->findChildren<T*>(key))
        if (w->isVisibleTo(host.get())) found = w;
      return found != nullptr;
    }, 3000);
    return found;
  }
  static void click(QWidget* w, Qt::MouseButton button = Qt::LeftButton) {
    // A failed assertion here only leaves `click`. The caller carries on, so the failure shows up
    // as the null widget and not as a crash.
    ASSERT_TRUE(w);
    QTest::mouseClick(w, button, {}, w->rect().center());
    QCoreApplication::processEvents();
  }
  void settle() {
    // Two kinds of time have to pass: the test clock for the app's own delays, and a short real
    // wait for Qt's event loop.
    clock.advance(Millis(300));
    QTest::qWait(30);
  }
  QString current() const { return nav->currentName(); }

  std::unique_ptr<AppThemeRoot> themeRoot;
  PanelPresenter presenter;
  std::unique_ptr<QWidget> host;
  // Turns null if the navigator is destroyed, which lets a test assert that it survived a click.
  QPointer<Navigator> nav;
};

TEST_F(ChatOrganisationScreens, FromMessageSettingsAFolderIsMadeAndMovedAndTheArchiveActsOnASelection) {
  ASSERT_TRUE(openInbox());
  // Archived after the inbox has loaded, so the rows are already there to be handed on to the
  // settings and the archive.
  organiser().archive("p00");
  organiser().archive("p01");
  click(find("messages-sidebar-settings"));
  ASSERT_TRUE(find("message-settings-screen"));
  auto* muted = find<QWidget>("message-settings-muted");
  ASSERT_TRUE(muted);
  EXPECT_FALSE(muted->isEnabled()) << "the muted summary cannot be tapped";

  // Blocked people is a coming-soon page under its own name.
  const struct {
    const char* row;
    const char* screen;
    const char* route;
  } soonPages[] = {{"message-settings-blocked", "BlockedUsersScreen", "/dashboard/messages/blocked"}};
  for (const auto& soonPage : soonPages) {
    ASSERT_TRUE(nav);
    click(find(soonPage.row));
    ASSERT_TRUE(nav) << "after " << soonPage.row;
    const QString route = QString::fromLatin1(soonPage.route);
    ASSERT_TRUE(driveUntil(clock, [this, route] { return nav->currentName() == route; }, 3000)) << soonPage.row;
    QStringList shownScreens;
    // The coming-soon page has no meta-object of its own: found by its C++ type.
    for (QWidget* w : host->findChildren<QWidget*>())
      if (auto* soon = dynamic_cast<PlaceholderScreen*>(w); soon && soon->routeName() == route)
        shownScreens << soon->screenName();
    // Compared as a list, so a second placeholder left under the same route would fail as well as
    // a missing one.
    EXPECT_EQ(shownScreens, QStringList{QString::fromLatin1(soonPage.screen)});
    nav->pop();
    // The settings have to be on top again before the next row is clicked, otherwise `find` would
    // look for it on a page that is still covered.
    ASSERT_TRUE(driveUntil(clock, [this] { return nav->currentName() == "/dashboard/messages/settings"; }, 3000));
  }
  // Media auto-download opens the settings' own page, and the scheduled
  // messages their page: nothing else leads there.
  const struct {
    const char* row;
    const char* route;
    const char* page;
  } ownPages[] = {{"message-settings-auto-download", "/dashboard/messages/auto-download", "chat-auto-download-screen"},
                  {"message-settings-schedules", "/dashboard/messages/schedules", "message-schedules-screen"}};
  for (const auto& own : ownPages) {
    SCOPED_TRACE(own.row);
    click(find(own.row));
    const QString route = QString::fromLatin1(own.route);
    ASSERT_TRUE(driveUntil(clock, [this, route] { return nav->currentName() == route; }, 3000));
    EXPECT_TRUE(find(own.page));
    nav->pop();
    ASSERT_TRUE(driveUntil(clock, [this] { return nav->currentName() == "/dashboard/messages/settings"; }, 3000));
  }

  click(find("message-settings-folders"));
  ASSERT_TRUE(find("chat-folders-screen"));
  ASSERT_TRUE(find("folders-empty"));
  for (const char* name : {"Work", "Family"}) {
    // Set before the click that opens the sheet, because the sheet is presented and finished
    // inside that click. The name is captured by value and differs on each pass.
    presenter.act = [name](QWidget* panel) {
      auto* field = panel->findChild<HalvixTextField*>("folder-editor-name");
      ASSERT_TRUE(field);
      auto* save = panel->findChild<HalvixButton*>("folder-editor-save");
      ASSERT_TRUE(save);
      EXPECT_TRUE(save->isDisabled()) << "no name yet";
      QTest::keyClicks(field->editor(), QString::fromLatin1(name));
      ASSERT_FALSE(save->isDisabled());
      // This chat reaches the editor only if the inbox's rows are handed on through the settings
      // page and the folders page.
      ASSERT_TRUE(panel->findChild<QWidget*>("folder-editor-include:p00")) << "the inbox's chats can be chosen";
      click(panel->findChild<QWidget*>("folder-editor-rule:unread"));
      click(save);
    };
    click(find("folders-new"));
    // Folder ids are made from their creation time, so the clock moves to give the second folder
    // an id of its own.
    clock.advance(Millis(5));
  }
  // A later sheet must not be filled in by this callback.
  presenter.act = nullptr;
  ASSERT_EQ(organiser().customFolders().size(), 2);
  // New folders are added at the end, so Family is at index 1 behind Work.
  const QString familyId = organiser().customFolders().at(1).id;
  EXPECT_EQ(organiser().customFolders().at(1).rules, QList<ChatFolderRule>{ChatFolderRule::unread});

  // Family's handle dragged above Work's card.
  QWidget* familyCard = find("folder-card:" + familyId);
  ASSERT_TRUE(familyCard);
  QWidget* workCard = find("folder-card:" + organiser().customFolders().at(0).id);
  ASSERT_TRUE(workCard);
  auto* handle = familyCard->findChild<QWidget*>("folder-card-handle");
  ASSERT_TRUE(handle);
  // Mouse positions are given in the coordinates of the widget that was pressed, so the point on
  // Work's card goes through global coordinates into the handle's. Two pixels below the card's top
  // edge means a drop before it.
  const QPoint above = handle->mapFromGlobal(workCard->mapToGlobal(QPoint(10, 2)));
  QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
  // No move is sent in between, so the release position alone has to decide where the card lands.
  // Family goes from index 1 to index 0.
  QTest::mouseRelease(handle, Qt::LeftButton, {}, above);
  ASSERT_TRUE(driveUntil(clock, [&] { return organiser().customFolders().at(0).id == familyId; }, 3000));
  // Looked up by key again: if the list was rebuilt after the move, the card pointers from above
  // would no longer be valid.
  ASSERT_TRUE(find("folder-card:" + familyId));

  // Back to the settings, then the archive, which opens over the Messages screen.
  nav->pop();
  ASSERT_TRUE(find("message-settings-screen"));
  click(find("message-settings-archived"));
  ASSERT_TRUE(find("archived-chats-screen"));
  // The two routes are the Messages screen and the archive. Had the settings stayed underneath,
  // there would be three.
  EXPECT_EQ(nav->routes().size(), 2) << "message settings closed first";
  ASSERT_TRUE(find("archive-row:p00"));
  // On the desktop a right click starts the selection, in place of the long press.
  click(find("archive-row:p01"), Qt::RightButton);
  ASSERT_TRUE(find("archive-actions"));
  // The selection bar leads with its close button, in the back button's place.
  QWidget* archive = find("archived-chats-screen");
  QWidget* closeSelection = find("archive-close-selection");
  ASSERT_TRUE(closeSelection);
  // The close button belongs to the bar's leading place, so it must not sit inside the group of
  // actions.
  EXPECT_FALSE(find("archive-actions")->isAncestorOf(closeSelection));
  auto* back = archive->findChild<QWidget*>("app-bar-back");
  auto* title = archive->findChild<QWidget*>("app-bar-title");
  ASSERT_TRUE(back && title);
  EXPECT_FALSE(back->isVisibleTo(host.get()));
  EXPECT_LT(closeSelection->geometry().right(), title->geometry().left());
  click(closeSelection);
  EXPECT_FALSE(closeSelection->isVisibleTo(host.get()));
  // Uses `findChild` because the widget is expected to be hidden: `find` returns only visible ones
  // and would wait for its whole time limit.
  EXPECT_FALSE(archive->findChild<QWidget*>("archive-actions")->isVisibleTo(host.get()));
  EXPECT_TRUE(back->isVisibleTo(host.get())) << "browsing again";
  click(find("archive-row:p01"), Qt::RightButton);
  ASSERT_TRUE(find("archive-actions"));
  // Answers the mute sheet with eight hours as soon as the next click opens it.
  presenter.act = [this](QWidget* panel) { click(panel->findChild<QWidget*>("archive-mute-8h")); };
  click(find("archive-mute"));
  ASSERT_TRUE(driveUntil(clock, [&] { return notifications().isMuted("p01"); }, 3000));
  EXPECT_FALSE(notifications().isMuted("p00"));
  // The row is fetched anew and has to carry the muted mark, so the page must have refreshed after
  // the store changed.
  ASSERT_TRUE(find("archive-row:p01")->findChild<QWidget*>("archive-row-muted"));
  // Muting ended the selection, so both rows are chosen again. With both unarchived the list runs
  // empty and its empty state appears.
  click(find("archive-row:p00"), Qt::RightButton);
  click(find("archive-row:p01"), Qt::RightButton);
  click(find("archive-unarchive"));
  ASSERT_TRUE(driveUntil(clock, [&] { return organiser().archivedChatIds().isEmpty(); }, 3000));
  ASSERT_TRUE(find("archive-empty"));
}

TEST_F(ChatOrganisationScreens, AChatsMenuOpensItsNotificationAndDisappearingPages) {
  MessagesHomeController inbox;
  QWidget* page = nullptr;
  // The page is only built when the navigator gets to the route, so the pointer is filled in later
  // and waited for below.
  pushPage([&page] { return page = new QWidget; });
  ASSERT_TRUE(driveUntil(clock, [&] { return page != nullptr; }));
  // Declared after the inbox controller and therefore destroyed before it, as the opener holds a
  // pointer to it.
  ChatThreadOpener opener(&inbox, page);
  // The conversation stays beside this page instead of on a page of its own.
  opener.thread()->setPorts(ChatThreadController::Ports());
  ASSERT_TRUE(drive(opener.thread()->open(QVariantMap{{"userId", "p00"}, {"displayName", "Person 0"}})));
  ASSERT_EQ(opener.thread()->peerId(), "p00");
  // Runs a menu entry's action directly, without drawing the menu. An unknown id does nothing, and
  // the test then fails at the search for the page. The entries are asked for anew on each call.
  const auto tap = [&](const QString& id) {
    for (const ThreadMenuEntry& e : opener.host().menuActions())
      if (e.id == id) e.onTap();
  };

  tap("thread-menu-notifications");
  ASSERT_TRUE(find("chat-notification-settings-screen"));
  ASSERT_EQ(find<ChatNotificationSettingsScreen>("chat-notification-settings-screen")->controller()->conversationId(), "p00");
  EXPECT_EQ(find<QLabel>("notif-name")->text(), "Person 0");
  // `findChild` also sees hidden widgets, so this shows that the switch was not built at all and
  // not merely hidden.
  EXPECT_FALSE(host->findChild<QWidget*>("notif-mentions-only")) << "a direct chat";
  EXPECT_FALSE(host->findChild<QWidget*>("notif-unmute"));
  click(find("notif-mute:always"));
  // Checked without waiting: the click itself has to store the mute.
  ASSERT_TRUE(notifications().isMuted("p00"));
  EXPECT_EQ(find<QLabel>("notif-status")->text(), "Muted — always");
  ASSERT_TRUE(find("notif-unmute"));
  nav->pop();

  // Set before the page opens. p00 has no timer of its own yet, so the page has to say that it
  // follows the default of one week.
  timers().setDefaultTimer(DisappearingTimer::oneWeek);
  tap("thread-menu-disappearing");
  ASSERT_TRUE(find("disappearing-messages-screen"));
  EXPECT_EQ(find<QLabel>("disappearing-heading")->text(), "Person 0");
  ASSERT_TRUE(find("disappearing-inherits"));
  click(find("disappearing-timer:" + disappearingTimerId(DisappearingTimer::oneDay)));
  // Waits for a timer of the chat's own and then checks its value, because `timerFor` gives one
  // day here only if the chat's timer wins over the weekly default.
  ASSERT_TRUE(driveUntil(clock, [&] { return timers().hasExplicitTimer("p00"); }, 3000));
  EXPECT_EQ(timers().timerFor("p00"), DisappearingTimer::oneDay);
  // Choosing a timer ends the inheritance, so the note must be gone from the page and not just
  // hidden.
  ASSERT_TRUE(driveUntil(clock, [&] { return !host->findChild<QWidget*>("disappearing-inherits"); }, 3000));
}

TEST_F(ChatOrganisationScreens, TheEditorOffersNoChatsWithoutAnyAndNoEmojiForAFolderWithout) {
  const ChatFolder bare = organiser().createFolder("Plain", "", {ChatFolderRule::groups}, {});
  auto* page = new ChatFoldersScreen(QVariantList{});
  pushPage([page] { return page; });
  ASSERT_TRUE(find("folder-card:" + bare.id));
  EXPECT_EQ(find<QLabel>("folder-card-emoji")->text(), QString::fromUtf8("\xF0\x9F\x93\x81"));
  // The checks on the editor live in a callback. If the sheet never opened they would be skipped
  // in silence, so this flag is asserted afterwards.
  bool looked = false;
  presenter.act = [&looked](QWidget* panel) {
    looked = true;
    EXPECT_FALSE(panel->findChild<QWidget*>("folder-editor-include-list"));
    EXPECT_FALSE(panel->findChild<QWidget*>("folder-editor-include-label"));
    const QList<HalvixChip*> chips = panel->findChildren<HalvixChip*>();
    // Counts the selected chips of each kind by the start of their key, a selected one adding 1.
    // The folder has no emoji and only the groups rule, so the counts are 0 and 1.
    int emojiSelected = 0, rulesSelected = 0;
    for (HalvixChip* chip : chips) {
      if (chip->objectName().startsWith("folder-editor-emoji:")) emojiSelected += chip->isSelected();
      if (chip->objectName().startsWith("folder-editor-rule:")) rulesSelected += chip->isSelected();
    }
    EXPECT_EQ(emojiSelected, 0);
    EXPECT_EQ(rulesSelected, 1);
    click(panel->findChild<QWidget*>("folder-editor-cancel"));
  };
  click(find("folder-card:" + bare.id));
  EXPECT_TRUE(looked);
  // The sheet was cancelled, so merely opening the editor must not write the default folder emoji
  // into the folder.
  EXPECT_EQ(organiser().customFolders().first().emoji, "") << "cancelled";
}

// Takes its setup from the screens' fixture but shows each page in a window of its own, outside
// the navigator, so that every picture has the same size.
class ChatOrganisationShots : public ChatOrganisationScreens {
protected:
  // Each page built afresh in light, dark and Arabic (right to left).
  // `prepare` may act on the page and give the picture to keep instead of the page's.
  void shotsOf(const QString& name, const std::function<QWidget*()>& build,
               const std::function<QPixmap(QWidget*)>& prepare = {}) {
    // The pictures go to the folder named in the environment, or to the system's temporary folder
    // when none is given.
    const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("chat_organisation"));
    QDir().mkpath(dir.path());
    const auto grab = [&](const QString& file, Qt::LayoutDirection direction) {
      // Built after the theme and language are set, and destroyed at the end of each shot, so no
      // picture carries over the state of the one before.
      std::unique_ptr<QWidget> page(build());
      page->setLayoutDirection(direction);
      page->resize(420, 760);
      page->setAttribute(Qt::WA_DontShowOnScreen);
      page->show();
      settle();
      // A null picture means the page itself is wanted. It is then grabbed only after another
      // `settle`, so what `prepare` changed has been drawn.
      QPixmap shot = prepare ? prepare(page.get()) : QPixmap();
      settle();
      if (shot.isNull()) shot = page->grab();
      EXPECT_TRUE(shot.save(dir.filePath(file))) << file.toStdString();
    };
    for (auto mode : {HalvixThemeMode::light, HalvixThemeMode::dark}) {
      runTask(AppTheme::setMode(mode));
      settle();
      grab(QStringLiteral("%1_%2.png").arg(name, mode == HalvixThemeMode::light ? "light" : "dark"), Qt::LeftToRight);
    }
    // The right-to-left shot is taken in light only, so the mode goes back before the language
    // changes. That makes three pictures for each name.
    runTask(AppTheme::setMode(HalvixThemeMode::light));
    runTask(LocaleController::instance().setLocale(AppLocale("ar")));
    settle();
    grab(name + QStringLiteral("_rtl.png"), Qt::RightToLeft);
    // Clears the chosen language again, otherwise the next page's light and dark shots would come
    // out in Arabic.
    runTask(LocaleController::instance().setLocale(std::nullopt));
    settle();
  }
};

TEST_F(ChatOrganisationShots, EveryPageInLightDarkAndRightToLeft) {
  const QVariantList rows{row("a", "Ada Byron"), row("b", "Bo Chen"), row("c", "Cleo Diaz"), row("g", "Trip", true)};
  // The group g is left out, so the archive pictures list three of the four rows.
  for (const char* id : {"a", "b", "c"}) organiser().archive(id);
  notifications().mute("b", ChatMuteDuration::always);
  auto archive = std::make_shared<ArchivedChatsHandoff>();
  archive->conversations = rows;
  // The ids are archived and both counts are positive, so the unread line shows 2 + 5 = 7.
  archive->unreadCounts = {{"a", 2}, {"c", 5}};
  shotsOf("archive_browsing", [&] { return new ArchivedChatsScreen(archive); });
  shotsOf("archive_selecting", [&] { return new ArchivedChatsScreen(archive); }, [](QWidget* page) {
    auto* screen = static_cast<ArchivedChatsScreen*>(page);
    screen->controller()->toggle("a");
    screen->controller()->toggle("c");
    // Only the selection was wanted here, so the null picture asks for the whole page with two
    // rows selected.
    return QPixmap();
  });

  (void)organiser().createFolder("Work", QString::fromUtf8("\xF0\x9F\x92\xBC"), {ChatFolderRule::unread, ChatFolderRule::muted},
                                 {"a", "b"});
  (void)organiser().createFolder("Empty", "", {}, {});
  shotsOf("folders", [&] { return new ChatFoldersScreen(rows); });
  const ChatFolder work = organiser().customFolders().first();
  shotsOf("folder_editor", [&] { return new ChatFoldersScreen(rows); }, [&](QWidget* page) {
    QPixmap sheet;
    // The sheet is a widget of its own and not part of the page, so it takes over the page's
    // direction and width here. Its height follows from its content, and events are processed so
    // that the layout is done before the grab.
    presenter.act = [&sheet, page](QWidget* panel) {
      panel->setLayoutDirection(page->layoutDirection());
      panel->resize(page->width(), panel->sizeHint().height());
      QCoreApplication::processEvents();
      sheet = panel->grab();
    };
    // The presenter does not suspend, so by the time this call returns the sheet has been built,
    // grabbed and destroyed, and `sheet` holds the picture.
    fireAndForget(static_cast<ChatFoldersScreen*>(page)->controller()->edit(work), QStringLiteral("test.edit"));
    return sheet;
  });
  // The callback still refers to a local variable of the function above, which is gone by now, so
  // it has to be removed before anything else opens a panel.
  presenter.act = nullptr;

  notifications().mute("a", ChatMuteDuration::oneWeek);
  notifications().setTone("a", ChimeTone::calm);
  shotsOf("notifications_muted", [] { return new ChatNotificationSettingsScreen("a", "Ada Byron", false); });
  shotsOf("notifications_group", [] { return new ChatNotificationSettingsScreen("g", "Trip", true); });

  timers().setDefaultTimer(DisappearingTimer::oneWeek);
  shotsOf("disappearing_chat", [] { return new DisappearingMessagesScreen("me", "a", "Ada Byron", false); });
  shotsOf("disappearing_default", [] { return new DisappearingMessagesScreen("me", "", "", true); });

  auto settings = std::make_shared<MessageSettingsHandoff>();
  settings->userId = "me";
  // The counts are handed over ready-made and not worked out from the rows, so they need not match
  // the stores.
  settings->mutedCount = 2;
  settings->archivedCount = 3;
  settings->conversations = rows;
  shotsOf("message_settings", [&] { return new MessageSettingsScreen(settings); });
  const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("chat_organisation"));
  // Nine names with three pictures each make 27. A new page changes this number, and since the
  // folder is not emptied first, a picture left under an old name would be counted too.
  EXPECT_EQ(dir.entryList({"*.png"}).size(), 27);
}

}  // namespace
