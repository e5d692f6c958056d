// The Messages screen's own questions offscreen: the tile's Delete asking
// how, the plus button asking what to start, and the dialogs they open.

#include "messages_home_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/locale_controller.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_root.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "features/messages/presentation/screens/group_chat_controller.h"
#include "features/messages/presentation/screens/group_chat_screen.h"
#include "features/messages/presentation/screens/messages_home_screen.h"
#include "features/messages/presentation/widgets/inbox_list_model.h"
#include "features/messages/presentation/widgets/messages_home_dialogs.h"
#include "features/messages/presentation/widgets/messages_sidebar.h"

#include <QAction>
#include <QJsonArray>
#include <QPointer>
#include <QDir>
#include <QLabel>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Builds every panel it is asked for, keeps it, and answers as `choose`
// says after looking at it (nothing: dismissed).
class AnsweringPresenter final : public HalvixOverlayPresenter {
public:
  std::function<QVariant(const Request&, QWidget* panel)> choose;
  QStringList names;
  QCoro::Task<QVariant> present(QWidget*, Request request) override {
    names.append(request.name.isEmpty() ? (request.kind == Kind::sheet ? QStringLiteral("sheet") : QString())
                                        : request.name);
    QVariant answer;
    bool closed = false;
    auto* panel = request.build([&](const QVariant& result) {
      answer = result;
      closed = true;
    });
    panel->setAttribute(Qt::WA_DontShowOnScreen);
    panel->show();
    last.reset(panel);
    if (!closed && choose) {
      const QVariant picked = choose(request, panel);
      if (!closed) answer = picked;
    }
    co_return answer;
  }
  void showSnackBar(QWidget*, QWidget* bar, Millis) override { delete bar; }
  std::unique_ptr<QWidget> last;
};

class MessagesHomeScreenTest : public MessagesHomeWorld {
protected:
  void SetUp() override {
    MessagesHomeWorld::SetUp();
    themeRoot = std::make_unique<AppThemeRoot>();
    themeRoot->start();
    runTask(AppTheme::setMode(HalvixThemeMode::light));
    settle();
    HalvixOverlayPresenter::setInstance(&presenter);
  }
  void TearDown() override {
    screen.reset();
    presenter.last.reset();
    HalvixOverlayPresenter::setInstance(nullptr);
    (void)driveUntil(clock, [this] { return chatHub.openConnections() == 0; }, 5000);
    themeRoot.reset();
    MessagesHomeWorld::TearDown();
  }
  void settle() {
    clock.advance(Millis(1000));
    QTest::qWait(40);
  }
  void open() {
    serveConversations(3, 3);
    screen = std::make_unique<MessagesHomeScreen>();
    screen->resize(1100, 760);
    screen->show();
    ASSERT_TRUE(driveUntil(clock, [this] {
      return !screen->controller().isInitialLoad() && !screen->controller().isLoadingConversations();
    }));
  }
  void shotsOf(const QString& name, const std::function<QWidget*()>& build) {
    const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("messages_calls"));
    QDir().mkpath(dir.path());
    const auto grab = [&](const QString& file, Qt::LayoutDirection direction) {
      std::unique_ptr<QWidget> panel(build());
      panel->setLayoutDirection(direction);
      panel->resize(panel->sizeHint().expandedTo(QSize(360, 0)));
      EXPECT_TRUE(panel->grab().save(dir.filePath(file)));
    };
    for (auto mode : {HalvixThemeMode::light, HalvixThemeMode::dark}) {
      runTask(AppTheme::setMode(mode));
      settle();
      grab(QStringLiteral("%1_%2.png").arg(name, mode == HalvixThemeMode::light ? "light" : "dark"), Qt::LeftToRight);
    }
    runTask(AppTheme::setMode(HalvixThemeMode::light));
    runTask(LocaleController::instance().setLocale(AppLocale("ar")));
    settle();
    grab(name + QStringLiteral("_rtl.png"), Qt::RightToLeft);
    runTask(LocaleController::instance().setLocale(std::nullopt));
    settle();
  }

  std::unique_ptr<AppThemeRoot> themeRoot;
  std::unique_ptr<MessagesHomeScreen> screen;
  AnsweringPresenter presenter;
};

}  // namespace

TEST_F(MessagesHomeScreenTest, TheTilesDeleteAsksHowAndDeletesForEveryone) {
  backend.on("DELETE", "/DirectMessage/conversation", ok(QJsonValue()));
  open();
  QStringList offered;
  presenter.choose = [&](const HalvixOverlayPresenter::Request&, QWidget* panel) {
    for (const char* key : {"delete-conversation-self", "delete-conversation-all", "delete-conversation-cancel"})
      if (auto* b = panel->findChild<HalvixButton*>(key)) offered << b->label();
    panel->findChild<HalvixButton*>("delete-conversation-all")->activate();
    return QVariant();
  };
  // The inbox fills its rows once the loaded page is merged, which may be a frame after the load ends.
  ASSERT_TRUE(driveUntil(clock, [&] { return screen->inboxModel()->rowForKey("conv:p01") >= 0; }));
  const int row = screen->inboxModel()->rowForKey("conv:p01");
  QObject owner;
  QAction* remove = nullptr;
  for (QAction* a : screen->tileMenuActions(row, &owner))
    if (a->objectName() == "delete") remove = a;
  ASSERT_TRUE(remove);
  EXPECT_EQ(remove->text(), "Delete");
  remove->trigger();
  ASSERT_TRUE(driveUntil(clock, [&] { return screen->inboxModel()->rowForKey("conv:p01") < 0; }));
  EXPECT_EQ(offered, (QStringList{"Delete for me", "Delete for everyone", "Cancel"}));
  EXPECT_EQ(backend.requestsTo("/DirectMessage/conversation").last().query.queryItemValue("deleteForEveryone"), "true");

  shotsOf("delete_conversation", [] { return MessagesHomeDialogs::buildDeletionPanel(nullptr, [](const QVariant&) {}); });
  // The menu as its sheet shows it.
  shotsOf("plus_menu", [] {
    return HalvixBottomSheet::buildPanel(MessagesHomeDialogs::buildPlusMenu(nullptr, [](const QVariant&) {}), QString(),
                                         false, 900);
  });
}

