// Spoken conversations opened from the AI chat room against the fake
// backend and hub: what a realtime conversation leaves in the room (filed
// here, filed elsewhere, not filed), the turn-based voice chat it falls
// back to, and the call the route asks for at start.

#include "ai_room_world.h"
#include "l10n/keys/ai.h"

#include <vector>

namespace {

// Keeps the room id apart from `filed`, because the two vary on their own: the call test passes no
// room together with `filed` true. Fields not set here keep the defaults of `RealtimeOutcome`.
RealtimeOutcome spoken(QList<RealtimeTranscript> lines, std::optional<QString> filedTo, bool filed) {
  RealtimeOutcome o;
  o.lines = std::move(lines);
  o.roomId = std::move(filedTo);
  o.filed = filed;
  return o;
}

// Flattens messages to "role:text", so one list comparison checks speaker, wording, order and
// duplicates together. An empty optional and a room without messages both give an empty list.
QStringList rows(const std::optional<ChatRoom>& room) {
  QStringList out;
  if (room)
    for (const ChatMessage& m : room->messages) out << m.role + ":" + m.text;
  return out;
}

class AiChatVoiceTest : public AiRoomWorld {
protected:
  // The two messages of room-1 are the baseline: rows beyond "user:Hi" and "assistant:Hello!" came
  // from a conversation.
  void SetUp() override {
    AiRoomWorld::SetUp();
    backend.on("GET", "/ChatRoom/room-1", ok(roomJson("room-1", QJsonArray{msg("user", "Hi"), msg("assistant", "Hello!")})));
  }
  // A failed ASSERT here returns from this helper only, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE to stop the test as well.
  void talk() { ASSERT_TRUE(runTask(room->openConversation())); settle(); }
};

TEST_F(AiChatVoiceTest, ARealtimeConversationComesIntoTheRoom) {
  const QList<RealtimeTranscript> lines = {{"Lights on?", true}, {"They are on.", false}};
  struct Case {
    const char* label;
    QVariantMap args;
    RealtimeOutcome outcome;
    // Left empty when the case needs no reply beyond those already registered.
    std::optional<FakeReply> fetched;  // GET of the room the conversation names
    QString roomAfter;
    QStringList rowsAfter;
    bool notSaved;
    bool madeActive;  // the hub's active room moved
  };
  const QJsonArray filedHere{msg("user", "Hi"), msg("assistant", "Hello!"), msg("user", "Lights on?"),
                             msg("assistant", "They are on.")};
  // The third case shows how unfiled lines merge: of four spoken lines only two are added, since
  // "Hi" is already in room-1 and the second "They are on." repeats the one before it. In the last
  // case the named room answers 404, so room-1 stays on screen with the lines added, and no notice
  // appears because the outcome still says filed.
  const std::vector<Case> cases = {
      {"filed into the room on screen", QVariantMap{{"roomId", "room-1"}}, spoken(lines, "room-1", true),
       ok(roomJson("room-1", filedHere)), "room-1",
       {"user:Hi", "assistant:Hello!", "user:Lights on?", "assistant:They are on."}, false, false},
      {"filed into another room", QVariantMap{{"roomId", "room-1"}}, spoken(lines, "room-7", true),
       ok(roomJson("room-7", QJsonArray{msg("user", "Lights on?"), msg("assistant", "They are on.")})), "room-7",
       {"user:Lights on?", "assistant:They are on."}, false, true},
      {"not filed, the room fetched without them", QVariantMap{{"roomId", "room-1"}},
       spoken({{"Hi", true}, {"Lights on?", true}, {"They are on.", false}, {"They are on.", false}}, std::nullopt, false),
       std::nullopt, "room-1", {"user:Hi", "assistant:Hello!", "user:Lights on?", "assistant:They are on."}, true, false},
      {"a new chat not filed", QVariantMap{{"newChat", true}}, spoken(lines, std::nullopt, false), std::nullopt, "",
       {"user:Lights on?", "assistant:They are on."}, true, false},
      {"the room cannot be read", QVariantMap{{"roomId", "room-1"}}, spoken(lines, "gone", true),
       failure("not found", 404), "room-1", {"user:Hi", "assistant:Hello!", "user:Lights on?", "assistant:They are on."},
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Assigning replaces the whole queue, so no outcome is carried over from the previous case.
    voice->realtime = {c.outcome};
    harness.snacks.clear();
    open(c.args);
    // Queued after `open`, because start-up reads room-1 too and could otherwise take this reply
    // before the conversation ends.
    if (c.fetched) backend.enqueue("GET", "/ChatRoom/" + c.outcome.roomId.value_or("room-1"), *c.fetched);
    // Counted after start-up, so only calls caused by the conversation can raise the number.
    const int active = hubCalls("SetActiveChatRoom").size();
    ASSERT_NO_FATAL_FAILURE(talk());
    ASSERT_FALSE(voice->asked.isEmpty());
    // `asked` grows across the cases, hence `last()`. For a new chat the args hold no "roomId",
    // which reads as an empty string and matches the absent id.
    EXPECT_EQ(voice->asked.last().chatRoomId.value_or(""), c.args.value("roomId").toString());
    EXPECT_FALSE(voice->asked.last().asCall);
    EXPECT_EQ(room->roomId().value_or(""), c.roomAfter);
    EXPECT_EQ(rows(room->room()), c.rowsAfter);
    // Without an id the room exists only on screen, and its server field shows where it came from.
    if (c.roomAfter.isEmpty()) {
      EXPECT_EQ(room->room()->server, "realtime");
    }
    EXPECT_EQ(harness.snacks.contains(t().text(tx::aiVoiceReturnNotSaved)), c.notSaved);
    EXPECT_EQ(hubCalls("SetActiveChatRoom").size() > active, c.madeActive);
    if (c.madeActive) {
      EXPECT_EQ(hubCalls("SetActiveChatRoom").last().arguments, QJsonArray{"room-7"});
    }
    EXPECT_TRUE(voice->chats.isEmpty()) << "realtime voice answered: no voice chat";
    // `open` builds the new controller before the assignment drops the old one, so without this
    // reset two controllers would overlap.
    room.reset();
  }
}

// The outcome carries a spoken line on purpose: "Hello?" must not reach the room, which keeps its
// two baseline rows.
TEST_F(AiChatVoiceTest, OutOfCreditOnlySaysSo) {
  open(QVariantMap{{"roomId", "room-1"}});
  RealtimeOutcome broke;
  broke.outOfCredit = true;
  broke.lines = {{"Hello?", true}};
  voice->realtime = {broke};
  // Start-up may read the credits as well; clearing the log makes the final wait depend on a read
  // made after the conversation.
  backend.clearLog();
  ASSERT_NO_FATAL_FAILURE(talk());
  EXPECT_TRUE(harness.snacks.contains(t().text(tx::aiOutOfCredit)));
  EXPECT_EQ(rows(room->room()), (QStringList{"user:Hi", "assistant:Hello!"}));
  EXPECT_TRUE(voice->chats.isEmpty());
  EXPECT_TRUE(driveUntil([&] { return !backend.requestsTo("/AiPlatform/credits").isEmpty(); })) << "the credits are read again";
}

// `realtime` stays empty throughout, so each realtime request is answered as unavailable and
// control passes to the voice chat.
TEST_F(AiChatVoiceTest, WithoutRealtimeVoiceTheVoiceChatTakesOverAndWhatWasSaidComesIn) {
  // The voice chat's cloud turn went to the room; the server's room shows it.
  open(QVariantMap{{"roomId", "room-1"}});
  voice->chat.roomId = "room-1";
  voice->chat.lines = {{"Kitchen plug?", true}, {"It is off.", false}};
  voice->chat.filed = true;
  // Registered after `open`, so the room starts with two messages and the read after the voice
  // chat returns four.
  backend.on("GET", "/ChatRoom/room-1",
             ok(roomJson("room-1", QJsonArray{msg("user", "Hi"), msg("assistant", "Hello!"), msg("user", "Kitchen plug?"),
                                              msg("assistant", "It is off.")})));
  ASSERT_NO_FATAL_FAILURE(talk());
  EXPECT_EQ(voice->chats, QStringList{"room-1"});
  // Two old rows plus two spoken ones. Six would mean the spoken lines were added on top of a
  // fetched room that already holds them.
  EXPECT_EQ(rows(room->room()).size(), 4);
  EXPECT_FALSE(harness.snacks.contains(t().text(tx::aiVoiceReturnNotSaved)));

  // Nothing said: the room is only read again.
  voice->chat = VoiceChatOutcome{};
  // Needed for the exact count below, which would otherwise include the earlier reads of this
  // room.
  backend.clearLog();
  ASSERT_NO_FATAL_FAILURE(talk());
  EXPECT_EQ(backend.requestsTo("/ChatRoom/room-1").size(), 1);
  EXPECT_EQ(rows(room->room()).size(), 4);
  room.reset();

  // A new chat: the room the voice chat's turns made becomes the room on screen,
  // and a turn answered on this computer is shown though the room lacks it.
  open(QVariantMap{{"newChat", true}});
  backend.on("GET", "/ChatRoom/made-3", ok(roomJson("made-3", QJsonArray{msg("user", "Weather?"), msg("assistant", "Sunny.")})));
  voice->chat.roomId = "made-3";
  voice->chat.lines = {{"Weather?", true}, {"Sunny.", false}, {"Lamp off", true}, {"Done, on this computer.", false}};
  voice->chat.filed = false;
  ASSERT_NO_FATAL_FAILURE(talk());
  // The list covers the whole test: two talks in room-1, then one from a new chat that had no id
  // to pass.
  EXPECT_EQ(voice->chats, (QStringList{"room-1", "room-1", "<none>"}));
  EXPECT_EQ(room->roomId().value_or(""), "made-3");
  // The fetched room supplies the first pair and the outcome's four lines overlap with it, so only
  // the lamp exchange is appended.
  EXPECT_EQ(rows(room->room()),
            (QStringList{"user:Weather?", "assistant:Sunny.", "user:Lamp off", "assistant:Done, on this computer."}));
  EXPECT_TRUE(harness.snacks.contains(t().text(tx::aiVoiceReturnNotSaved)));
}

// `talk` is not used here: the "agentCall" argument alone must make the controller open the
// conversation.
TEST_F(AiChatVoiceTest, TheRoutesCallOpensOnceTheRoomIsOpen) {
  RealtimeOutcome ended = spoken({{"Noted.", false}}, std::nullopt, true);
  voice->realtime = {ended};
  // Cleared before `open`, so the two reads expected below are the one at start-up and the one
  // after the call.
  backend.clearLog();
  open(QVariantMap{{"roomId", "room-1"}, {"agentCall", true}, {"brief", "Tell me the news"}, {"callMode", "announcement"}});
  ASSERT_TRUE(driveUntil([&] { return !voice->asked.isEmpty(); }));
  settle();
  // This reference points into a list that grows with the next request, so use it only before the
  // second `open`.
  const RealtimeConversationRequest& asked = voice->asked.first();
  EXPECT_TRUE(asked.asCall);
  EXPECT_EQ(asked.chatRoomId.value_or(""), "room-1");
  EXPECT_EQ(asked.brief.text, "Tell me the news");
  // Follows from the call mode "announcement" in the arguments.
  EXPECT_TRUE(asked.brief.endAfterFirstReply);
  ASSERT_TRUE(driveUntil([&] { return backend.requestsTo("/ChatRoom/room-1").size() == 2; }))
      << "a call with lines reads the room again";
  room.reset();

  // Any other call mode keeps the call open after the first reply; a new chat has no room to name.
  open(QVariantMap{{"newChat", true}, {"agentCall", true}});
  // The only queued outcome is used up by now, so this second request gets "unavailable" and leads
  // to the voice chat awaited below.
  ASSERT_TRUE(driveUntil([&] { return voice->asked.size() == 2; }));
  EXPECT_FALSE(voice->asked.last().brief.endAfterFirstReply);
  EXPECT_FALSE(voice->asked.last().chatRoomId.has_value());
  ASSERT_TRUE(driveUntil([&] { return voice->chats.size() == 1; })) << "without realtime voice: the voice chat";
}

}  // namespace
