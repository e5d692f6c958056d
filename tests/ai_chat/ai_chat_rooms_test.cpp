// The AI chat room's rooms against the fake backend and hub: which room
// opens first, the resume-failed state and its retry, the hub's replies for
// the room on screen and for others, the sidebar's titles, order, search,
// pins, rename and delete, the model picker and the credits pill, and
// spoken replies played through the real player.

#include "ai_room_world.h"

#include "core/services/ai_chat/chat_room_name_store.h"
#include "core/services/ai_platform/ai_chat_routing.h"
#include "core/shared/services/storage/preferences.h"
#include "l10n/keys/msg.h"
#include "platform/media_player.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <vector>

namespace {

// Tests script the fake backend by method and path, call open() to build a room controller, then
// read its state through room. Methods run to their end with runTask; work that opening or a hub
// event starts in the background is awaited with driveUntil before it is checked. Stored names,
// pins and the last open room are written before open(), so the controller finds them as a
// restarted app would. room.reset() ends one controller so that the next open() starts fresh over
// the same stores.
class AiChatRoomsTest : public AiRoomWorld {};

TEST_F(AiChatRoomsTest, WhichRoomOpensFirst) {
  backend.on("GET", "/ChatRoom/kept", ok(roomJson("kept", QJsonArray{msg("user", "Kept"), msg("assistant", "Yes")})));
  // The reply is filed under the encoded path. A raw slash in the request would ask for
  // /ChatRoom/a/b and miss it.
  backend.on("GET", "/ChatRoom/a%2Fb", ok(roomJson("a/b", QJsonArray{msg("user", "Slash")})));
  runTask(AiActiveChatStore::save("u1", "kept"));

  // No arguments: the room the user had open last.
  open();
  EXPECT_EQ(room->roomId().value_or(""), "kept");
  // The hub call may come after open() has returned. The wait also makes sure the list has an
  // entry before last() reads it.
  ASSERT_TRUE(driveUntil([&] { return !hubCalls("SetActiveChatRoom").isEmpty(); }));
  EXPECT_EQ(hubCalls("SetActiveChatRoom").last().arguments, QJsonArray{"kept"});
  room.reset();

  // A room id with a slash stays one path segment.
  open(QVariantMap{{"roomId", "a/b"}});
  EXPECT_EQ(room->roomId().value_or(""), "a/b");
  EXPECT_TRUE(room->showsBackButton());
  room.reset();

  // A new chat: the hero, and the remembered room forgotten.
  open(QVariantMap{{"newChat", true}});
  EXPECT_FALSE(room->room());
  EXPECT_FALSE(room->showsBackButton());
  // A read that gives no value counts as "x", which is not empty, so the wait ends on a read that
  // succeeded and found the room forgotten.
  ASSERT_TRUE(driveUntil([&] { return runTask(AiActiveChatStore::read("u1")).value_or("x").isEmpty(); }));
}

// The failed room's id is the state to follow: it is set by the failed resume, survives a failed
// retry, and is cleared by a good retry or by starting a new chat.
TEST_F(AiChatRoomsTest, AResumeThatFailsOffersRetryAndNewChat) {
  runTask(AiActiveChatStore::save("u1", "gone"));
  backend.enqueue("GET", "/ChatRoom/gone", failure("not found", 404));
  open();
  EXPECT_EQ(room->failedRoomId().value_or(""), "gone");
  EXPECT_FALSE(room->composerEnabled());
  EXPECT_FALSE(crashes->at("ai_chat.resume").isEmpty());
  room->setComposerText("Hi");
  // The task completes normally even though nothing is sent; the empty request log below is what
  // proves the block.
  ASSERT_TRUE(runTask(room->sendText()));
  EXPECT_TRUE(backend.requestsTo("/ChatRoom/sendMessage").isEmpty()) << "sending is blocked";

  // A second failure, of another kind than the 404, must leave the same id in place so that the
  // user can retry again.
  backend.enqueue("GET", "/ChatRoom/gone", failure("still down"));
  ASSERT_TRUE(runTask(room->retryResume()));
  EXPECT_EQ(room->failedRoomId().value_or(""), "gone");
  backend.enqueue("GET", "/ChatRoom/gone", ok(roomJson("gone", QJsonArray{msg("user", "Back")})));
  ASSERT_TRUE(runTask(room->retryResume()));
  EXPECT_FALSE(room->failedRoomId());
  EXPECT_EQ(room->roomId().value_or(""), "gone");
  EXPECT_FALSE(room->isRetrying());

  room.reset();
  // No room id is passed to open() here, so this part relies on "gone" still being the remembered
  // room after the good retry.
  backend.enqueue("GET", "/ChatRoom/gone", failure("down again"));
  open();
  room->newChatAfterFailedResume();
  EXPECT_FALSE(room->failedRoomId());
  EXPECT_FALSE(room->room());
}

TEST_F(AiChatRoomsTest, HubRepliesReachOnlyTheRoomOnScreen) {
  backend.on("GET", "/ChatRoom/r1", ok(roomJson("r1", QJsonArray{msg("user", "Hi")})));
  open(QVariantMap{{"roomId", "r1"}});
  // last and count describe the room after the event: the text of its last message and how many
  // messages it holds.
  struct Case {
    const char* label;
    QString event;
    QJsonObject payload;
    QString last;
    int count;
  };
  // The cases share one room, so their order matters and the counts build up. The first three
  // leave the single "Hi"; the text-only reply is appended, giving 2; the whole room then replaces
  // what is shown, so the count stays 2 instead of growing to 3. The audio-failure text is padded
  // and partly in capitals to show that neither hides it from the match.
  const std::vector<Case> cases = {
      {"another room", "ReceiveMessage", QJsonObject{{"chatRoomId", "other"}, {"message", "Not yours"}}, "Hi", 1},
      {"a delta", "ReceiveMessageDelta", QJsonObject{{"chatRoomId", "r1"}, {"delta", "Hel"}}, "Hi", 1},
      {"audio failure", "ReceiveMessage", QJsonObject{{"chatRoomId", "r1"}, {"message", "  FAILED to process audio "}},
       "Hi", 1},
      {"text only", "ReceiveMessage", QJsonObject{{"chatRoomId", "r1"}, {"message", "Hello back"}}, "Hello back", 2},
      {"whole room", "ReceiveMessage",
       QJsonObject{{"chatRoomId", "r1"},
                   {"chatRoom", [] {
                      QJsonObject r = roomJson("r1", QJsonArray{msg("user", "Hi"), msg("assistant", "Server copy")});
                      // The provider is named on the room, not on a message; the check after the
                      // loop expects to find it on the last message.
                      r.insert("resolvedProviderName", "Claude");
                      return r;
                    }()}},
       "Server copy", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    hub.sendEvent(c.event, QJsonArray{c.payload});
    // The audio-failure sentence after it tells that the event before it was handled.
    const qsizetype before = harness.snacks.size();
    // This sentence raises a snack and adds no message, so it can mark the end of a case without
    // disturbing the expected count.
    hub.sendEvent("ReceiveMessage", QJsonArray{QJsonObject{{"chatRoomId", "r1"}, {"message", "failed to process audio"}}});
    ASSERT_TRUE(driveUntil([&] { return harness.snacks.size() > before; }));
    EXPECT_EQ(lastText(), c.last);
    EXPECT_EQ(room->room()->messages.size(), c.count);
  }
  // The audio-failure sentence reaches the user as this notice instead of as a chat bubble.
  EXPECT_TRUE(shown().contains(t().text(tx::msgSubscriptionCreditFinished)));
  EXPECT_EQ(room->room()->messages.last().providerName.value_or(""), "Claude");
}

TEST_F(AiChatRoomsTest, SidebarTitlesOrderAndSearch) {
  // Forty characters is the longest title kept whole: 40 letters stay as they are, while 41 are
  // cut to 40 and an ellipsis.
  const QString forty(40, QChar(u'a'));
  // The server's order differs from the expected one on purpose. "named" is the oldest room, so it
  // can come first through its pin alone.
  backend.on("GET", "/ChatRoom/getByUserId",
             ok(QJsonArray{roomJson("old", QJsonArray{msg("user", forty + "b")}, "2026-01-01T00:00:00Z"),
                           roomJson("mid", QJsonArray{msg("assistant", "Only me")}, "2026-02-01T00:00:00Z"),
                           roomJson("new", QJsonArray{msg("user", forty), msg("assistant", " Last ")},
                                    "2026-03-01T00:00:00Z"),
                           roomJson("named", QJsonArray{}, "2025-12-01T00:00:00Z")}));
  runTask(ChatRoomNameStore::save("named", "Kitchen plans"));
  Preferences::instance().setStringList("ai_chat_pinned_rooms", {"named"});
  // The stored pins hold while the picker's choices are still on their way.
  backend.on("GET", "/AiSelection/available", FakeReply::never());
  open(QVariantMap{{"newChat", true}});
  ASSERT_TRUE(driveUntil([&] { return room->sidebarConversations().size() == 4; }));
  QStringList order, titles;
  for (const AiConversation& i : room->sidebarConversations()) {
    order << i.id;
    titles << i.title;
  }
  EXPECT_EQ(order, QStringList({"named", "new", "mid", "old"})) << "pinned first, then newest";
  // In order: a stored name, a first user message that just fits, the fallback for a room where
  // the user said nothing, and a user message that was cut.
  EXPECT_EQ(titles, QStringList({"Kitchen plans", forty, t().text(tx::msgChatTitleFallback), forty + "…"}));
  // Index 1 is "new". Its preview comes from the last message, with the blanks around it trimmed.
  EXPECT_EQ(room->sidebarConversations()[1].preview(), "Last");

  // The query is trimmed and matched without regard to case. It finds the stored name, since this
  // room has no messages to match.
  room->setQuery("  KITCHEN ");
  ASSERT_EQ(room->sidebarConversations().size(), 1);
  // A blank query filters nothing. It also brings back the full list that the pin and rename
  // checks below read.
  room->setQuery("   ");
  EXPECT_EQ(room->sidebarConversations().size(), 4);

  // The stored pins go from named to named and old, then to old alone: one toggle adds, the other
  // removes.
  room->togglePinRoom("old");
  room->togglePinRoom("named");
  EXPECT_EQ(Preferences::instance().getStringList("ai_chat_pinned_rooms").value_or(QStringList()), QStringList{"old"});
  EXPECT_EQ(room->sidebarConversations().first().id, "old");

  // renameRoom takes its new name from renameAnswer, so the answer must be set before the call.
  renameAnswer = QStringLiteral("  Lights  ");
  ASSERT_TRUE(runTask(room->renameRoom(room->sidebarConversations().first())));
  EXPECT_EQ(room->sidebarConversations().first().title, "Lights");
  // The outer value_or covers a read that failed, the inner one a room without a stored name;
  // either would show up here as an empty string.
  EXPECT_EQ(runTask(ChatRoomNameStore::get("old")).value_or(std::nullopt).value_or(""), "Lights");
  renameAnswer = QStringLiteral("   ");
  ASSERT_TRUE(runTask(room->renameRoom(room->sidebarConversations().first())));
  EXPECT_EQ(room->sidebarConversations().first().title, "Lights") << "a blank name changes nothing";
}

// A refused delete is tried first on a room that is not open, then an accepted one on the open
// room. The second part counts on the first having left both rooms and both pins in place.
TEST_F(AiChatRoomsTest, DeletingARoom) {
  backend.on("GET", "/ChatRoom/getByUserId",
             ok(QJsonArray{roomJson("keep", QJsonArray{msg("user", "Keep me")}),
                           roomJson("open", QJsonArray{msg("user", "Open one")})}));
  backend.on("GET", "/ChatRoom/open", ok(roomJson("open", QJsonArray{msg("user", "Open one")})));
  runTask(ChatRoomNameStore::save("keep", "Kept title"));
  Preferences::instance().setStringList("ai_chat_pinned_rooms", {"keep", "open"});
  open(QVariantMap{{"roomId", "open"}});
  ASSERT_TRUE(driveUntil([&] { return room->sidebarConversations().size() == 2; }));

  // The server refuses: the room stays with its title and pin, and the user is told.
  backend.enqueue("DELETE", "/ChatRoom/keep", failure("nope"));
  // A copy, so it stays valid while deleteRoom changes the sidebar's list.
  AiConversation keep = room->sidebarConversations().first();
  ASSERT_EQ(keep.id, "keep");
  ASSERT_TRUE(runTask(room->deleteRoom(keep)));
  EXPECT_TRUE(shown().contains(t().text(tx::msgChatRoomDeleteFailed)));
  ASSERT_EQ(room->sidebarConversations().size(), 2);
  EXPECT_EQ(room->sidebarConversations().first().title, "Kept title");
  EXPECT_TRUE(room->sidebarConversations().first().pinned);

  // Deleting the open room leaves a new chat and forgets it as the room to reopen.
  backend.on("DELETE", "/ChatRoom/open", ok(QJsonValue(true)));
  AiConversation current;
  // The room is looked up by id, so this step does not depend on the sidebar's order.
  for (const AiConversation& i : room->sidebarConversations())
    if (i.id == u"open") current = i;
  ASSERT_TRUE(runTask(room->deleteRoom(current)));
  EXPECT_FALSE(room->room());
  EXPECT_EQ(room->sidebarConversations().size(), 1);
  // The deleted room's pin goes with it, and the other room's pin is untouched.
  EXPECT_EQ(Preferences::instance().getStringList("ai_chat_pinned_rooms").value_or(QStringList()), QStringList{"keep"});
  ASSERT_TRUE(driveUntil([&] { return runTask(AiActiveChatStore::read("u1")).value_or("x").isEmpty(); }));
  // The GET that opened the room went to this same path, so last() is needed to reach the newest
  // request.
  EXPECT_EQ(backend.requestsTo("/ChatRoom/open").last().query.queryItemValue("userId"), "u1");
}

// One answer string carries the whole choice: "pick" with source, provider and model split by
// bars, "auto", a locked row with its reason, or the key of a local model. The steps run on one
// controller, so each starts from the choice before it.
TEST_F(AiChatRoomsTest, PickerAnswers) {
  backend.on("GET", "/AiSelection/available",
             ok(QJsonObject{{"managed", QJsonArray{QJsonObject{{"providerId", "openai"}, {"models", QJsonArray{"openai:gpt-4o"}}}}}}));
  open(QVariantMap{{"newChat", true}});
  ASSERT_TRUE(driveUntil([&] { return room->platformSelection().has_value(); }));
  EXPECT_EQ(room->engineLabelText(), t().text(tx::msgAutoLabel));
  EXPECT_TRUE(room->fixedPickerRows()[0].selected);

  // Requests made while opening are dropped, so the count of 1 below belongs to the pick alone.
  backend.clearLog();
  ASSERT_TRUE(runTask(room->applyPickerAnswer("pick|managed|openai|openai:gpt-4o|")));
  EXPECT_EQ(room->engineChoice().value_or(""), "cloud");
  EXPECT_EQ(room->engineLabelText(), "gpt-4o");
  const auto saved = backend.requestsTo("/AiSelection");
  ASSERT_EQ(saved.size(), 1);
  EXPECT_EQ(saved[0].method, "PUT");
  const QJsonObject body = saved[0].json();
  const QJsonObject active = body.value("active").toObject();
  EXPECT_EQ(active.value("source").toString(), "managed");
  EXPECT_EQ(active.value("providerId").toString(), "openai");
  EXPECT_EQ(active.value("modelId").toString(), "openai:gpt-4o");
  // The answer ends in a bar with nothing after it, and the saved body then has no accountId at
  // all, not an empty one.
  EXPECT_FALSE(active.contains("accountId"));
  // The default of true makes a missing field fail the check: the body must carry an explicit
  // false.
  EXPECT_FALSE(body.value("useDeviceControl").toBool(true)) << "the previous switch is kept";

  // Gathers the checked labels from all groups, read anew on each call. Comparing the whole list
  // shows that one model is checked and no second one is.
  auto checkedModels = [&] {
    QStringList out;
    for (const AiProviderGroup& g : room->pickerGroups())
      for (const AiModelChoice& c : g.models)
        if (c.selected) out << c.label;
    return out;
  };
  EXPECT_EQ(checkedModels(), QStringList{"gpt-4o"}) << "the picked model is the checked one, shown without its provider";
  ASSERT_TRUE(runTask(room->applyPickerAnswer("auto")));
  EXPECT_TRUE(checkedModels().isEmpty()) << "automatic routing checks no model";
  EXPECT_FALSE(room->engineChoice());
  EXPECT_EQ(room->engineLabelText(), t().text(tx::msgAutoLabel));

  // A locked row selects nothing to run; it explains the lock and offers an action. needs_upgrade
  // leads to the subscription page, needs_own_key to the provider page.
  ASSERT_TRUE(runTask(room->applyPickerAnswer("__locked__|needs_upgrade")));
  EXPECT_EQ(messenger->text(), t().text(tx::msgModelNeedsUpgrade));
  ASSERT_TRUE(pressSnackAction(t().text(tx::msgUpgrade)));
  EXPECT_EQ(opened, QStringList{"/dashboard/subscription"});
  ASSERT_TRUE(runTask(room->applyPickerAnswer("__locked__|needs_own_key")));
  ASSERT_TRUE(pressSnackAction(t().text(tx::msgAddKey)));
  EXPECT_EQ(opened.last(), "provider");

  // A local model key: the tool loop is asked with it even without a local preference.
  ASSERT_TRUE(runTask(room->applyPickerAnswer("ollama::llama3")));
  EXPECT_EQ(room->engineLabelText(), t().text(tx::msgModelLabel));
  // The local model is asked first. When it is unavailable the user is told and the message goes
  // through the cloud, so sendMessage needs a reply here.
  backend.on("POST", "/ChatRoom/sendMessage", ok(QJsonObject{{"chatRoom", roomJson("r", QJsonArray{})}}));
  ASSERT_NO_FATAL_FAILURE(send("Hello"));
  EXPECT_EQ(loop.asked, QStringList{"local ollama::llama3:Hello"}) << "asked with the chosen model";
  EXPECT_TRUE(shown().contains(t().text(tx::msgAiLocalUnavailableViaCloud)));
}

TEST_F(AiChatRoomsTest, AFailingSelectionKeepsThePreviousOne) {
  open(QVariantMap{{"newChat", true}});
  // A selection must have arrived before the backend starts failing, or there would be no previous
  // one to keep.
  ASSERT_TRUE(driveUntil([&] { return room->platformSelection().has_value(); }));
  backend.on("GET", "/AiSelection", failure("down"));
  // The load still completes when its request fails; the checks below show that the old source and
  // switch were not overwritten.
  ASSERT_TRUE(runTask(room->loadPlatformSelection()));
  ASSERT_TRUE(room->platformSelection());
  EXPECT_EQ(room->platformSelection()->source, "managed");
  EXPECT_FALSE(room->platformSelection()->useDeviceControl);
}

TEST_F(AiChatRoomsTest, CreditsPill) {
  struct Case {
    const char* label;
    FakeReply reply;
    AiCreditsPillState state;
    QString text;
  };
  // An allowance of -1 means unlimited and wins over the available total, so -1 with 0 shows ∞.
  // With an allowance of 100, a total of 0 is low and 42 is normal. A failed load shows a dash, so
  // that it cannot be taken for zero credits.
  const std::vector<Case> cases = {
      {"failed", failure("down"), AiCreditsPillState::unknown, "—"},
      {"unlimited", ok(QJsonObject{{"allowanceCredits", -1}, {"totalAvailable", 0}}), AiCreditsPillState::unlimited, "∞"},
      {"none left", ok(QJsonObject{{"allowanceCredits", 100}, {"totalAvailable", 0}}), AiCreditsPillState::low, "0"},
      {"some left", ok(QJsonObject{{"allowanceCredits", 100}, {"totalAvailable", 42}}), AiCreditsPillState::normal, "42"},
  };
  // The room's own first load is held back: each case's answer must win over it.
  backend.on("GET", "/AiPlatform/credits", FakeReply::never());
  open(QVariantMap{{"newChat", true}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    backend.on("GET", "/AiPlatform/credits", c.reply);
    // Started without waiting for the end, because the loading text checked next is gone once the
    // reply has been handled.
    fireAndForget(room->loadCredits(), QStringLiteral("test.credits"));
    EXPECT_EQ(room->creditsPillText(), "…");
    ASSERT_TRUE(driveUntil([&] { return !room->creditsLoading(); }));
    EXPECT_EQ(room->creditsPillState(), c.state);
    EXPECT_EQ(room->creditsPillText(), c.text);
  }
  // Checked after the loop, so it describes the last case. That reply gives a total but no split,
  // and both parts are told as 0.
  EXPECT_EQ(room->creditsPillTooltip(),
            "42 credits left to spend: 0 from this month's allowance, 0 purchased. Tap for usage.");
  struct Tokens {
    qint64 n;
    const char* shown;
  };
  // Below 1000 the number is written out, 1000 gets one decimal, and 10000 has none. The message
  // names no provider, so the caption is the token count alone.
  for (const Tokens& c : std::vector<Tokens>{{999, "999"}, {1000, "1.0k"}, {10000, "10k"}}) {
    ChatMessage m;
    m.role = "assistant";
    m.tokens = static_cast<int>(c.n);
    EXPECT_EQ(AiChatRoomController::providerCaption(t(), m), QString("%1 tokens").arg(c.shown));
  }
}

// A spoken reply as a WAV file, from espeak-ng when it is there.
QByteArray spokenWav() {
  const QString espeak = QStandardPaths::findExecutable("espeak-ng");
  // Empty bytes stand for each way this can fail: no program, a run that does not finish within 20
  // seconds, a non-zero exit code or an unreadable file. The caller skips its test on them.
  if (espeak.isEmpty()) return {};
  // The directory is removed on return, so the function hands back the file's bytes and not its
  // path.
  QTemporaryDir dir;
  const QString path = dir.filePath("reply.wav");
  QProcess p;
  p.start(espeak, {"-w", path, "The lamp is on."});
  if (!p.waitForFinished(20000) || p.exitCode() != 0) return {};
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(AiChatRoomsTest, AVoiceReplyIsPlayedAtOnce) {
  const QByteArray wav = spokenWav();
  if (wav.isEmpty()) GTEST_SKIP() << "espeak-ng is not installed";
  QJsonObject spoken = msg("assistant", "The lamp is on.");
  spoken.insert("receivedVoiceBase64", QString::fromLatin1(wav.toBase64()));
  backend.on("GET", "/ChatRoom/r1", ok(roomJson("r1", QJsonArray{msg("user", "Hi")})));
  open(QVariantMap{{"roomId", "r1"}});
  // Replaces the reply used for opening, so the spoken message first appears when the voice event
  // makes the controller fetch the room again.
  backend.on("GET", "/ChatRoom/r1", ok(roomJson("r1", QJsonArray{msg("user", "Hi"), spoken})));
  // The audio in the event differs from the recording in the fetched room, which lets the file
  // check below tell which of the two was played.
  hub.sendEvent("ReceiveVoice", QJsonArray{QJsonObject{{"chatRoomId", "r1"}, {"audio", "UklGRg=="}}});
  ASSERT_TRUE(driveUntil([&] { return room->player() != nullptr; }));
  QFile played(room->playedFile());
  ASSERT_TRUE(played.open(QIODevice::ReadOnly));
  EXPECT_EQ(played.readAll(), wav) << "the newest spoken reply went to the player";
  // Where the machine has no sound device the player fails; that is told and reported with the decoded size.
  settle();
  // An id starting with "auto_" means the reply is playing without a tap. Otherwise the failure
  // must have been both reported and shown.
  if (!room->playingId().startsWith("auto_")) {
    ASSERT_TRUE(driveUntil([&] { return !crashes->at("ai_chat.play_audio").isEmpty(); }));
    EXPECT_EQ(crashes->at("ai_chat.play_audio").last().extra.value("decodedBytes").toLongLong(), wav.size());
    EXPECT_TRUE(harness.snacks.contains(t().text(tx::msgFailedPlayAudio)));
  }
  EXPECT_EQ(room->room()->messages.size(), 2) << "the fetched room is shown";
  EXPECT_TRUE(room->room()->messages.last().isVoice());

  // A room that cannot be fetched after a voice event keeps what is shown.
  backend.on("GET", "/ChatRoom/r1", failure("down"));
  // The handler is called directly, so the failed fetch is known to be over when the messages are
  // counted.
  ASSERT_TRUE(runTask(room->handleReceiveVoice("r1")));
  EXPECT_EQ(room->room()->messages.size(), 2);
}

// Plays nothing; says what it was asked.
class ScriptedPlayer final : public MediaPlayer {
public:
  // Playback counts as started at once, and it lasts until the test calls end(); nothing here
  // finishes by itself.
  void play(const QUrl& source) override {
    played << source;
    current = State::playing;
  }
  void pause() override {
    ++pauses;
    current = State::paused;
  }
  void seek(Millis) override {}
  void setVolume(double) override {}
  State state() const override { return current; }
  Millis position() const override { return Millis(0); }
  Millis duration() const override { return Millis(0); }
  // The state changes before the signal goes out, so a slot that asks for it already sees stopped.
  void end() {
    current = State::stopped;
    Q_EMIT finished();
  }
  QList<QUrl> played;
  int pauses = 0;
  State current = State::stopped;
};

TEST_F(AiChatRoomsTest, OneRecordingPlaysAtATime) {
  // The controller side owns the player through the unique_ptr from the factory. This pointer just
  // watches it: it is null until the first playback and must not be used after room.reset().
  ScriptedPlayer* player = nullptr;
  // Set before the first playAudio, so that the scripted player is the one created. The lambda
  // writes to a local variable, so it must not outlive this test.
  MediaPlayer::setFactory([&] {
    auto p = std::make_unique<ScriptedPlayer>();
    player = p.get();
    return p;
  });
  open(QVariantMap{{"newChat", true}});
  // These bytes are no real recordings. The scripted player does not decode them; they serve to
  // tell the two files apart.
  const QString one = QString::fromLatin1(QByteArray("RIFF-one").toBase64());
  const QString two = QString::fromLatin1(QByteArray("RIFF-two").toBase64());
  ASSERT_TRUE(runTask(room->playAudio(one, "r_1")));
  ASSERT_TRUE(player);
  EXPECT_EQ(room->playingId(), "r_1");
  ASSERT_TRUE(runTask(room->playAudio(two, "r_3")));
  EXPECT_EQ(room->playingId(), "r_3") << "the stop button moved to the second bubble";
  EXPECT_GE(player->pauses, 1) << "the first was stopped before the second started";
  // Both sources on one player show that it is reused: a second player would have replaced the
  // pointer and hold a single entry.
  ASSERT_EQ(player->played.size(), 2);
  QFile second(player->played.last().toLocalFile());
  ASSERT_TRUE(second.open(QIODevice::ReadOnly));
  EXPECT_EQ(second.readAll(), QByteArray("RIFF-two"));
  player->end();
  EXPECT_TRUE(room->playingId().isEmpty()) << "the end of the recording gives the play button back";
  // The controller goes first, then the factory, so neither the player nor the lambda is left for
  // the next test.
  room.reset();
  MediaPlayer::setFactory(nullptr);
}

TEST_F(AiChatRoomsTest, RecordingsThatCannotPlay) {
  open(QVariantMap{{"newChat", true}});
  // decoded is the size the report must give: 0 when decoding yields no bytes, -1 when the text
  // cannot be decoded.
  struct Case {
    const char* label;
    QString audio;
    QString tag;
    qint64 decoded;
  };
  const std::vector<Case> cases = {
      {"empty", "", "empty_payload", 0},
      {"blanks decode to nothing", "   ", "empty_payload", 0},
      {"not base64", "%%%notbase64", "undecodable_payload", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Cleared for each case, because the checks below compare the full snack list and expect
    // exactly one report.
    crashes->events.clear();
    harness.snacks.clear();
    // A recording that cannot play does not fail the task; the failure is seen in the snack, the
    // report and the empty playing id.
    ASSERT_TRUE(runTask(room->playAudio(c.audio, "r_1")));
    EXPECT_EQ(harness.snacks, QStringList{t().text(tx::msgFailedPlayAudio)});
    EXPECT_TRUE(room->playingId().isEmpty());
    const auto reports = crashes->at("ai_chat.play_audio");
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].tags.value("audio_failure"), c.tag);
    EXPECT_EQ(reports[0].extra.value("messageId").toString(), "r_1");
    EXPECT_EQ(reports[0].extra.value("decodedBytes").toLongLong(), c.decoded);
  }
}

}  // namespace
