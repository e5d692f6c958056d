// AI Studio inside the Messages screen: its hub connects when the screen
// opens whatever the mode, the header leads into the mode and its chat
// histories, and the mode's shots as a person sees them in the screen.

#include "messages_home/messages_home_world.h"
#include "shell_actions/panel_harness.h"
#include "support/fake_hub.h"

#include "core/i18n/locale_controller.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_root.h"
#include "features/ai_studio/presentation/controller/ai_studio_controller.h"
#include "features/ai_studio/presentation/widgets/ai_chat_histories_dialog.h"
#include "features/ai_studio/presentation/widgets/ai_studio_view.h"
#include "features/messages/presentation/screens/messages_home_screen.h"
#include "l10n/keys/msg.h"

#include <QDir>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Adds to the Messages world what the AI mode needs: a theme root, an overlay harness that catches
// the histories dialog, and a fake hub. The hub takes the base class's backend, which already
// exists when this class's members are initialised.
class AiStudioInMessagesTest : public MessagesHomeWorld {
protected:
  void SetUp() override {
    MessagesHomeWorld::SetUp();
    themeRoot = std::make_unique<AppThemeRoot>();
    themeRoot->start();
    runTask(AppTheme::setMode(HalvixThemeMode::light));
    // The presenter is a global pointer to a member of this fixture. TearDown has to clear it
    // before the harness is destroyed, or later code would reach a dead object.
    HalvixOverlayPresenter::setInstance(&harness);
    aiHub.onInvoke("SetActiveChatRoom", HubAnswer::ok());
    backend.on("GET", "/ChatRoom/latest", FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonArray{}}}));
  }
  void TearDown() override {
    // The screen goes first, while the presenter, the theme and the backend it uses are all still
    // there.
    screen.reset();
    HalvixOverlayPresenter::setInstance(nullptr);
    themeRoot.reset();
    MessagesHomeWorld::TearDown();
  }
  // Conversations are registered before the screen is built, as it loads them on opening. The wait
  // covers only that first load; the hub's connection is waited for separately.
  void openScreen(const QVariantMap& args = {}) {
    serveConversations(3, 3);
    screen = std::make_unique<MessagesHomeScreen>(args);
    screen->resize(1100, 760);
    screen->show();
    ASSERT_TRUE(::driveUntil(clock, [this] { return !screen->controller().isInitialLoad(); }));
  }
  QWidget* button(const char* key) const { return screen->findChild<QWidget*>(QString::fromLatin1(key)); }

  std::unique_ptr<AppThemeRoot> themeRoot;
  std::unique_ptr<MessagesHomeScreen> screen;
  PanelHarness harness;
  FakeHub aiHub{backend, QStringLiteral("/ChatHub")};
};

TEST_F(AiStudioInMessagesTest, TheHubConnectsAtOpenAndTheHeaderLeadsIntoTheModeAndItsHistories) {
  ASSERT_NO_FATAL_FAILURE(openScreen());
  // Checked before any click, while the AI button is still unpressed, so the connection can't be a
  // result of entering the mode.
  ASSERT_TRUE(::driveUntil(clock, [this] { return aiHub.handshakes() == 1; })) << "in the messages mode too";
  EXPECT_EQ(aiHub.upgrades().last().query.queryItemValue("userId"), "me");
  ASSERT_TRUE(button("messages-ai-studio"));
  EXPECT_TRUE(button("messages-ai-studio")->isVisible());
  EXPECT_FALSE(button("messages-ai-history")->isVisible());
  QTest::mouseClick(button("messages-ai-studio"), Qt::LeftButton);
  EXPECT_EQ(screen->controller().viewMode(), MessagesViewMode::aiChat);
  EXPECT_EQ(screen->title(), AppLocalizations::of(screen.get()).text(tx::msgTitleAiStudio));
  EXPECT_TRUE(screen->findChild<QWidget*>("messages-ai-chat")->isVisible());
  // Focus may arrive after the click has returned, so it is polled. The window's own focusWidget
  // is asked because it gives an answer even when the window isn't the active one.
  EXPECT_TRUE(::driveUntil(clock, [this] {
    const QWidget* focused = screen->window()->focusWidget();
    return focused && focused->objectName() == "ai-studio-input";
  })) << "the studio opens ready to type into; focus on "
         << (screen->window()->focusWidget() ? screen->window()->focusWidget()->objectName().toStdString() : std::string("none"));
  EXPECT_TRUE(button("messages-ai-history")->isVisible());
  QTest::mouseClick(button("messages-ai-history"), Qt::LeftButton);
  ASSERT_TRUE(::driveUntil(clock, [this] { return harness.open() != nullptr; }));
  auto* dialog = qobject_cast<AiChatHistoriesDialog*>(harness.open()->widget.get());
  ASSERT_TRUE(dialog);
  // Still the one handshake from opening: neither entering the mode nor opening the histories may
  // connect a second time.
  EXPECT_EQ(aiHub.handshakes(), 1) << "switching modes connects nothing";
}

TEST_F(AiStudioInMessagesTest, ARouteCanOpenTheScreenInTheMode) {
  ASSERT_NO_FATAL_FAILURE(openScreen(QVariantMap{{"viewMode", "ai_chat"}}));
  EXPECT_EQ(screen->controller().viewMode(), MessagesViewMode::aiChat);
  // Shots go into an ai_studio folder under HALVIX_SHOT_DIR, or under the temp folder when that
  // isn't set. The folder is made first, since saving an image doesn't create one.
  const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("ai_studio"));
  QDir().mkpath(dir.path());
  auto* title = screen->findChild<QLabel*>("ai-studio-empty-title");
  ASSERT_TRUE(title);
  EXPECT_TRUE(title->font().bold()) << "the invitation keeps its own face inside the screen";
  EXPECT_TRUE(screen->grab().save(dir.filePath("messages_light.png")));
  runTask(LocaleController::instance().setLocale(AppLocale("ar")));
  // Two kinds of time have to pass before the Arabic shot: the test clock for whatever is timed by
  // it, then real milliseconds in which the event loop can lay out and repaint.
  clock.advance(Millis(400));
  QTest::qWait(40);
  EXPECT_TRUE(screen->grab().save(dir.filePath("messages_rtl.png")));
  // The locale controller is shared by the whole process, so the override is removed here;
  // otherwise tests that run later would start in Arabic.
  runTask(LocaleController::instance().setLocale(std::nullopt));
}

}  // namespace
