// Letting the AI answer an accepted call: the wait for the call to connect,
// the user's microphone around the assistant's answer, and the account's
// call manager as the call and the audio the assistant works with.

#include "call_overlay_world.h"

#include "core/app_root/account_session.h"
#include "features/calls/services/call_audio_router.h"
#include "features/calls/services/call_manager.h"
#include "features/ai_calls/services/call_manager_answerable_call.h"
#include "features/ai_calls/services/call_manager_assistant_audio.h"
#include "features/ai_calls/services/ai_answer_incoming.h"

#include <QCoreApplication>

#include <vector>

namespace {

// The call manager's own phases, with an assistant room that the test
// chooses and that records what the assistant asked of it.
class RecordingRoom final : public AiOneToOneCallRoom {
public:
  // The manager is used in two ways: through the real adapter, which supplies the phases and
  // notifications, and directly, to read the microphone. An empty room stands for a call that
  // offers nowhere to seat the assistant.
  RecordingRoom(CallManager& calls, std::optional<QString> room) : m_call(calls), m_calls(calls), m_room(std::move(room)) {}
  bool alive() const override { return m_call.alive(); }
  bool connected() const override { return m_call.connected(); }
  ChangeNotifier* changes() override { return m_call.changes(); }
  QCoro::Task<std::optional<QString>> openAssistantRoom() override {
    asked << QStringLiteral("open");
    // The microphone is read at the moment the room is opened, because by the end of the run it
    // may already have been put back.
    mutedAtOpen = CurrentCall::micMuted(&m_calls);
    co_return std::optional<QString>(m_room);
  }
  QCoro::Task<> abandonAssistantRoom(QString roomId) override {
    asked << QStringLiteral("abandon:") + roomId;
    co_return;
  }
  QCoro::Task<bool> escalateForAssistant(QString roomId) override {
    asked << QStringLiteral("escalate:") + roomId;
    co_return true;
  }
  QStringList asked;
  bool mutedAtOpen = false;

private:
  CallManagerAnswerableCall m_call;
  CallManager& m_calls;
  std::optional<QString> m_room;
};

// The AI-call service, admitting or refusing every join.
class ScriptedService final : public LiveAiCallsGateway {
public:
  explicit ScriptedService(bool admits) : m_admits(admits) {}
  QCoro::Task<AiCallResult> joinGroup(QString, QString) override {
    // The refusal code must come out unchanged as the reason of the whole attempt, which the table
    // checks.
    if (!m_admits) co_return AiCallResult::refused(QStringLiteral("assistant_busy"));
    AiCallResult admitted;
    admitted.ok = true;
    co_return admitted;
  }

private:
  bool m_admits;
};

class LetAiAnswerTest : public CallOverlayWorld {
protected:
  CallManager& calls() { return CallManager::instance(); }
  void setMuted(bool muted) {
    // Only a toggle is available, so the current state is compared first. A blind toggle would
    // unmute a microphone that is already muted.
    if (CurrentCall::micMuted(&calls()) != muted) CurrentCall::toggleMute(&calls());
  }
};

TEST_F(LetAiAnswerTest, TheAssistantIsSeatedOnceTheCallConnectsAndTheMicrophoneIsPutBackOnARefusal) {
  struct Step {
    int atMs;
    CallPhase phase;
  };
  // One run: the phase it starts in, phase changes at given times, and what is expected
  // afterwards. The asked list fixes the order of the room calls as well as which ones are made.
  struct Row {
    const char* name;
    CallPhase start;
    std::vector<Step> later;
    AiGroupFloor floor;
    bool mutedBefore;
    std::optional<QString> room;
    bool serviceAdmits;
    std::optional<QString> reason;  // none: admitted
    QStringList asked;
    bool mutedAtOpen;
    bool mutedAfter;
  };
  const QString room = QStringLiteral("room-1");
  const QString refused = QStringLiteral("assistant_busy");
  // In the 20 s row the phase is set to connecting again at 19,900 ms. If that restarted the wait,
  // it would last until about 39,900 ms and the run would not be done when the loop stops at
  // 21,000. A refusal after the room was opened must also abandon that room.
  const Row rows[] = {
      {"connects after 5 s, refused", CallPhase::connecting, {{5000, CallPhase::inCall}}, AiGroupFloor::aiOnly, false,
       room, false, refused, {"open", "abandon:room-1"}, true, false},
      {"still connecting after 20 s", CallPhase::connecting, {{19900, CallPhase::connecting}}, AiGroupFloor::aiOnly,
       false, room, false, QStringLiteral("call_not_connected"), {}, false, false},
      {"hung up while connecting", CallPhase::connecting, {{3000, CallPhase::idle}}, AiGroupFloor::aiOnly, false, room,
       false, QStringLiteral("call_ended"), {}, false, false},
      {"already over", CallPhase::idle, {}, AiGroupFloor::aiOnly, false, room, false, QStringLiteral("call_ended"), {},
       false, false},
      {"no room to seat it in", CallPhase::inCall, {}, AiGroupFloor::aiOnly, false, std::nullopt, false,
       QStringLiteral("no_active_call"), {"open"}, true, false},
      {"AI and me never mutes", CallPhase::inCall, {}, AiGroupFloor::aiAndMe, false, room, false, refused,
       {"open", "abandon:room-1"}, false, false},
      {"a user who muted stays muted", CallPhase::inCall, {}, AiGroupFloor::aiOnly, true, room, false, refused,
       {"open", "abandon:room-1"}, true, true},
      {"admitted with the AI alone", CallPhase::connecting, {{1000, CallPhase::inCall}}, AiGroupFloor::aiOnly, false,
       room, true, std::nullopt, {"open", "escalate:room-1"}, true, true},
      {"admitted with the AI and me unmutes", CallPhase::inCall, {}, AiGroupFloor::aiAndMe, true, room, true,
       std::nullopt, {"open", "escalate:room-1"}, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    calls().setCallState(row.start, QStringLiteral("ana"));
    setMuted(row.mutedBefore);
    // Every row starts on the loudspeaker, so turning it off, or leaving it alone, can be seen at
    // the end.
    CallAudioRouter::setRoute(AudioRoute::speaker);
    RecordingRoom call(calls(), row.room);
    // The assistant and the user's side each get their own adapter, but both act on the same
    // manager and so on the same microphone.
    CallManagerAssistantAudio assistantAudio(calls());
    CallManagerAssistantAudio userAudio(calls());
    AiGroupAssistant assistant(assistantAudio, std::make_shared<ScriptedService>(row.serviceAdmits));
    AiAnswerIncoming answerer(call, assistant, userAudio);

    // The outcome is shared with the collecting coroutine, so it stays valid even if the row is
    // left before that coroutine has finished.
    auto out = std::make_shared<RunTaskDetail::Outcome<AiOneToOneAdmission>>();
    RunTaskDetail::collect<AiOneToOneAdmission>(answerer.seat(row.floor, QStringLiteral("ask who it is")), out);
    // Time moves in steps of 100 ms and a phase change is applied only on an exact match, so the
    // times in the table must be multiples of 100. The upper bound lies just past the 20 s wait.
    for (int at = 0; at <= 21000 && !out->done; at += 100) {
      for (const Step& step : row.later)
        if (step.atMs == at) calls().setCallState(step.phase, QStringLiteral("ana"));
      clock.advance(Millis(100));
      // The second round gives work that was set off by the first a chance to run before the next
      // 100 ms pass.
      QCoreApplication::processEvents();
      QCoreApplication::processEvents();
    }
    ASSERT_TRUE(out->done);
    ASSERT_FALSE(out->error);
    EXPECT_EQ(out->value->admitted, !row.reason.has_value());
    EXPECT_EQ(out->value->reasonCode, row.reason);
    EXPECT_EQ(call.asked, row.asked);
    // When the room was never opened, the recorded flag still has its initial false and says
    // nothing about the microphone.
    if (!row.asked.isEmpty()) {
      EXPECT_EQ(call.mutedAtOpen, row.mutedAtOpen) << "muted while the AI is asked";
    }
    // After a failure the microphone is as the user had it. After an admission the floor decides:
    // muted with the AI alone, open with the AI and the user, even if it was muted before.
    EXPECT_EQ(CurrentCall::micMuted(&calls()), row.mutedAfter);
    // Once seated the loudspeaker is off; otherwise it is left as it was.
    EXPECT_EQ(CallAudioRouter::speakerActive(), row.reason.has_value());
    EXPECT_EQ(assistant.present(), !row.reason.has_value());

    // The manager is a singleton shared by all rows, so its phase and microphone are reset here or
    // the next row would start from this one's result.
    calls().setCallState(CallPhase::idle, {});
    setMuted(false);
  }
}

TEST_F(LetAiAnswerTest, TheCallManagerIsTheCallAndItsAudioWhileItLives) {
  struct Row {
    CallPhase phase;
    bool alive;
    bool connected;
  };
  CallManagerAnswerableCall call(calls());
  // Ringing, calling and connecting count as alive but not yet connected. That difference lets the
  // answerer wait in those phases and give up at once when idle.
  for (const Row& row : {Row{CallPhase::idle, false, false}, Row{CallPhase::ringing, true, false},
                         Row{CallPhase::calling, true, false}, Row{CallPhase::connecting, true, false},
                         Row{CallPhase::inCall, true, true}}) {
    calls().setCallState(row.phase, QStringLiteral("ana"));
    EXPECT_EQ(call.alive(), row.alive) << callPhaseName(row.phase).toStdString();
    EXPECT_EQ(call.connected(), row.connected) << callPhaseName(row.phase).toStdString();
  }
  // The adapter hands out the manager's own notifier, not a copy, so a listener on either one
  // hears the same changes.
  EXPECT_EQ(call.changes(), &calls().changes());

  // Asking for the state the microphone is in changes nothing.
  CallManagerAssistantAudio audio(calls());
  int changes = 0;
  QObject::connect(&calls().changes(), &ChangeNotifier::changed, [&] { ++changes; });
  audio.setSelfMuted(false);
  EXPECT_EQ(changes, 0);
  audio.setSelfMuted(true);
  audio.setSelfMuted(true);
  EXPECT_TRUE(audio.selfMuted());
  EXPECT_TRUE(CurrentCall::micMuted(&calls()));
  // Three requests make one change: false while already unmuted and the second true are both
  // silent.
  EXPECT_EQ(changes, 1);
  // The loudspeaker is only ever turned off: any other route stays.
  CallAudioRouter::setRoute(AudioRoute::bluetooth);
  ASSERT_TRUE(runTask(audio.setLoudspeaker(false)));
  EXPECT_EQ(CallAudioRouter::currentRoute(), AudioRoute::bluetooth);
  CallAudioRouter::setRoute(AudioRoute::speaker);
  ASSERT_TRUE(runTask(audio.setLoudspeaker(false)));
  EXPECT_FALSE(CallAudioRouter::speakerActive());

  // The account's session ends while the AI waits for the call: the call
  // has ended, and nothing reaches the manager that is gone.
  calls().setCallState(CallPhase::connecting, QStringLiteral("ana"));
  AiGroupAssistant assistant(audio, std::make_shared<ScriptedService>(false));
  AiAnswerIncoming answerer(call, assistant, audio);
  auto out = std::make_shared<RunTaskDetail::Outcome<AiOneToOneAdmission>>();
  RunTaskDetail::collect<AiOneToOneAdmission>(answerer.seat(AiGroupFloor::aiOnly, {}), out);
  QCoreApplication::processEvents();
  // The seating must still be waiting when the manager goes away, otherwise the steps below would
  // only test an attempt that was already over.
  EXPECT_FALSE(out->done);
  // Only the manager is destroyed; the adapters, the assistant and the answerer live on. The
  // waiting coroutine has to wake up by itself and notice that its call is gone.
  AccountSession::current().destroy<CallManager>();
  ASSERT_TRUE(driveUntil(clock, [&] { return out->done; }));
  EXPECT_EQ(out->value->reasonCode, QStringLiteral("call_ended"));
  EXPECT_FALSE(call.alive());
  EXPECT_FALSE(call.changes());
  EXPECT_FALSE(audio.selfMuted());
  // With the manager gone this must do nothing. It checks that the adapter does not touch the
  // destroyed object.
  audio.setSelfMuted(true);
  // The star unwraps runTask's own result; the check is then on the inner optional, which is empty
  // because no room can be opened.
  EXPECT_FALSE(*runTask(call.openAssistantRoom()));
  EXPECT_FALSE(*runTask(call.escalateForAssistant(QStringLiteral("room-1"))));
}

}  // namespace
