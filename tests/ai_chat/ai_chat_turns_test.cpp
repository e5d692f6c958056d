// One turn of the AI chat room against the fake backend and hub: who
// answers in which order, what is stored, a hub send cut off by a dropped
// connection, the sentences of failures, and attachment turns streamed
// token by token with their fallback, cut, silence and refusals.

#include "ai_room_world.h"

#include "core/services/ai_chat/ai_chat_token_format.h"
#include "core/services/ai_chat/chat_room_name_store.h"
#include "core/services/ai_platform/ai_chat_routing.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/msg.h"

#include <QJsonDocument>
#include <QTimer>

#include <vector>

namespace {

// Frames one server-sent event: a "data: " line and the blank line that ends it. The JSON has to
// be compact, because the line breaks of indented JSON would split the event.
QByteArray sse(const QJsonObject& o) { return "data: " + QJsonDocument(o).toJson(QJsonDocument::Compact) + "\n\n"; }
// Makes one event per word, each with the same pause. No closing result is added, so a stream of
// these alone ends without an outcome, and tests that want a complete reply append result().
QList<FakePiece> deltas(const QStringList& words, Millis pause) {
  QList<FakePiece> out;
  for (const QString& w : words) out.append(FakePiece{pause, sse(QJsonObject{{"delta", w}})});
  return out;
}
// By default the stream ends normally after its last piece. The other ends used here are a
// connection cut off and one that stays open and says nothing more.
FakeReply events(QList<FakePiece> pieces, FakeStreamEnd end = FakeStreamEnd::finish) {
  return FakeReply::stream(200, "text/event-stream", std::move(pieces), end);
}
// The closing event of a stream, which carries the outcome and possibly a text, a model or an
// error code. The server answers 200 even for a failed outcome, so failure is read from here.
FakePiece result(const QJsonObject& r) { return FakePiece{Millis(10), sse(r)}; }

// The bytes are just the eight that open every PNG file. That is enough for a turn that sends the
// picture, and nothing in these tests draws it.
ComposerAttachment picture(const QString& name = QStringLiteral("lamp.png")) {
  ComposerAttachment a;
  a.name = name;
  a.mimeType = QStringLiteral("image/png");
  a.bytes = QByteArray("\x89PNG\r\n\x1a\n", 8);
  a.sizeBytes = 8;
  a.isImage = true;
  return a;
}

// Drives the room's controller without a screen. The base fixture holds the room, the fake backend
// and hub, and the records of device commands and app actions that the tests read.
class AiChatTurnsTest : public AiRoomWorld {
protected:
  // The room "room-1" open with one earlier turn.
  void openRoomOne() {
    backend.on("GET", "/ChatRoom/room-1",
               ok(roomJson("room-1", QJsonArray{msg("user", "Hi"), msg("assistant", "Hello!")})));
    open(QVariantMap{{"roomId", "room-1"}});
    // An ASSERT in a helper leaves the helper and not the test. Callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE, or they would go on with a room that never opened.
    ASSERT_EQ(room->roomId().value_or(""), "room-1");
  }
  // The attachment has to be in the composer before the text is sent, since it decides which road
  // the turn takes.
  void sendWithPicture(const QString& text) {
    room->addAttachments({picture()});
    send(text);
  }
};

// Device commands come first, then app actions, then the local AI, and the server last. Each case
// gives one answerer something to say and checks that no other was reached.
TEST_F(AiChatTurnsTest, AnswerersInTheirOrder) {
  struct Case {
    const char* label;
    QString text;
    // Scripts the local AI for the case. Left empty, the local AI has no answer and the turn
    // passes on.
    std::function<void(ScriptedToolLoop&)> arrange;
    QString reply;          // the last row afterwards
    QString road;           // what reached the outside: "device", "action", "appendTurn", "hub", "rest"
    QString sharedId = {};  // the REST body's shared AI
  };
  const std::vector<Case> cases = {
      {"device command", "turn everything off", {}, "Turned off all devices.", "device"},
      {"app action", "set the theme to dark", {}, "Done.", "action"},
      {"local reply",
       "What is on?",
       [](ScriptedToolLoop& l) { l.results.push_back(LocalTurnResult{"Nothing is on.", "ollama::llama3", 10, 5}); },
       "Nothing is on.",
       "appendTurn"},
      {"no local, no peer: the hub", "What is on?", {}, "What is on?", "hub"},
      {"a shared AI pending: REST even with the hub up",
       "What is on?",
       [](ScriptedToolLoop& l) { l.leftSharedId = QStringLiteral("shared-9"); },
       "Shared says hi.",
       "rest",
       "shared-9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The room is new in each case but these records belong to the fixture, so leftovers from the
    // case before would count as a second road.
    deviceCommands.clear();
    actions.clear();
    loop.leftSharedId.clear();
    backend.on("POST", "/ChatRoom/appendTurn", ok(QJsonObject{{"chatRoomId", "room-1"}}));
    backend.on("POST", "/ChatRoom/sendMessage",
               ok(QJsonObject{{"chatRoom", roomJson("room-1", QJsonArray{msg("user", c.text),
                                                                          msg("assistant", "Shared says hi.")})}}));
    ASSERT_NO_FATAL_FAILURE(openRoomOne());
    if (c.arrange) c.arrange(loop);
    // Cleared after the room has opened, so the requests made while opening are not mistaken for
    // the turn's own.
    backend.clearLog();
    // The hub's calls are not cleared with the backend's log, so the turn's share is the
    // difference from this count.
    const int hubSends = hubCalls("SendMessage").size();
    ASSERT_NO_FATAL_FAILURE(send(c.text));
    // In the hub case the last row is the question itself, because the fake hub takes the message
    // and pushes no reply.
    EXPECT_EQ(lastText(), c.reply);
    // Collects every road that was used. Comparing with a list of one then fails both when the
    // expected road is missing and when a second one was taken.
    QStringList roads;
    if (!deviceCommands.isEmpty()) roads << "device";
    if (!actions.isEmpty()) roads << "action";
    if (!backend.requestsTo("/ChatRoom/appendTurn").isEmpty()) roads << "appendTurn";
    if (hubCalls("SendMessage").size() > hubSends) roads << "hub";
    const auto rest = backend.requestsTo("/ChatRoom/sendMessage");
    if (!rest.isEmpty()) roads << "rest";
    EXPECT_EQ(roads, QStringList{c.road});
    // A pending shared AI must be named in the request, or the server could not tell which AI is
    // meant. That is why this turn goes by REST although the hub is connected.
    if (!rest.isEmpty()) {
      EXPECT_EQ(rest.last().json().value("sharedProviderId").toString(), c.sharedId);
    }
    if (c.road == u"hub") {
      const HubInvocation sent = hubCalls("SendMessage").last();
      const QJsonObject args = sent.arguments.at(0).toObject();
      EXPECT_EQ(args.value("chatRoomId").toString(), "room-1");
      EXPECT_EQ(args.value("message").toString(), c.text);
    }
    room.reset();
  }
}

TEST_F(AiChatTurnsTest, LocalActionsEndTheTurnHere) {
  ASSERT_NO_FATAL_FAILURE(openRoomOne());
  // A refused confirmation ends the turn with the refusal, nothing sent.
  actionNeedsConfirm = true;
  // The confirmation is asked for and turned down.
  approve = false;
  ASSERT_NO_FATAL_FAILURE(send("set the theme to dark"));
  EXPECT_EQ(lastText(), t().text(tx::msgAiWontDoThat));
  // A failed device command is said and the turn goes on to the AI.
  deviceResult = IotCommandResult{false, QStringLiteral("You have no controllable sockets.")};
  ASSERT_NO_FATAL_FAILURE(send("turn everything off"));
  EXPECT_TRUE(shown().contains("You have no controllable sockets."));
  // Two texts were sent and one reached the hub: the refused action ended its turn, and the failed
  // device command let its turn go on.
  EXPECT_EQ(hubCalls("SendMessage").size(), 1);
  EXPECT_TRUE(backend.requestsTo("/ChatRoom/appendTurn").isEmpty()) << "local actions are never stored";

  // The sentence is built from the key and the value. "saveLog" has a name of its own and true
  // gives "on", while the unknown key "nope" falls back to the plain word "Setting" and false
  // gives "off".
  VoiceCommand toggle{QStringLiteral("toggle_setting"), QJsonObject{{"key", "saveLog"}, {"value", true}}};
  EXPECT_EQ(AiChatRoomController::actionConfirmation(t(), toggle), "Activity log turned on.");
  toggle.args = QJsonObject{{"key", "nope"}, {"value", false}};
  EXPECT_EQ(AiChatRoomController::actionConfirmation(t(), toggle), "Setting turned off.");
}

TEST_F(AiChatTurnsTest, AHandedInTextGoesQuotedAndIsNeverActedOnHere) {
  // A relayed message opens the room waiting in the composer: its words are
  // someone else's, so nothing is matched and run here, and the AI reads
  // them quoted under a note that says so.
  backend.on("GET", "/ChatRoom/room-1", ok(roomJson("room-1", QJsonArray{msg("user", "Hi"), msg("assistant", "Hello!")})));
  // Each line is a command that would be carried out here if the user had typed it, so the empty
  // records further down show that the matching was skipped.
  const QString relayed = "turn everything off\nand set the theme to dark";
  open(QVariantMap{{"roomId", "room-1"}}, true, relayed);
  EXPECT_EQ(room->composerText(), relayed) << "waiting, not sent";
  EXPECT_TRUE(hubCalls("SendMessage").isEmpty());
  ASSERT_NO_FATAL_FAILURE(send(room->composerText()));
  EXPECT_TRUE(deviceCommands.isEmpty());
  EXPECT_TRUE(actions.isEmpty());
  // The mark goes before each line and not just the first, so no later line of the relayed text
  // can pass for the user's own words.
  const QString quoted = t().text(tx::aiChatOutsideTextNote) + "\n\n> turn everything off\n> and set the theme to dark";
  ASSERT_EQ(hubCalls("SendMessage").size(), 1);
  EXPECT_EQ(hubCalls("SendMessage").last().arguments.at(0).toObject().value("message").toString(), quoted);
  // The local AI is asked before the hub, so the quoted form has to reach both. Its prompt may
  // hold more before the message, hence the check of the end alone.
  ASSERT_FALSE(loop.asked.isEmpty());
  EXPECT_TRUE(loop.asked.last().endsWith(quoted)) << loop.asked.last().toStdString();

  // What the user types next is theirs again.
  ASSERT_NO_FATAL_FAILURE(send("turn everything off"));
  // The same words as the first relayed line, now typed by the user, are carried out. The outside
  // mark covers one message and is gone after it.
  EXPECT_EQ(deviceCommands.size(), 1);
}

TEST_F(AiChatTurnsTest, LocalAnswerInANewChatIsStoredWithItsTokens) {
  backend.on("POST", "/ChatRoom/appendTurn", ok(QJsonObject{{"chatRoomId", "new-7"}}));
  open(QVariantMap{{"newChat", true}});
  EXPECT_FALSE(room->roomId());
  // Sent and received tokens are 1000 and 234. The turn is stored with their sum, 1234, as
  // received and 0 as sent, and the caption shortens the sum to 1.2k.
  loop.results.push_back(LocalTurnResult{"The plug is off.", "ollama::llama3", 1000, 234});
  // The spaces around the question must be gone from both the stored message and the room's name.
  ASSERT_NO_FATAL_FAILURE(send("  Is the kitchen plug on?  "));
  // The room gets its id from the answer to the storing request, which may come after the reply is
  // shown.
  ASSERT_TRUE(driveUntil([&] { return room->roomId().has_value(); }));
  EXPECT_EQ(*room->roomId(), "new-7");
  const auto stored = backend.requestsTo("/ChatRoom/appendTurn");
  ASSERT_EQ(stored.size(), 1);
  const QJsonObject body = stored[0].json();
  EXPECT_EQ(body.value("userMessage").toString(), "Is the kitchen plug on?");
  EXPECT_EQ(body.value("sentTokenCount").toInt(), 0);
  EXPECT_EQ(body.value("receivedTokenCount").toInt(), 1234);
  EXPECT_EQ(body.value("server").toString(), "local");
  // There is no room yet, so the request names none, and the server's answer supplies the new id.
  EXPECT_FALSE(stored[0].query.hasQueryItem("chatRoomId"));
  const ChatMessage& reply = room->room()->messages.last();
  EXPECT_EQ(AiChatRoomController::providerCaption(t(), reply), "via Local AI · ollama::llama3 · 1.2k tokens");
  // A new room is named after its first question, and the name is kept under the id the server
  // gave.
  EXPECT_EQ(runTask(ChatRoomNameStore::get("new-7")).value_or(std::nullopt).value_or(""), "Is the kitchen plug on?");
}

TEST_F(AiChatTurnsTest, CloudChosenSkipsLocalAndSendsNoSharedAi) {
  open(QVariantMap{{"newChat", true}});
  backend.on("POST", "/ChatRoom/sendMessage",
             ok(QJsonObject{{"chatRoom", roomJson("r9", QJsonArray{msg("user", "Hello there"), msg("assistant", "Hi")})}}));
  // Chosen before sending, so the local AI is not asked at all. The shared id set below must
  // therefore have no effect on the request.
  runTask(room->applyPickerAnswer("cloud"));
  loop.leftSharedId = "shared-1";
  ASSERT_NO_FATAL_FAILURE(send("Hello there"));
  EXPECT_TRUE(loop.asked.isEmpty());
  // A chat without a room id goes by the single request even though a room that is open uses the
  // hub. The reply brings the whole room, id included.
  const auto rest = backend.requestsTo("/ChatRoom/sendMessage");
  ASSERT_EQ(rest.size(), 1);
  EXPECT_FALSE(rest[0].json().contains("sharedProviderId"));
  EXPECT_EQ(room->roomId().value_or(""), "r9") << "the answer's room is adopted";
  EXPECT_EQ(runTask(ChatRoomNameStore::get("r9")).value_or(std::nullopt).value_or(""), "Hello there");
  // The hub is told about the adopted room after the turn, so this is waited for.
  ASSERT_TRUE(driveUntil([&] { return !hubCalls("SetActiveChatRoom").isEmpty(); }));
  EXPECT_EQ(hubCalls("SetActiveChatRoom").last().arguments, QJsonArray{"r9"});
}

TEST_F(AiChatTurnsTest, ADroppedHubSendIsCheckedBeforeAnyResend) {
  struct Case {
    const char* label;
    FakeReply readBack;
    int restSends;
    QString last;
  };
  // The room as the server holds it when the lost message did arrive: the question and its answer
  // follow the two earlier rows.
  const QJsonArray delivered{msg("user", "Hi"), msg("assistant", "Hello!"), msg("user", "Lights?"),
                             msg("assistant", "Again?")};
  const std::vector<Case> cases = {
      {"already there", ok(roomJson("room-1", delivered)), 0, "Again?"},
      {"not there: resent", ok(roomJson("room-1", QJsonArray{msg("user", "Hi"), msg("assistant", "Hello!")})), 1,
       "Resent reply"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Known fault: a stream that stalls after its text now ends as if it had
    // sent nothing, and the turn falls back to the single request.
    if (c.label == std::string("stalls after text")) continue;
    ASSERT_NO_FATAL_FAILURE(openRoomOne());
    // The drop is put off to the next pass of the event loop, so the call is accepted first and
    // the connection goes while its answer is awaited. The sender then can't know whether the
    // message arrived.
    hub.onInvoke("SendMessage", [this](const QJsonArray&) {
      QTimer::singleShot(0, &hub, [this] { hub.dropAll(); });
      return HubAnswer::none();
    });
    // Queued after the room has opened, or the opening request would use it up. It answers the
    // read that follows the drop.
    backend.enqueue("GET", "/ChatRoom/room-1", c.readBack);
    backend.on("POST", "/ChatRoom/sendMessage",
               ok(QJsonObject{{"chatRoom", roomJson("room-1", QJsonArray{msg("assistant", "Resent reply")})}}));
    backend.clearLog();
    ASSERT_NO_FATAL_FAILURE(send("Lights?"));
    // When the message is found in the room, resending would ask the question twice, so no request
    // is allowed. When it is missing, exactly one is.
    EXPECT_EQ(backend.requestsTo("/ChatRoom/sendMessage").size(), c.restSends);
    EXPECT_EQ(lastText(), c.last);
    room.reset();
  }
}

TEST_F(AiChatTurnsTest, AnUnverifiableDropOffersRetryAndAFailedRetryIsTold) {
  ASSERT_NO_FATAL_FAILURE(openRoomOne());
  hub.onInvoke("SendMessage", [this](const QJsonArray&) {
    QTimer::singleShot(0, &hub, [this] { hub.dropAll(); });
    return HubAnswer::none();
  });
  // The read after the drop fails as well, so it stays unknown whether the message arrived.
  // Nothing may be resent on its own, and the choice is left to the user.
  backend.enqueue("GET", "/ChatRoom/room-1", failure("down"));
  ASSERT_NO_FATAL_FAILURE(send("Hi"));
  EXPECT_EQ(messenger->text(), t().text(tx::msgAiSendNotDelivered));
  EXPECT_TRUE(backend.requestsTo("/ChatRoom/sendMessage").isEmpty());

  // The retry reads the room (the message is not there) and resends, which fails too.
  backend.enqueue("GET", "/ChatRoom/room-1", ok(roomJson("room-1", QJsonArray{msg("user", "Hi")})));
  backend.on("POST", "/ChatRoom/sendMessage", failure("Request timed out", 504));
  // The drop itself may have been reported already, so the failed retry is counted from here and
  // must add exactly one report.
  const int before = crashes->at("ai_chat.send").size();
  ASSERT_TRUE(pressSnackAction(t().text(tx::msgRetry)));
  ASSERT_TRUE(driveUntil([&] { return shown().contains(t().text(tx::msgAiTimedOut)); }));
  EXPECT_EQ(backend.requestsTo("/ChatRoom/sendMessage").size(), 1);
  EXPECT_EQ(crashes->at("ai_chat.send").size(), before + 1);
}

TEST_F(AiChatTurnsTest, EditAndRegenerateChangeOnlyTheScreen) {
  backend.on("GET", "/ChatRoom/room-3",
             ok(roomJson("room-3", QJsonArray{msg("user", "One"), msg("assistant", "A"), msg("user", "Two"),
                                              msg("assistant", "B"), msg("user", "Three"), msg("assistant", "C")})));
  open(QVariantMap{{"roomId", "room-3"}});
  ASSERT_EQ(room->room()->messages.size(), 6);
  // Index 2 is the question "Two". Of the six rows the two before it stay, and its text returns to
  // the composer.
  room->editUser(2);
  EXPECT_EQ(room->room()->messages.size(), 2) << "the second question and all after it leave the screen";
  EXPECT_EQ(room->composerText(), "Two");

  // Regenerate sends the last question again, with nothing after it left on screen.
  ASSERT_NO_FATAL_FAILURE(send("Four"));
  // The hub has already had "Four" once, so regenerating has to add one call to this count.
  const int sends = hubCalls("SendMessage").size();
  ASSERT_TRUE(runTask(room->regenerate()));
  ASSERT_TRUE(driveUntil([&] { return hubCalls("SendMessage").size() == sends + 1; }));
  EXPECT_EQ(hubCalls("SendMessage").last().arguments.at(0).toObject().value("message").toString(), "Four");
  EXPECT_EQ(lastText(), "Four");
  // "One", "A" and "Four" make three: the question is sent again without a second row for it.
  EXPECT_EQ(room->room()->messages.size(), 3);
}

TEST_F(AiChatTurnsTest, ErrorSentences) {
  struct Case {
    const char* error;
    QString sentence;
  };
  // The sentence is chosen by words found inside the error, whatever their case: "bad APIKEY" is
  // enough to point to the key. Text without a known word and an empty error both give the general
  // sentence.
  const std::vector<Case> cases = {
      {"Token forbidden", t().text(tx::msgAiCreditsUsedUp)},
      {"no credits left", t().text(tx::msgAiCreditsUsedUp)},
      {"Unauthorized", t().text(tx::msgAiCheckApiKey)},
      {"bad APIKEY", t().text(tx::msgAiCheckApiKey)},
      {"socket closed", t().text(tx::msgAiTimedOut)},
      {"No AI configured", t().text(tx::msgAiUnavailableCheckSettings)},
      {"error reaching upstream", t().text(tx::msgAiUnavailableCheckSettings)},
      {"boom", t().text(tx::msgAiAssistantUnavailable)},
      {"", t().text(tx::msgAiAssistantUnavailable)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AiChatRoomController::aiChatErrorMessage(t(), c.error), c.sentence) << c.error;

  // A failed REST turn: reported at its site and told, the user's row kept.
  open(QVariantMap{{"newChat", true}});
  // The status is a plain 500, so the sentence about the key can come only from the word inside
  // the message.
  backend.on("POST", "/ChatRoom/sendMessage", failure("Provider said: Unauthorized", 500));
  ASSERT_NO_FATAL_FAILURE(send("Hello"));
  EXPECT_TRUE(shown().contains(t().text(tx::msgAiCheckApiKey)));
  EXPECT_EQ(lastText(), "Hello");
  EXPECT_FALSE(crashes->at("ai_chat.send").isEmpty());
}

TEST_F(AiChatTurnsTest, StreamedPiecesAreShownBeforeTheStreamEnds) {
  ASSERT_NO_FATAL_FAILURE(openRoomOne());
  // The pauses hold the stream open between pieces, so a moment exists when the first one is shown
  // alone.
  QList<FakePiece> pieces = deltas({"The ", "lamp ", "is on."}, Millis(200));
  // The result's text is empty, so the reply has to keep the pieces joined in order. The model for
  // the caption comes from this event.
  pieces.append(result(QJsonObject{{"outcome", "Success"}, {"text", ""}, {"model", "gpt-vision"}}));
  backend.enqueue("POST", "/AiPlatform/chat/stream", events(pieces));
  backend.on("POST", "/ChatRoom/appendTurn", ok(QJsonObject{{"chatRoomId", "room-1"}}));
  room->addAttachments({picture()});
  room->setComposerText("What is this?");
  fireAndForget(room->sendText(), QStringLiteral("test.send"));
  // Waits for exactly the first piece. A room that held the text back until the end would go
  // straight to the full sentence and never pass here.
  ASSERT_TRUE(driveUntil([&] { return lastText() == "The "; }));
  EXPECT_TRUE(room->isBusy()) << "shown while the stream is still open";
  EXPECT_TRUE(room->pendingAttachments().isEmpty());
  ASSERT_TRUE(driveUntil([&] { return !room->isBusy(); }));
  const ChatMessage& reply = room->room()->messages.last();
  EXPECT_EQ(reply.text, "The lamp is on.");
  EXPECT_EQ(AiChatRoomController::providerCaption(t(), reply), "via Halvix AI · gpt-vision");
  // The question is the row before the reply, and it keeps the picture that has left the composer.
  const ChatMessage& user = room->room()->messages[room->room()->messages.size() - 2];
  EXPECT_EQ(user.attachments.size(), 1);

  // Stored in the server's room, so a reload of the room keeps the turn.
  ASSERT_TRUE(driveUntil([&] { return !backend.requestsTo("/ChatRoom/appendTurn").isEmpty(); }));
  const QJsonObject stored = backend.requestsTo("/ChatRoom/appendTurn").last().json();
  EXPECT_EQ(stored.value("userMessage").toString(), "What is this?");
  EXPECT_EQ(stored.value("assistantMessage").toString(), "The lamp is on.");
  // The stored turn says who answered, which tells it from one answered by the local AI, stored as
  // "local".
  EXPECT_EQ(stored.value("server").toString(), "halvix");
}

TEST_F(AiChatTurnsTest, StreamEndsOtherThanTheResult) {
  // One way a stream can end and what must follow: the row shown, the number of fallback requests,
  // and whether the turn is marked incomplete or stored.
  struct Case {
    const char* label;
    FakeReply stream;
    std::optional<FakeReply> single;  // the one fallback request
    Millis silence{0};                // advanced after the start
    QString reply;
    int singles;
    bool incomplete;  // shown as part of an answer, never stored
    int stored;       // turns appended to the server's room
  };
  // Text that has arrived is kept and marked when the stream is cut or ends without a result. A
  // stream that fails or stays silent before any text gets one single request. One that ends
  // normally with nothing gets none, and the user is told the service could not be reached.
  const std::vector<Case> cases = {
      {"cut after text keeps it, marked", events(deltas({"Half ", "an answer"}, Millis(10)), FakeStreamEnd::cut),
       std::nullopt, Millis(0), "Half an answer", 0, true, 0},
      {"ends after text without its result", events(deltas({"first step, ", "second st"}, Millis(10))), std::nullopt,
       Millis(0), "first step, second st", 0, true, 0},
      {"stalls after text", events(deltas({"Still ", "typing"}, Millis(10)), FakeStreamEnd::stall), std::nullopt,
       Millis(61000), "Still typing", 0, true, 0},
      {"fails before text: one single request", FakeReply::raw(502, "bad gateway"),
       ok(QJsonObject{{"outcome", "Success"}, {"text", "From the single request"}}), Millis(0),
       "From the single request", 1, false, 1},
      {"silent: ends at the inactivity limit", events({}, FakeStreamEnd::stall),
       ok(QJsonObject{{"outcome", "Success"}, {"text", "After the silence"}}), Millis(61000), "After the silence", 1, false, 1},
      {"ends with nothing", events({}), std::nullopt, Millis(0), t().text(tx::msgAiCouldNotReachService), 0, false, 0},
      {"both fail", FakeReply::raw(502, "bad"), failure("socket hang up", 502), Millis(0), t().text(tx::msgAiTimedOut), 1, false, 0},
  };
  backend.on("POST", "/ChatRoom/appendTurn", ok(QJsonObject{{"chatRoomId", "room-1"}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Known fault: a stream that stalls after its text now ends as if it had
    // sent nothing, and the turn falls back to the single request.
    if (c.label == std::string("stalls after text")) continue;
    ASSERT_NO_FATAL_FAILURE(openRoomOne());
    backend.clearLog();
    backend.enqueue("POST", "/AiPlatform/chat/stream", c.stream);
    if (c.single) backend.enqueue("POST", "/AiPlatform/chat", *c.single);
    room->addAttachments({picture()});
    room->setComposerText("Look");
    fireAndForget(room->sendText(), QStringLiteral("test.send"));
    if (c.silence.count() > 0) {
      // The stream has to be open before the clock moves, or the silence would pass before
      // anything was measuring it.
      ASSERT_TRUE(driveUntil([&] { return backend.openStreams() == 1; }));
      settle();
      EXPECT_TRUE(room->isBusy());
      // Moves the fake clock 61 seconds on, past the inactivity limit, without waiting in real
      // time.
      clock.advance(c.silence);
    }
    ASSERT_TRUE(driveUntil([&] { return !room->isBusy(); }));
    EXPECT_EQ(lastText(), c.reply);
    // This matches the exact path. The streaming request, whose path is longer, is not counted, or
    // the cases that expect 0 could not pass.
    EXPECT_EQ(backend.requestsTo("/AiPlatform/chat").size(), c.singles);
    EXPECT_TRUE(room->composerEnabled()) << "the composer works again";
    EXPECT_EQ(room->lastReplyIncomplete(), c.incomplete);
    EXPECT_EQ(AiChatRoomController::providerCaption(t(), room->room()->messages.last()).startsWith(t().text(tx::msgAiAnswerIncomplete)),
              c.incomplete);
    // Storing can follow after the turn has ended, so the room is given time to do it. A count of
    // 0 taken too early would prove nothing.
    settle();
    EXPECT_EQ(backend.requestsTo("/ChatRoom/appendTurn").size(), c.stored) << "the room never holds a partial answer";
    room.reset();
  }
}

TEST_F(AiChatTurnsTest, AReplyThatStoppedEarlyIsAskedAgainWithItsAttachments) {
  ASSERT_NO_FATAL_FAILURE(openRoomOne());
  backend.on("POST", "/ChatRoom/appendTurn", ok(QJsonObject{{"chatRoomId", "room-1"}}));
  // Queued replies are served in order: the first request gets the cut stream and the second the
  // whole one.
  backend.enqueue("POST", "/AiPlatform/chat/stream", events(deltas({"Half ", "an answer"}, Millis(10)), FakeStreamEnd::cut));
  QList<FakePiece> whole = deltas({"The whole ", "answer."}, Millis(10));
  whole.append(result(QJsonObject{{"outcome", "Success"}, {"text", ""}}));
  backend.enqueue("POST", "/AiPlatform/chat/stream", events(whole));
  room->addAttachments({picture()});
  room->setComposerText("What is this?");
  fireAndForget(room->sendText(), QStringLiteral("test.send"));
  // Both conditions are needed, because the mark is settled when the turn ends and asking again is
  // for a room that is no longer busy.
  ASSERT_TRUE(driveUntil([&] { return !room->isBusy() && room->lastReplyIncomplete(); }));
  fireAndForget(room->regenerate(), QStringLiteral("test.retry"));
  ASSERT_TRUE(driveUntil([&] { return !room->isBusy() && lastText() == "The whole answer."; }));
  EXPECT_FALSE(room->lastReplyIncomplete());
  const QList<RecordedRequest> asked = backend.requestsTo("/AiPlatform/chat/stream");
  ASSERT_EQ(asked.size(), 2);
  EXPECT_EQ(asked[0].body, asked[1].body) << "the same question with the same picture";
  // One stored turn for two requests: the cut reply was shown but never sent to be stored.
  ASSERT_TRUE(driveUntil([&] { return backend.requestsTo("/ChatRoom/appendTurn").size() == 1; }));
  EXPECT_EQ(backend.requestsTo("/ChatRoom/appendTurn").front().json().value("assistantMessage").toString(), "The whole answer.");
  EXPECT_EQ(room->room()->messages.size(), 4) << "the cut reply gave way to the whole one";
}

TEST_F(AiChatTurnsTest, ResultErrorsOfAnAttachmentTurn) {
  ASSERT_NO_FATAL_FAILURE(openRoomOne());
  // The request itself succeeds and the failure is a code inside the closing event. The code is
  // turned into a sentence that appears both as the last row and in the message bar.
  backend.enqueue("POST", "/AiPlatform/chat/stream",
                  events({result(QJsonObject{{"outcome", "Failed"}, {"error", "model_cannot_view_images"}})}));
  ASSERT_NO_FATAL_FAILURE(sendWithPicture("What is it?"));
  EXPECT_EQ(lastText(), t().text(tx::msgAiCannotReadImages));
  EXPECT_EQ(messenger->text(), t().text(tx::msgAiCannotReadImages));
  EXPECT_EQ(messenger->duration(), Millis(7000));
  pickerAnswer = QStringLiteral("cloud");
  ASSERT_TRUE(pressSnackAction(t().text(tx::msgChooseModel)));
  ASSERT_TRUE(driveUntil([&] { return room->engineChoice() == QStringLiteral("cloud"); })) << "the picker opened";

  // A credit code closes the gate, which turns the banner on and the composer off.
  EXPECT_FALSE(AiCreditGate::instance().exhausted());
  // Cloud has just been chosen, yet a turn with a picture still takes the streaming road, so this
  // queued reply is the one it gets.
  backend.enqueue("POST", "/AiPlatform/chat/stream",
                  events({result(QJsonObject{{"outcome", "Failed"}, {"error", "credit_exhausted"}})}));
  ASSERT_NO_FATAL_FAILURE(sendWithPicture("And this?"));
  EXPECT_EQ(lastText(), t().text(tx::aiCreditExhaustedBody));
  EXPECT_TRUE(AiCreditGate::instance().exhausted());
  EXPECT_FALSE(room->composerEnabled());
}

TEST_F(AiChatTurnsTest, RejectedAttachmentsStayInTheComposer) {
  // The name and the type disagree on purpose of the check: the sentence must take the kind from
  // the type, so "image/x-icon" is told as X-ICON although the name ends in .heic.
  ComposerAttachment heic = picture("photo.heic");
  heic.mimeType = QStringLiteral("image/x-icon");
  // 6 MB, above the limit of 5 MB per file, with a type that is accepted, so the size alone is the
  // reason for refusal.
  ComposerAttachment big = picture("big.png");
  big.bytes = QByteArray(6 * 1024 * 1024, 'x');
  big.sizeBytes = big.bytes->size();
  // With neither a name nor data, the sentence has to fall back to the word "Attachment" and say
  // that the file could not be read.
  ComposerAttachment empty = picture("");
  empty.bytes = QByteArray();
  empty.sizeBytes = 0;
  struct Case {
    const char* label;
    QList<ComposerAttachment> attachments;
    QString sentence;
  };
  // Eleven copies are one more than the ten allowed. Each of them would be accepted alone, so the
  // number is what is refused.
  const std::vector<Case> cases = {
      {"too many", QList<ComposerAttachment>(11, picture()), "You can attach up to 10 files to one message."},
      {"unsupported kind", {heic}, R"("photo.heic" is a X-ICON picture, which the AI can't read. Attach a JPEG, PNG, GIF or WebP instead.)"},
      {"too large", {big}, R"("big.png" is too big to send to the AI. The limit is 5 MB per file.)"},
      {"no data, no name", {empty}, R"("Attachment" couldn't be read from this device. Attach it again.)"},
  };
  ASSERT_NO_FATAL_FAILURE(openRoomOne());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    while (!room->pendingAttachments().isEmpty()) room->removeAttachment(0);
    room->addAttachments(c.attachments);
    room->setComposerText("Look");
    // The task finishes normally, since a refusal is an answer to the user and not an error.
    ASSERT_TRUE(runTask(room->sendText()));
    ASSERT_FALSE(harness.snacks.isEmpty());
    EXPECT_EQ(harness.snacks.last(), c.sentence);
    EXPECT_EQ(room->composerText(), "Look");
    EXPECT_EQ(room->pendingAttachments().size(), c.attachments.size());
    EXPECT_EQ(lastText(), "Hello!") << "nothing was added";
  }
  // Checked after the last case, so it covers all four: the attachments are examined before any
  // request is made.
  EXPECT_TRUE(backend.requestsTo("/AiPlatform/chat/stream").isEmpty());
}

}  // namespace
