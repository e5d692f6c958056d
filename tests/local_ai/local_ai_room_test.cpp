// The AI chat room answered by an engine on this computer: a device asked
// for in words is switched through the local MCP server's tool after the
// user approves it in the dialog; with no engine listening, the cloud answers.

#include "ai_chat/ai_room_world.h"
#include "support/fake_ai_engine.h"
#include "support/fake_mcp_server.h"
#include "support/free_port.h"

#include "features/ai_chat/presentation/screens/ai_chat_room_screen.h"
#include "core/voice_assist/sensitive_action_dialog.h"
#include "core/voice_assist/sensitive_actions.h"
#include "features/ai_host/services/local_tool_loop.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// The loop's callbacks capture this fixture and read screen when they run, not when they are set,
// so a test may build a new screen for each look with the same loop.
class LocalAiRoomTest : public AiRoomWorld {
protected:
  FakeAiEngine engine{FakeAiEngine::Flavour::ollama};
  FakeMcpServer mcpServer;
  std::unique_ptr<LocalToolLoop> localLoop;
  std::unique_ptr<AiChatRoomScreen> screen;

  void SetUp() override {
    AiRoomWorld::SetUp();
    engine.setModels({"qwen2.5:1.5b"});
    mcpServer.setTools(QJsonArray{QJsonObject{{"name", "toggle_socket"}, {"description", "Switches a socket on or off."}}});
    mcpServer.onTool("toggle_socket", [](const QJsonObject&) { return FakeMcpServer::textResult("Kitchen plug is off."); });
    int n = 0;
    // The counter is copied into the lambda and lives on there after SetUp returns. One user turn
    // makes two requests: the even one gets a tool call, the odd one the closing text. After a
    // full turn the count is even again, so the next look starts with a tool call too.
    engine.on("/v1/chat/completions", [n](const EngineRequest&) mutable {
      if (n++ % 2 == 0) {
        const QJsonObject call{{"id", "c1"}, {"type", "function"},
                               {"function", QJsonObject{{"name", "toggle_socket"}, {"arguments", R"({"socketId":"kitchen","on":false})"}}}};
        const QJsonObject body{{"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"role", "assistant"}, {"content", ""}, {"tool_calls", QJsonArray{call}}}}}}}};
        return EngineReply{200, QJsonDocument(body).toJson(QJsonDocument::Compact)};
      }
      return EngineReply{200, FakeAiEngine::oneShotBody("The kitchen plug is off now.", std::pair<int, int>{20, 7})};
    });
    LocalToolLoopOptions o;
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(engine.port());
    o.engines = {LocalChatEngine{"ollama", QUrl(base + "/api/tags"), QUrl(base + "/v1/chat/completions")}};
    // These two engines point at loopback ports with no listener, so their probes fail and ollama
    // is the one engine that can be found.
    for (const char* id : {"lmstudio", "vllm"}) {
      const QString closed = QStringLiteral("http://127.0.0.1:%1").arg(freeLoopbackPort());
      o.engines.append(LocalChatEngine{id, QUrl(closed + "/v1/models"), QUrl(closed + "/v1/chat/completions")});
    }
    o.inventoryKeys = []() -> QCoro::Task<QStringList> { co_return QStringList{}; };
    // Asked for at call time, so the loop gets the fake server's address without a LocalMcpService
    // being set up.
    o.activeEndpoint = [this]() -> std::optional<QString> { return mcpServer.url().toString(); };
    localLoop = std::make_unique<LocalToolLoop>(o);
    // The app's own dialog over the room (this world's navigator is no window).
    localLoop->confirmSensitiveTool = [this](QString name, QJsonObject args) -> QCoro::Task<bool> {
      const ConfirmSummary summary = sensitiveMcpToolSummary(name, args);
      QWidget* over = screen.get();
      const bool approved = co_await showSensitiveActionConfirm(over, summary.detail, summary.title);
      co_return approved;
    };
    // The room finds the loop through this process-wide pointer, which does not own it. It has to
    // be set before a room is shown.
    LocalMcpToolLoop::setInstance(localLoop.get());
    backend.on("POST", "/ChatRoom/appendTurn", ok(QJsonObject{{"chatRoomId", "room-1"}}));
    backend.on("GET", "/ChatRoom/room-1", ok(roomJson("room-1", QJsonArray{msg("user", "Hi"), msg("assistant", "Hello!")})));
  }
  // The order matters: the screen goes first because it may still use the loop, then the global
  // pointer is cleared, and only then is the loop destroyed. Otherwise the pointer would name a
  // dead object for a while.
  void TearDown() override {
    screen.reset();
    LocalMcpToolLoop::setInstance(nullptr);
    localLoop.reset();
    AiRoomWorld::TearDown();
  }

  // Builds a new screen and waits until the room has loaded. The returned controller belongs to
  // the screen, so the reference ends with screen.reset().
  AiChatRoomController& showRoom() {
    AiChatRoomPorts p = ports();
    // The room's fixed device rules do not know this plug: the model decides.
    p.controlDevice = nullptr;
    screen = std::make_unique<AiChatRoomScreen>(QVariantMap{{"roomId", "room-1"}}, QString(), p);
    screen->resize(1100, 720);
    screen->show();
    EXPECT_TRUE(driveUntil([&] { return !screen->controller()->isLoading(); }));
    settle();
    return *screen->controller();
  }
  // Empty while no room is loaded or the room has no messages, so it can also be used in a failure
  // message.
  QString lastRow() {
    AiChatRoomController* c = screen->controller();
    return c->room() && !c->room()->messages.isEmpty() ? c->room()->messages.last().text : QString();
  }
  void shot(const QString& name) {
    settle();
    QTest::qWait(350);
    EXPECT_TRUE(screen->grab().save(shotDir("local_ai").filePath(name + ".png"))) << name.toStdString();
  }
};

TEST_F(LocalAiRoomTest, ALocalEngineSwitchesThePlugAfterTheDialog) {
  for (const char* look : {"light", "dark", "rtl"}) {
    SCOPED_TRACE(look);
    const QString which = QString::fromLatin1(look);
    // A null language goes with the light and dark looks; only the rtl look asks for Arabic.
    setLook(which == u"dark" ? HalvixThemeMode::dark : HalvixThemeMode::light, which == u"rtl" ? "ar" : nullptr);
    mcpServer.clearLog();
    AiChatRoomController& c = showRoom();
    c.setComposerText("turn off the kitchen plug");
    // The send cannot be awaited here: it stays suspended until the dialog is answered, and this
    // same test function answers it below.
    fireAndForget(c.sendText(), QStringLiteral("test.send"));
    ASSERT_TRUE(driveUntil([&] { return harness.open() != nullptr; }))
        << "no dialog; last row: " << lastRow().toStdString() << "; devices: " << deviceCommands.join(",").toStdString()
        << "; engine requests: " << engine.requests().size() << "; asked: " << loop.asked.join(",").toStdString();
    EXPECT_EQ(harness.open()->widget->objectName(), "sensitive-action-dialog");
    // Completing the dialog's result with true stands for the user's approval and lets the waiting
    // confirmSensitiveTool go on to the MCP call.
    harness.open()->result.complete(QVariant(true));
    ASSERT_TRUE(driveUntil([&] { return !c.isBusy(); }));
    EXPECT_EQ(lastRow(), "The kitchen plug is off now.");
    // Exactly one, because the server's log is cleared at the start of each look.
    EXPECT_EQ(mcpServer.callsOf("tools/call").size(), 1);
    shot(QStringLiteral("plug_switched_") + look);
    screen.reset();
  }
  setLook(HalvixThemeMode::light);
}

TEST_F(LocalAiRoomTest, WithEveryEnginePortClosedTheCloudAnswers) {
  // With the fixture's engine stopped, all three configured engine ports are closed, so the local
  // loop has no model to ask and the turn goes on to the cloud.
  engine.stop();
  backend.on("POST", "/ChatRoom/sendMessage",
             ok(QJsonObject{{"chatRoom", roomJson("room-1", QJsonArray{msg("user", "What is on?"), msg("assistant", "From the cloud.")})}}));
  for (const char* look : {"light", "dark", "rtl"}) {
    SCOPED_TRACE(look);
    const QString which = QString::fromLatin1(look);
    setLook(which == u"dark" ? HalvixThemeMode::dark : HalvixThemeMode::light, which == u"rtl" ? "ar" : nullptr);
    AiChatRoomController& c = showRoom();
    const int sends = hubCalls("SendMessage").size();
    c.setComposerText("What is on?");
    fireAndForget(c.sendText(), QStringLiteral("test.send"));
    ASSERT_TRUE(driveUntil([&] { return !c.isBusy(); }));
    // The message may leave by the hub or by the HTTP endpoint, so both are counted together.
    EXPECT_GT(hubCalls("SendMessage").size() + backend.requestsTo("/ChatRoom/sendMessage").size(), sends);
    EXPECT_TRUE(mcpServer.callsOf("tools/call").isEmpty());
    shot(QStringLiteral("cloud_answer_") + look);
    // The screen is dropped before the next look is set, so each look gets a room built from the
    // start under its own theme and direction.
    screen.reset();
  }
  setLook(HalvixThemeMode::light);
}

}  // namespace
