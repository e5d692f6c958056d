/*
 * Runs a real room controller between scripted edges: HTTP paths get registered replies, while the
 * tool loop, the voice port and the dialogs answer from fixture members. A test adjusts those
 * members, then `open` builds the controller from `ports()` and drives the event loop until its
 * start is over. The port lambdas read the members when they are called, so a value changed after
 * `open` still takes effect. Whatever the controller asks for is collected in lists that keep
 * growing until the test ends.
 */
#pragma once

// The AI chat room's world: the fake backend with a signed-in user and the
// AI chat hub, a stand-in for the user's own engines, scripted device and
// app commands and dialogs, and the room controller made on demand.

#include "ai_chat/chat_hub_world.h"

#include "core/local_ai/local_mcp_tool_loop.h"
#include "core/services/ai_platform/ai_credit_gate.h"
#include "core/services/voice/thread_voice_playback.h"
#include "features/ai_chat/presentation/controller/ai_chat_room_controller.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>

#include <deque>
#include <memory>
#include <optional>

// Answers the queued results in order; records what it was asked and leaves
// the values the caller takes.
class ScriptedToolLoop final : public LocalMcpToolLoop {
public:
  QCoro::Task<std::optional<LocalTurnResult>> tryAskDetailed(QString prompt) override { return answer("try", prompt); }
  // The log entry tells the two entry points apart: prompt "Hi" is recorded as "local m1:Hi" with
  // model "m1", "local:Hi" without a model, and "try:Hi" when it comes through `tryAskDetailed`.
  QCoro::Task<std::optional<LocalTurnResult>> askLocalDetailed(QString prompt, std::optional<QString> model) override {
    return answer(model ? "local " + model->toStdString() : std::string("local"), prompt);
  }
  // A queued nullopt scripts a turn without a result, which is also what an empty queue gives.
  std::deque<std::optional<LocalTurnResult>> results;
  QStringList asked;
  QString leftNotice;
  QString leftSharedId;

private:
  QCoro::Task<std::optional<LocalTurnResult>> answer(std::string how, QString prompt) {
    asked << QString::fromStdString(how) + QLatin1Char(':') + prompt;
    // Both values are overwritten on every ask, even when no result is queued, so an empty
    // `leftNotice` clears what an earlier turn left.
    m_selfLimitNotice = leftNotice;
    m_preferredSharedAiId = leftSharedId;
    std::optional<LocalTurnResult> r;
    if (!results.empty()) {
      r = results.front();
      results.pop_front();
    }
    co_return r;
  }
};

// The room's spoken conversations: each realtime request gets the next
// queued outcome (realtime voice unavailable when none is left); the voice
// chat answers what the test set.
class ScriptedVoice final : public AiChatVoicePort {
public:
  // The request is recorded before the queue is looked at, so `asked` also holds requests answered
  // as unavailable.
  QCoro::Task<RealtimeOutcome> openRealtime(RealtimeConversationRequest request) override {
    asked << request;
    RealtimeOutcome outcome = RealtimeOutcome::unavailable();
    if (!realtime.empty()) {
      outcome = realtime.front();
      realtime.pop_front();
    }
    co_return outcome;
  }
  QCoro::Task<VoiceChatOutcome> openVoiceChat(std::optional<QString> chatRoomId) override {
    chats << chatRoomId.value_or(QStringLiteral("<none>"));
    co_return chat;
  }
  std::deque<RealtimeOutcome> realtime;
  VoiceChatOutcome chat;
  QList<RealtimeConversationRequest> asked;
  QStringList chats;
};

inline QJsonObject msg(const QString& role, const QString& text) { return {{"role", role}, {"message", text}}; }
// An empty `created` leaves the "createdDate" key out instead of sending an empty string.
inline QJsonObject roomJson(const QString& id, const QJsonArray& messages, const QString& created = {}) {
  QJsonObject o{{"id", id}, {"messages", messages}};
  if (!created.isEmpty()) o.insert("createdDate", created);
  return o;
}

