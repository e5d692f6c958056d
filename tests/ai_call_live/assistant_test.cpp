// The assistant seated in and taken out of a call room through the AI-call
// service (the fake backend's "/api/AiCall/group/..."), with a scripted
// microphone and loudspeaker, and the room assistant the group call view gets.

#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "features/ai_calls/services/ai_answer_incoming.h"
#include "features/ai_calls/services/ai_call_assistant.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/group_call_port.h"
#include "l10n/keys/ai.h"
#include "realtime/background_task.h"
#include "support/test_world.h"

#include <QCoreApplication>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Join and leave have a path each, so a test can script one reply while it holds the other back,
// and can count the requests sent to each.
const QString kJoin = QStringLiteral("/api/AiCall/group/join");
const QString kLeave = QStringLiteral("/api/AiCall/group/leave");

// The call's microphone and loudspeaker, keeping what the assistant asked of them.
class ScriptedAudio final : public AiGroupCallAudio {
public:
  // A plain field, so a test can preset the starting state without leaving a trace in `asked`.
  bool muted = false;
  QStringList asked;
  bool selfMuted() const override { return muted; }
  // Every request is logged, also one that changes nothing, so a needless mute would show up as an
  // extra entry in `asked`.
  void setSelfMuted(bool m) override {
    asked << (m ? "mute" : "unmute");
    muted = m;
  }
  // Only the request is kept, as no test needs a loudspeaker state. It finishes without waiting,
  // so a test that holds nothing back gets its result straight away.
  QCoro::Task<> setLoudspeaker(bool on) override {
    asked << (on ? "speaker on" : "speaker off");
    co_return;
  }
};

// A one-to-one call the test moves through its phases, keeping what the
// assistant asked of its room.
class ScriptedRoom final : public AiOneToOneCallRoom {
public:
  // The defaults describe a call that is up, connected and able to move. A test changes just the
  // part it is about.
  bool isAlive = true;
  bool isConnected = true;
  // `std::nullopt` plays a call that has no room to offer, while a set but empty id is a separate
  // case in the table below.
  std::optional<QString> room = QStringLiteral("room-1");
  bool moves = true;
  QStringList asked;
  ChangeNotifier notifier;

  // Both flags are set before the listeners are told, so a listener that reads `alive()` and
  // `connected()` in its handler sees one consistent state and not half of the change.
  void become(bool alive, bool connected) {
    isAlive = alive;
    isConnected = connected;
    notifier.notifyListeners();
  }
  bool alive() const override { return isAlive; }
  bool connected() const override { return isConnected; }
  ChangeNotifier* changes() override { return &notifier; }
  // The room is handed out as scripted, and the log entry shows that it was asked for even when
  // the answer is empty.
  QCoro::Task<std::optional<QString>> openAssistantRoom() override {
    asked << "open";
    co_return std::optional<QString>(room);
  }
  QCoro::Task<> abandonAssistantRoom(QString id) override {
    asked << "abandon " + id;
    co_return;
  }
  // `moves` decides the outcome. With false the room has been admitted but the call stays where it
  // is, which the one-to-one assistant reports as `escalation_failed`.
  QCoro::Task<bool> escalateForAssistant(QString id) override {
    asked << "escalate " + id;
    co_return moves;
  }
};

// The outer `success` says only that the service handled the request. A refusal can still travel
// inside `data` as `accepted: false`, so rows for a failed request build their reply without this
// helper.
FakeReply envelope(const QJsonObject& data) {
  return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
}

// Each test starts signed in. The fixture owns the audio, and the assistants made in the tests
// hold on to it, so it has to outlive them.
class AssistantTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn();
  }
  // The service answers the next join or leave only once `gate` completes.
  void holdUntil(const QString& path, const Completer<FakeReply>& gate) {
    // The gate is captured by value, and its copies share one completion: the test completes its
    // own `Completer` later and the reply waiting here is released.
    backend.on("POST", path, [gate](const RecordedRequest&) {
      return FakeReply::deferred([gate]() -> QCoro::Task<FakeReply> {
        FakeReply reply = co_await gate.future();
        co_return reply;
      });
    });
  }
  // Runs the join to its end, so it suits replies that are ready at once. A join whose reply is
  // held back has to run in a `BackgroundTask`, or the test would wait for a gate that it can only
  // open afterwards.
  AiCallResult join(AiGroupAssistant& assistant, AiGroupFloor floor, const QString& instruction = {}) {
    return taskResult(assistant.add(QStringLiteral("room-1"), floor, instruction));
  }
  AiGroupRemoval leave(AiGroupAssistant& assistant) { return taskResult(assistant.remove(QStringLiteral("room-1"))); }

  ScriptedAudio audio;
};

}  // namespace

