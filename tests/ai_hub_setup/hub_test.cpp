// The AI menu: which tiles each kind of route arguments shows, in order,
// where every tile and the gear lead, and the header's name in Arabic.

#include "hub_setup_world.h"

#include "core/design_system/hv_surface.h"
#include "core/i18n/locale_controller.h"
#include "core/voice_assist/wake/wake_word_mute_button.h"
#include "features/ai_hub/ai_hub_screen.h"

#include <QLabel>

namespace {

class AiHubTest : public HubSetupWorld {
protected:
  void SetUp() override {
    HubSetupWorld::SetUp();
    // These screens are replaced before any hub opens, so a click on a tile ends in a line in
    // pushed and not in a real page that would need its own data.
    record({"AiChatRoomScreen", "SetupAiScreen", "AiPriorityScreen", "AiConnectorsScreen", "UserMcpServersScreen",
            "AiSubscriptionScreen", "AiUsageScreen", "QovAgentScreen", "AgentRelayScreen", "AiCallsScreen"});
  }
  // The arguments go straight to the screen's constructor, so the hub under test does not depend
  // on how the route table would have passed them.
  void openHub(const QVariant& arguments) {
    open([arguments] { return new AiHubScreen(arguments); });
  }
  QStringList tiles() const { return shownKeys(root(), "ai-hub-tile:"); }
};

// Expected from top to bottom, as shownKeys sorts them.
const QStringList normalTiles{"chat",         "setup", "priority", "connectors", "mcp", "subscription",
                              "usage",        "agent", "tasks",    "relay",      "calls"};
// Coming from a chat, the chat tile is gone and usage moves from seventh place to the first; the
// others keep their order.
const QStringList fromChatTiles{"usage", "setup", "priority", "connectors", "mcp", "subscription",
                                "agent", "tasks", "relay",    "calls"};

// The from-chat menu needs a map whose flag is the boolean true. The text "true", a false flag, no
// arguments and a bare true outside a map all give the normal menu.
TEST_F(AiHubTest, OnlyTheFlagTrueOpensTheFromChatMenu) {
  struct Case {
    const char* name;
    QVariant arguments;
    QStringList tiles;
  };
  const std::vector<Case> cases{
      {"flag true", QVariantMap{{"fromChat", true}}, fromChatTiles},
      {"text true", QVariantMap{{"fromChat", "true"}}, normalTiles},
      {"flag false", QVariantMap{{"fromChat", false}}, normalTiles},
      {"none", QVariant(), normalTiles},
      {"not a map", QVariant(true), normalTiles},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    openHub(c.arguments);
    EXPECT_EQ(tiles(), c.tiles);
    // The section headings are the same in both menus; only the tiles differ.
    EXPECT_EQ(shownKeys(root(), "ai-hub-section:"), (QStringList{"setup", "plan", "agent"}));
    // The chat tile, when there, is the highlighted one.
    auto* chat = visible<HvSurface>(root(), "ai-hub-tile:chat");
    if (chat) {
      EXPECT_TRUE(chat->isHighlighted());
    }
    // Usage leads the from-chat menu yet is not highlighted there, so the first place alone does
    // not bring the highlight.
    EXPECT_FALSE(visible<HvSurface>(root(), "ai-hub-tile:usage")->isHighlighted());
  }
}

TEST_F(AiHubTest, EveryTileAndTheGearOpenTheirPage) {
  // The middle part is the route name: a path for some pages, and the screen's own name for the
  // others. Agent and tasks share both screen and route and differ only in the number passed, 0
  // against 4.
  const std::vector<std::pair<QString, QString>> cases{
      {"chat", "AiChatRoomScreen | /dashboard/ai-room | {\"newChat\":true}"},
      {"setup", "SetupAiScreen | SetupAiScreen | "},
      {"priority", "AiPriorityScreen | AiPriorityScreen | "},
      {"connectors", "AiConnectorsScreen | AiConnectorsScreen | "},
      {"mcp", "UserMcpServersScreen | UserMcpServersScreen | "},
      {"subscription", "AiSubscriptionScreen | /dashboard/subscription | "},
      {"usage", "AiUsageScreen | /dashboard/ai-usage | "},
      {"agent", "QovAgentScreen | /dashboard/qov-agent | 0"},
      {"tasks", "QovAgentScreen | /dashboard/qov-agent | 4"},
      {"relay", "AgentRelayScreen | /dashboard/agent-relay | "},
      {"calls", "AiCallsScreen | /ai/calls | "},
  };
  openHub(QVariant());
  // Kept because root() changes to the recorder's page after each push; the clicks and the check
  // after the pop need the hub itself.
  QWidget* hub = root();
  for (const auto& [tile, expected] : cases) {
    SCOPED_TRACE(tile.toStdString());
    // Emptied for each tile, so the comparison with a one-line list also fails when a click pushes
    // twice.
    pushed.clear();
    click(visible(hub, "ai-hub-tile:" + tile));
    ASSERT_TRUE(drive([&] { return !pushed.isEmpty(); }));
    EXPECT_EQ(pushed, QStringList{expected});
    nav->pop();
    // The next click has to wait until the hub is the current page again.
    ASSERT_TRUE(drive([&] { return root() == hub; }));
  }
  pushed.clear();
  // The gear leads to the same page as the setup tile.
  click(visible(hub, "ai-hub-settings"));
  ASSERT_TRUE(drive([&] { return !pushed.isEmpty(); }));
  EXPECT_EQ(pushed, QStringList{"SetupAiScreen | SetupAiScreen | "});
  // The gear's page is still on top here. The lookup works all the same, since visibility is
  // measured only up to the hub.
  auto* mute = visible<WakeWordMuteButton>(hub, WakeWordMuteButton::objectNameText);
  ASSERT_TRUE(mute);
  EXPECT_EQ(mute->iconSize(), QSize(22, 22));
}

TEST_F(AiHubTest, TheHeaderKeepsTheProductNameInArabic) {
  openHub(QVariant());
  // The text is copied out now, because opening the hub again destroys this label.
  const QString englishTagline = visible<QLabel>(root(), "ai-hub-header-tagline")->text();
  runTask(LocaleController::instance().setLocale(AppLocale(QStringLiteral("ar"))));
  // A new hub is opened after the switch, so its texts are built in Arabic from the start.
  openHub(QVariant());
  EXPECT_EQ(visible<QLabel>(root(), "ai-hub-header-title")->text(), "Halvix AI");
  const QString arabicTagline = visible<QLabel>(root(), "ai-hub-header-tagline")->text();
  // The tagline has to change while the title does not, which shows that the locale took effect
  // and the title was kept on purpose.
  EXPECT_NE(arabicTagline, englishTagline);
  EXPECT_FALSE(arabicTagline.isEmpty());
  // The locale belongs to a shared controller, so it is cleared for the tests that follow.
  runTask(LocaleController::instance().setLocale(std::nullopt));
}

}  // namespace