class AiRoomWorld : public ChatHubWorld {
protected:
  // These are defaults for start-up; a test that registers the same path again replaces the reply.
  void SetUp() override {
    ChatHubWorld::SetUp();
    // The instance is a plain pointer to a fixture member, so TearDown must set it back to null
    // before the fixture is destroyed.
    LocalMcpToolLoop::setInstance(&loop);
    backend.on("GET", "/AiProvider/config", ok(QJsonObject{{"provider", "halvix"}}));
    backend.on("GET", "/ChatRoom/getByUserId", ok(QJsonArray{}));
    backend.on("GET", "/AiSelection", ok(QJsonObject{{"source", "managed"}, {"useDeviceControl", false}}));
    backend.on("PUT", "/AiSelection", ok(QJsonObject{}));
    backend.on("GET", "/AiSelection/available", ok(QJsonObject{}));
    backend.on("GET", "/AiProvider/credits", failure("none", 404));
    backend.on("GET", "/AiPlatform/credits", ok(QJsonObject{{"allowanceCredits", 100}, {"totalAvailable", 42}}));
  }
  void TearDown() override {
    // Must come first: the port lambdas capture this fixture, and the check for leftover files
    // only holds once the controller is gone.
    room.reset();
    // A spoken reply's copy for the player goes with its room.
    const QStringList left = QDir(ThreadVoicePlayback::folder()).entryList({QStringLiteral("reply_*")}, QDir::Files);
    EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
    LocalMcpToolLoop::setInstance(nullptr);
    ChatHubWorld::TearDown();
  }

  AiChatRoomPorts ports() {
    // Ports not replaced below keep their default behaviour.
    AiChatRoomPorts p = AiChatRoomPorts::defaults();
    p.controlDevice = [this](DeviceCommand c) -> QCoro::Task<IotCommandResult> {
      deviceCommands << c.toString();
      co_return deviceResult;
    };
    p.performAction = [this](QString intent, QJsonObject args,
                             AppActionRegistry::Confirm confirm) -> QCoro::Task<ClientActionResult> {
      // Recorded before the confirmation, so a refused action also appears in `actions`.
      actions << intent;
      // Asks only when the test wants it and the caller passed a callback. With `approve` false
      // and a callback that passes the refusal on, the result is the "refused" failure, not
      // `actionResult`.
      if (actionNeedsConfirm && confirm) {
        HvAction action;
        action.name = intent;
        ActionContext context;
        const bool approved = co_await confirm(action, args, context);
        if (!approved) co_return ClientActionResult::fail(QStringLiteral("refused"));
      }
      co_return actionResult;
    };
    p.confirmSensitive = [this](QString, QString) -> QCoro::Task<bool> { co_return approve; };
    p.askRename = [this](QString) -> QCoro::Task<std::optional<QString>> { co_return renameAnswer; };
    p.askDelete = [this](QString) -> QCoro::Task<bool> { co_return true; };
    p.showModelPicker = [this](QList<AiModelChoice>, QList<AiProviderGroup>) -> QCoro::Task<std::optional<QString>> {
      co_return pickerAnswer;
    };
    p.openProviderPage = [this] { opened << "provider"; };
    p.openUsage = [this] { opened << "usage"; };
    p.openRoute = [this](QString route, QVariantMap) { opened << route; };
    // Shared with the controller, so tests can still read the recorded requests after
    // `room.reset()`.
    p.voice = voice;
    return p;
  }

  // A controller started with `args`, its start-up finished.
  AiChatRoomController& open(const QVariantMap& args = {}, bool waitForHub = true, const QString& initialText = {}) {
    // Replaces any earlier controller, but only after the new one is built; reset `room` first
    // when the two must not overlap.
    room = std::make_unique<AiChatRoomController>(args, initialText, ports());
    fireAndForget(room->start(), QStringLiteral("test.start"));
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void. A start that
    // times out is therefore reported while the test carries on.
    EXPECT_TRUE(driveUntil([&] { return !room->isLoading(); }));
    // Pass false when the hub is not meant to connect, or this wait fails.
    if (waitForHub) {
      EXPECT_TRUE(driveUntil([&] { return room->hubConnected(); })) << "hub";
    }
    settle();
    return *room;
  }
  // Types and sends, and waits until the turn is over.
  void send(const QString& text) {
    room->setComposerText(text);
    fireAndForget(room->sendText(), QStringLiteral("test.send"));
    ASSERT_TRUE(driveUntil([&] { return !room->isBusy(); })) << text.toStdString();
    settle();
  }
  // Returns an empty string both without a room and for a room with no messages.
  QString lastText() const {
    if (!room->room() || room->room()->messages.isEmpty()) return {};
    return room->room()->messages.last().text;
  }

  ScriptedToolLoop loop;
  std::shared_ptr<ScriptedVoice> voice = std::make_shared<ScriptedVoice>();
  std::unique_ptr<AiChatRoomController> room;

  QStringList deviceCommands;
  IotCommandResult deviceResult{true, QStringLiteral("Turned off all devices.")};
  QStringList actions;
  ClientActionResult actionResult = ClientActionResult::success(QJsonValue(true));
  bool actionNeedsConfirm = false;
  bool approve = true;
  // While unset, the rename dialog returns no name; `pickerAnswer` works the same way for the
  // model picker.
  std::optional<QString> renameAnswer;
  std::optional<QString> pickerAnswer;
  QStringList opened;
};