// An admission is the only outcome that may touch the microphone or the loudspeaker. Presence is
// wider: it also becomes true when the service says that the assistant was in the room already.
TEST_F(AssistantTest, AJoinAppliesTheFloorOnlyWhenAdmitted) {
  struct Row {
    const char* what;
    FakeReply answer;
    AiGroupFloor floor;
    bool mutedBefore;
    bool ok;
    std::optional<QString> reason;
    bool present;
    // The exact order of the audio requests. An empty list means that the audio was left alone.
    QStringList asked;
    bool mutedAfter;
  };
  // Take the second row: the user starts muted and picks `aiAndMe`, the service accepts, so the
  // audio is asked for "unmute" and then "speaker off", and `muted` ends false. In the fifth row
  // the code "  plan_required " comes back without its spaces, and in the last one status 403
  // without a code becomes `http_403`.
  const Row rows[] = {
      {"the AI alone mutes the user", envelope({{"accepted", true}}), AiGroupFloor::aiOnly, false, true, std::nullopt,
       true, {"mute", "speaker off"}, true},
      {"the AI and me unmutes a muted user", envelope({{"accepted", true}}), AiGroupFloor::aiAndMe, true, true,
       std::nullopt, true, {"unmute", "speaker off"}, false},
      {"already in the room: present, nothing else", envelope({{"accepted", false}, {"reasonCode", "assistant_already_admitted"}}),
       AiGroupFloor::aiOnly, false, false, QStringLiteral("assistant_already_admitted"), true, {}, false},
      {"refused by the service", envelope({{"accepted", false}, {"reasonCode", "no_credits"}}), AiGroupFloor::aiOnly, false, false,
       QStringLiteral("no_credits"), false, {}, false},
      {"refused with a code and spaces", FakeReply::json(QJsonObject{{"success", false}, {"code", "  plan_required "}}, 403),
       AiGroupFloor::aiOnly, true, false, QStringLiteral("plan_required"), false, {}, true},
      {"refused with a bare status", FakeReply::json(QJsonObject{}, 403), AiGroupFloor::aiOnly, false, false,
       QStringLiteral("http_403"), false, {}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The log is emptied for each row because the row expects exactly one join request in it.
    backend.clearLog();
    backend.on("POST", kJoin, row.answer);
    // Without a new value the entries in `asked` would pile up from row to row. The object itself
    // stays the same, so references to it remain good.
    audio = ScriptedAudio();
    audio.muted = row.mutedBefore;
    AiGroupAssistant assistant(audio);
    int changes = 0;
    QObject::connect(&assistant, &ChangeNotifier::changed, &assistant, [&] { ++changes; });

    const AiCallResult result = join(assistant, row.floor, QStringLiteral("  take notes "));
    EXPECT_EQ(result.ok, row.ok);
    EXPECT_EQ(result.reasonCode, row.reason);
    EXPECT_EQ(assistant.present(), row.present);
    EXPECT_FALSE(assistant.busy());
    // The outcome and the end of the busy state arrive in one notice, for refusals too. A third
    // notice would mean that listeners could see the assistant idle before its presence was
    // settled, or the other way round.
    EXPECT_EQ(changes, 2) << "busy on, then busy off with the outcome";
    EXPECT_EQ(audio.asked, row.asked);
    EXPECT_EQ(audio.muted, row.mutedAfter);
    const QList<RecordedRequest> sent = backend.requestsTo(kJoin);
    // Fatal on purpose, since the next checks read `sent[0]`.
    ASSERT_EQ(sent.size(), 1);
    // The floor stays on this side; the instruction goes trimmed.
    EXPECT_EQ(sent[0].json().value("roomId").toString(), "room-1");
    EXPECT_EQ(sent[0].json().value("instruction").toString(), "take notes");
    // The service is not told who may speak. The floor is applied here through the audio once the
    // answer is in.
    EXPECT_FALSE(sent[0].json().contains("floor"));
  }
}

TEST_F(AssistantTest, AnUnreadableAnswerReachesTheCallerWithBusyCleared) {
  // `accepted` is true, but the numeric `callId` makes the answer unreadable. The acceptance must
  // not be acted on by itself: no presence and no audio request may follow.
  backend.on("POST", kJoin, envelope({{"accepted", true}, {"callId", 7}}));
  AiGroupAssistant assistant(audio);
  // The background task keeps the failure so that it can be checked with `failed()`, next to the
  // state the assistant is left in.
  BackgroundTask<AiCallResult> joining(assistant.add(QStringLiteral("room-1"), AiGroupFloor::aiOnly, QString()));
  ASSERT_TRUE(joining.wait());
  EXPECT_TRUE(joining.failed());
  EXPECT_FALSE(assistant.busy());
  EXPECT_FALSE(assistant.present());
  EXPECT_TRUE(audio.asked.isEmpty());
}

// The order is fixed: open the room, ask the service to join it, then escalate the call. A refused
// join hands the room back with "abandon", and a call without a room never reaches the service.
TEST_F(AssistantTest, AOneToOneCallMovesIntoTheAssistantsRoomOrGivesTheRoomBack) {
  struct Row {
    const char* what;
    std::optional<QString> room;
    bool admits;
    bool moves;
    std::optional<QString> reason;  // none: admitted
    QStringList asked;
    int joins;
  };
  // In the refused row the room is opened, one join is sent and "abandon room-1" follows without
  // an escalation. In the row after it the join succeeds and "escalate room-1" returns false,
  // which gives `escalation_failed` and no abandon request.
  const Row rows[] = {
      {"no running call", std::nullopt, true, true, QStringLiteral("no_active_call"), {"open"}, 0},
      {"an empty room id", QString(), true, true, QStringLiteral("no_active_call"), {"open"}, 0},
      {"refused", QStringLiteral("room-1"), false, true, QStringLiteral("no_credits"), {"open", "abandon room-1"}, 1},
      {"admitted, the call cannot move", QStringLiteral("room-1"), true, false, QStringLiteral("escalation_failed"),
       {"open", "escalate room-1"}, 1},
      {"admitted and moved", QStringLiteral("room-1"), true, true, std::nullopt, {"open", "escalate room-1"}, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // `joins` is counted per row, so requests of earlier rows must be gone.
    backend.clearLog();
    backend.on("POST", kJoin, row.admits ? envelope({{"accepted", true}})
                                         : envelope({{"accepted", false}, {"reasonCode", "no_credits"}}));
    ScriptedRoom call;
    call.room = row.room;
    call.moves = row.moves;
    AiGroupAssistant assistant(audio);
    AiOneToOneAssistant oneToOne(assistant, call);
    const AiOneToOneAdmission admission = taskResult(oneToOne.add(AiGroupFloor::aiAndMe, QStringLiteral("notes")));
    // `reason` serves both checks: a row without one expects an admission, a row with one expects
    // a refusal with that code.
    EXPECT_EQ(admission.admitted, !row.reason);
    EXPECT_EQ(admission.reasonCode, row.reason);
    EXPECT_EQ(call.asked, row.asked);
    EXPECT_EQ(backend.requestsTo(kJoin).size(), row.joins);
  }
}

// `seat` starts on a call that is not connected yet and may end in four ways: seated, timed out,
// call ended, or refused by the service. The time is the test clock's, so the two seconds pass
// without real waiting.
TEST_F(AssistantTest, LettingTheAssistantAnswerWaitsForTheCallToConnect) {
  const Millis wait(2000);
  struct Row {
    const char* what;
    // It has to be a multiple of 100 below 2000, because the loop compares it with its own steps.
    // A value such as 250 would never be met.
    int changeAtMs;  // -1: nothing happens
    bool aliveAfter, connectedAfter;
    bool mutedBefore;
    bool admits;
    std::optional<QString> reason;
    bool mutedAfter;
  };
  // The first row connects at 500 ms, is admitted with `aiOnly` and ends muted. The other rows are
  // not seated and must end with the mute state they began with: false stays false, and in the
  // last row true stays true.
  const Row rows[] = {
      {"connects half-way and is seated", 500, true, true, false, true, std::nullopt, true},
      {"still connecting at the limit", -1, true, false, false, true, QStringLiteral("call_not_connected"), false},
      {"the caller hangs up first", 800, false, false, false, true, QStringLiteral("call_ended"), false},
      {"refused: the microphone comes back", 300, true, true, false, false, QStringLiteral("no_credits"), false},
      {"refused: a muted user stays muted", 300, true, true, true, false, QStringLiteral("no_credits"), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    backend.on("POST", kJoin, row.admits ? envelope({{"accepted", true}})
                                         : envelope({{"accepted", false}, {"reasonCode", "no_credits"}}));
    ScriptedRoom call;
    // Set before `seat` is called, since a connected call would leave nothing to wait for.
    call.isConnected = false;
    audio = ScriptedAudio();
    audio.muted = row.mutedBefore;
    AiGroupAssistant assistant(audio);
    AiAnswerIncoming answerer(call, assistant, audio, wait);
    BackgroundTask<AiOneToOneAdmission> seating(answerer.seat(AiGroupFloor::aiOnly, QString()));
    // Twenty steps of 100 ms bring the clock to exactly 2000, the limit given to the answerer, so
    // the row without a change runs out in the last pass.
    for (int at = 0; at < 2000 && !seating.done(); at += 100) {
      // The change comes before the clock moves, and the events are then processed so that the
      // waiting coroutine can react at this very time.
      if (at == row.changeAtMs) call.become(row.aliveAfter, row.connectedAfter);
      QCoreApplication::processEvents();
      // With a change at 500, the passes from 0 to 400 require an empty log. From 500 on the room
      // may be asked.
      EXPECT_TRUE(call.asked.isEmpty() || at >= row.changeAtMs) << "nothing is asked before the call connects";
      clock.advance(Millis(100));
      QCoreApplication::processEvents();
    }
    ASSERT_TRUE(seating.wait());
    ASSERT_TRUE(seating.value());
    EXPECT_EQ(seating.value()->admitted, !row.reason);
    EXPECT_EQ(seating.value()->reasonCode, row.reason);
    EXPECT_EQ(audio.muted, row.mutedAfter);
  }
}

// One busy state covers both directions: while a join runs, neither a second join nor a leave is
// sent, and a running leave blocks a join in the same way.
TEST_F(AssistantTest, ASecondTapWhileARequestRunsIsBusyWithoutARequest) {
  AiGroupAssistant assistant(audio);
  Completer<FakeReply> joined;
  holdUntil(kJoin, joined);
  BackgroundTask<AiCallResult> first(assistant.add(QStringLiteral("room-1"), AiGroupFloor::aiOnly, QString()));
  // The second tap must come while the first request is really under way, so the test waits until
  // the backend has received it.
  ASSERT_TRUE(backend.waitForRequest(kJoin));
  EXPECT_TRUE(assistant.busy());

  // This returns although the join reply is still held back, which is possible only because the
  // busy answer is given without asking the service.
  const AiCallResult second = join(assistant, AiGroupFloor::aiAndMe);
  EXPECT_FALSE(second.ok);
  EXPECT_EQ(second.reasonCode, "busy");
  const AiGroupRemoval leaving = leave(assistant);
  // A busy removal must claim nothing: one true flag could make a caller believe that the
  // assistant is out.
  EXPECT_FALSE(leaving.ok || leaving.removed || leaving.alreadyGone || leaving.mediaStopped);
  EXPECT_EQ(leaving.reasonCode, "busy");
  EXPECT_EQ(backend.requestsTo(kJoin).size(), 1);
  EXPECT_TRUE(backend.requestsTo(kLeave).isEmpty());

  // The refused tap must not have disturbed the first one, which still ends as admitted and clears
  // the busy state.
  joined.complete(envelope({{"accepted", true}}));
  ASSERT_TRUE(first.wait());
  EXPECT_TRUE(first.value()->ok);
  EXPECT_TRUE(assistant.present());
  EXPECT_FALSE(assistant.busy());

  // The same while a leave runs.
  Completer<FakeReply> left;
  holdUntil(kLeave, left);
  BackgroundTask<AiGroupRemoval> removing(assistant.remove(QStringLiteral("room-1")));
  ASSERT_TRUE(backend.waitForRequest(kLeave));
  EXPECT_EQ(join(assistant, AiGroupFloor::aiOnly).reasonCode, "busy");
  // Still 1, as the log keeps the first join and the refused ones added none.
  EXPECT_EQ(backend.requestsTo(kJoin).size(), 1);
  left.complete(envelope({{"removed", true}, {"mediaStopped", true}}));
  ASSERT_TRUE(removing.wait());
  EXPECT_FALSE(assistant.present());
}

// Presence goes away when the answer says `removed` or `alreadyGone`. Any other answer leaves it,
// so that the user can still try to take the assistant out.
TEST_F(AssistantTest, ARemovalClearsPresenceOnlyWhenTheAssistantIsOut) {
  struct Row {
    const char* what;
    FakeReply answer;
    bool ok, removed, alreadyGone, mediaStopped;
    std::optional<QString> reason;
    // Stricter than being removed: an assistant that is out with its media still stopping does not
    // count, while one that was already gone does.
    bool spendStopped;
    bool presentAfter;
  };
  // An answer with neither flag is `ok` and yet keeps the presence. Unlike a join, a failed leave
  // does not pass on the service's own code: `not_in_room` with status 409 and a bare 502 both
  // become `removal_unreachable`.
  const Row rows[] = {
      {"removed, media stopped", envelope({{"removed", true}, {"mediaStopped", true}}), true, true, false, true,
       std::nullopt, true, false},
      {"removed, media still stopping", envelope({{"removed", true}, {"mediaReasonCode", "pending"}}), true, true, false,
       false, std::nullopt, false, false},
      {"already gone", envelope({{"alreadyGone", true}}), true, false, true, false, std::nullopt, true, false},
      {"neither removed nor gone", envelope({}), true, false, false, false, std::nullopt, false, true},
      {"refused by the service", FakeReply::json(QJsonObject{{"success", false}, {"code", "not_in_room"}}, 409), false,
       false, false, false, QStringLiteral("removal_unreachable"), false, true},
      {"the service unreachable", FakeReply::raw(502), false, false, false, false, QStringLiteral("removal_unreachable"),
       false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    backend.on("POST", kLeave, row.answer);
    AiGroupAssistant assistant(audio);
    // Makes the assistant present without a join, so that each row begins with a presence that
    // only the answer to the leave can clear.
    assistant.syncPresence(true);
    const AiGroupRemoval removal = leave(assistant);
    EXPECT_EQ(removal.ok, row.ok);
    EXPECT_EQ(removal.removed, row.removed);
    EXPECT_EQ(removal.alreadyGone, row.alreadyGone);
    EXPECT_EQ(removal.mediaStopped, row.mediaStopped);
    EXPECT_EQ(removal.reasonCode, row.reason);
    EXPECT_EQ(removal.spendStopped(), row.spendStopped);
    EXPECT_EQ(assistant.present(), row.presentAfter);
    EXPECT_FALSE(assistant.busy());
    // The log is not emptied between rows, so the newest request is the one of this row.
    EXPECT_EQ(backend.requestsTo(kLeave).last().json().value("roomId").toString(), "room-1");
  }
}

// The same join and leave as above, reached through the interface that the group call view uses,
// to show that results, presence and refusal codes get through it unchanged.
TEST_F(AssistantTest, TheGroupCallViewsAssistantGoesToTheService) {
  std::unique_ptr<GroupCallAssistant> room = CallAssistant::current().groupAssistant(CallManager::instance());
  // Fatal, since the pointer is used right away.
  ASSERT_TRUE(room);
  const AppLocalizations& t = AppLocalizationScope::instance().current();

  backend.on("POST", kJoin, envelope({{"accepted", true}}));
  const GroupCallAssistant::Result joined =
      taskResult(room->add(QStringLiteral("room-9"), GroupCallAssistant::JoinChoice{false, QStringLiteral("listen")}));
  EXPECT_TRUE(joined.ok);
  EXPECT_TRUE(room->present());
  EXPECT_EQ(backend.requestsTo(kJoin).last().json().value("roomId").toString(), "room-9");

  // The answer leaves out `mediaStopped`, so the removal counts as done while the spending does
  // not yet count as stopped.
  backend.on("POST", kLeave, envelope({{"removed", true}}));
  const GroupCallAssistant::Removal removal = taskResult(room->remove(QStringLiteral("room-9")));
  EXPECT_TRUE(removal.ok && removal.removed);
  EXPECT_FALSE(removal.spendStopped()) << "its media is not confirmed stopped";
  EXPECT_FALSE(room->present());

  // A refusal is told by its code, never as the build lacking the service.
  backend.on("POST", kJoin, envelope({{"accepted", false}, {"reasonCode", "no_credits"}}));
  const GroupCallAssistant::Result refused =
      taskResult(room->add(QStringLiteral("room-9"), GroupCallAssistant::JoinChoice{}));
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.reasonCode, "no_credits");
  // The code is turned into the text the user reads. The second check rules out the "not
  // configured" text, which would send the user looking for the wrong cause.
  EXPECT_EQ(room->refusalText(refused.reasonCode), t.text(tx::aiCallsBlockedNoCredits));
  EXPECT_NE(room->refusalText(refused.reasonCode), t.text(tx::aiCallsBlockedNotConfigured));
}