TEST_F(MessagesHomeScreenTest, ThePlusButtonStartsTheDialogOfTheView) {
  open();
  presenter.choose = [&](const HalvixOverlayPresenter::Request& request, QWidget* panel) -> QVariant {
    if (auto* entry = panel->findChild<QWidget*>("plus-new-conversation"))
      QTest::mouseClick(entry, Qt::LeftButton, {}, QPoint(10, 10));
    (void)request;
    return QVariant();
  };
  Q_EMIT screen->sidebar()->newChatRequested();
  ASSERT_TRUE(driveUntil(clock, [&] { return presenter.names.contains("new-conversation"); }))
      << presenter.names.join(",").toStdString();
  EXPECT_EQ(presenter.names.first(), "HalvixBottomSheet");
  EXPECT_TRUE(presenter.last->findChild<QWidget*>("new-conversation-dialog") ||
              presenter.last->objectName() == "new-conversation-dialog");

  presenter.names.clear();
  screen->selectSection(MessagesSidebarSection::calls);
  Q_EMIT screen->sidebar()->newChatRequested();
  ASSERT_TRUE(driveUntil(clock, [&] { return !presenter.names.isEmpty(); }));
  EXPECT_EQ(presenter.names, QStringList{"new-call"}) << "no menu in the calls view";
}

// The new call dialog of the screen rings through the screen's call surface,
// which logs the call before the call manager is asked.
TEST_F(MessagesHomeScreenTest, ARingFromTheNewCallDialogIsLoggedAndPlaced) {
  backend.on("GET", "/connections/list",
             ok(QJsonObject{{"data", QJsonArray{QJsonObject{
                                         {"status", "connected"},
                                         {"user", QJsonObject{{"userId", "sam"}, {"firstName", "Sam"},
                                                              {"lastName", "Example"}, {"email", "sam@example.com"}}}}}}}));
  backend.on("POST", "/Call/logs", ok(QJsonObject{{"id", "log-1"}}));
  open();
  ASSERT_TRUE(driveUntil(clock, [&] { return !screen->controller().connections().isEmpty(); }));
  presenter.choose = [&](const HalvixOverlayPresenter::Request& request, QWidget* panel) -> QVariant {
    if (request.name == "new-call")
      if (auto* tile = panel->findChild<QWidget*>("conn:sam"))
        if (auto* voice = tile->findChild<QAbstractButton*>("tile-voice")) voice->click();
    return QVariant();
  };
  screen->selectSection(MessagesSidebarSection::calls);
  Q_EMIT screen->sidebar()->newChatRequested();
  const auto posted = [&] {
    QList<RecordedRequest> out;
    for (const RecordedRequest& r : backend.requestsTo("/Call/logs"))
      if (r.method == "POST") out.append(r);
    return out;
  };
  ASSERT_TRUE(driveUntil(clock, [&] { return !posted().isEmpty(); }));
  const QJsonObject body = posted().first().json();
  EXPECT_EQ(body.value("PeerUserId").toString(), "sam");
  EXPECT_EQ(body.value("CallType").toString(), "voice");
  EXPECT_EQ(body.value("PeerFirstName").toString(), "Sam");
  EXPECT_EQ(presenter.names, QStringList{"new-call"});
}

TEST_F(MessagesHomeScreenTest, AGroupNamedByTheRouteOpensItsPage) {
  GroupChatScreen::registerRoutes();
  backend.on("GET", "/GroupChat/g1", ok(QJsonObject{{"id", "g1"}, {"name", "Team"}}));
  backend.on("GET", "/GroupChat/g1/messages", ok(QJsonObject{{"value", QJsonArray{}}}));
  serveConversations(3, 3);
  Navigator nav;
  nav.resize(1100, 760);
  nav.show();
  RouteTarget target;
  target.screen = QStringLiteral("MessagesHomeTestPage");
  AppRoutes::setScreenBuilder(target.screen, [](const RouteTarget&, Route&) -> QWidget* {
    return new MessagesHomeScreen(QVariantMap{{"openGroupId", "g1"}});
  });
  fireAndForget([](QPointer<Navigator> n, std::unique_ptr<Route> r) -> QCoro::Task<> {
    if (n) (void)co_await n->pushRoute(std::move(r));
  }(&nav, AppRoutes::build(target)), QStringLiteral("test.push"));
  GroupChatScreen* group = nullptr;
  ASSERT_TRUE(driveUntil(clock, [&] { return (group = nav.findChild<GroupChatScreen*>()) != nullptr; }));
  EXPECT_EQ(group->controller()->group().name, "Team");
  nav.pop();
  AppRoutes::setScreenBuilder(target.screen, {});
  for (const char* screen : {"GroupChatScreen", "GroupInfoScreen", "CreateGroupScreen", "GroupsListScreen"})
    AppRoutes::setScreenBuilder(QString::fromLatin1(screen), {});
}
