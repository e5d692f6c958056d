/*
 * Drives one screening controller through the life of a call, with scripted answers in place of
 * real take-over and hang-up requests. Each request parks on a Completer that the test completes
 * or fails later, so the phase in between can be checked and the time limit reached by moving the
 * test clock. The usual order is to start a call, begin an action as a background task, answer it
 * or advance the clock, wait for the task, then check phase, error and lines.
 */
#include "features/ai_calls/live/ai_screening_controller.h"
#include "realtime/background_task.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Take-over and hang-up answers the test hands out when it wants.
struct ScriptedActions {
  // Empty until the first request. A newer request replaces the Completer, so the test answers the
  // latest one.
  std::optional<Completer<TakeOverOutcome>> takeOver;
  std::optional<Completer<HangUpOutcome>> hangUp;
  QStringList asked;
};

class ScreeningTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    // The last two arguments set the limits the tests count on: a take-over waits 600 ms for its
    // answer, and 200 lines are kept.
    controller = std::make_unique<AiScreeningController>(
        [s = script](ScreenedCall call) -> QCoro::Task<TakeOverOutcome> {
          s->asked << "supervise " + call.room;
          s->takeOver = Completer<TakeOverOutcome>();
          // The copy shares its result with the stored Completer. Being a local it lives in the
          // coroutine frame, so after the wait nothing depends on the lambda's capture or on what
          // the script holds by then.
          const Completer<TakeOverOutcome> pending = *s->takeOver;
          TakeOverOutcome out = co_await pending.future();
          co_return out;
        },
        [s = script](ScreenedCall call) -> QCoro::Task<HangUpOutcome> {
          s->asked << "hangup " + call.room;
          s->hangUp = Completer<HangUpOutcome>();
          const Completer<HangUpOutcome> pending = *s->hangUp;
          HangUpOutcome out = co_await pending.future();
          co_return out;
        },
        Millis(600), 200);
  }
  void startCall(const QString& id = "c1", const QString& direction = "inbound") {
    controller->onCallStarted(ScreenedCall{id, direction, "room-" + id});
  }
  QStringList texts() const {
    QStringList out;
    for (const TranscriptLine& l : controller->lines()) out << l.text;
    return out;
  }
  // Lets work queued on the event loop run, for steps that have no task to wait on.
  void pump() { QCoreApplication::processEvents(); }

  // Shared with both lambdas, so the script lives as long as any of them holds it.
  std::shared_ptr<ScriptedActions> script = std::make_shared<ScriptedActions>();
  std::unique_ptr<AiScreeningController> controller;
};

}  // namespace

TEST_F(ScreeningTest, OnlyInboundCallsAreScreenedAndLinesNeedTheSameIdAndALivePhase) {
  // With no call under way the line is dropped; the exact list compared further down would show it
  // otherwise.
  controller->onTranscript("c1", TranscriptSpeaker::callee, "before any call");
  startCall("c0", "outbound");
  EXPECT_EQ(controller->phase(), ScreeningPhase::idle);

  startCall("c1");
  EXPECT_EQ(controller->phase(), ScreeningPhase::screening);
  // Of these four lines two stay: the first is trimmed, the one for c2 has another id, and the
  // blank one is empty once trimmed.
  controller->onTranscript("c1", TranscriptSpeaker::callee, "  Hello, is Sam there?  ");
  controller->onTranscript("c2", TranscriptSpeaker::callee, "another call");
  controller->onTranscript("c1", TranscriptSpeaker::ai, "   ");
  controller->onTranscript("c1", TranscriptSpeaker::ai, "Who is calling?");
  EXPECT_EQ(texts(), (QStringList{"Hello, is Sam there?", "Who is calling?"}));
  EXPECT_EQ(controller->lines().last().speaker, TranscriptSpeaker::ai);

  // An end for another id must leave the current call alone.
  controller->onCallEnded("c2");
  EXPECT_EQ(controller->phase(), ScreeningPhase::screening);
  controller->onCallEnded("c1");
  EXPECT_EQ(controller->phase(), ScreeningPhase::ended);
  controller->onTranscript("c1", TranscriptSpeaker::callee, "after the end");
  EXPECT_EQ(texts().size(), 2);
  // An ended call stays on show until it is dismissed.
  ASSERT_TRUE(controller->call());

  // A new inbound call replaces it with empty lines.
  startCall("c3");
  EXPECT_EQ(controller->phase(), ScreeningPhase::screening);
  EXPECT_TRUE(controller->lines().isEmpty());
  controller->dismiss();
  EXPECT_EQ(controller->phase(), ScreeningPhase::idle);
  EXPECT_FALSE(controller->call());
}

TEST_F(ScreeningTest, TheNewest200LinesStay) {
  startCall();
  // One line more than the limit: the 201st pushes out "1", so the list runs from "2" to "201".
  for (int i = 1; i <= 201; ++i) controller->onTranscript("c1", TranscriptSpeaker::callee, QString::number(i));
  ASSERT_EQ(controller->lines().size(), 200);
  EXPECT_EQ(controller->lines().first().text, "2");
  EXPECT_EQ(controller->lines().last().text, "201");
}

TEST_F(ScreeningTest, TakeOverOutcomesAndASecondTakeOverWithoutARequest) {
  // A row with an answer completes the request, one with throws set fails it, and one with neither
  // lets the time limit pass.
  struct Case {
    const char* name;
    std::optional<TakeOverOutcome> answer;  // none: the limit passes first
    bool throws;
    ScreeningPhase phase;
    QString error;
    bool aiMuted;
  };
  const std::vector<Case> cases = {
      {"accepted and muted", TakeOverOutcome{true, true}, false, ScreeningPhase::takenOver, {}, true},
      {"accepted, not muted", TakeOverOutcome{true, false}, false, ScreeningPhase::takenOver, {}, false},
      {"refused", TakeOverOutcome{false, false}, false, ScreeningPhase::screening,
       AiScreeningController::takeOverRefusedMessage(), false},
      {"failed", std::nullopt, true, ScreeningPhase::screening, AiScreeningController::takeOverRefusedMessage(), false},
      {"no answer in time", std::nullopt, false, ScreeningPhase::screening,
       AiScreeningController::takeOverTimedOutMessage(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script->asked.clear();
    // Starting c1 again must clear what the row before left behind: the lines, and the muted flag
    // set by the first row.
    startCall();
    // The request is made as soon as the task is built, so the phase and the Completer can be
    // checked without running the event loop.
    BackgroundTask<bool> taking(controller->takeOver());
    EXPECT_EQ(controller->phase(), ScreeningPhase::takingOver);
    ASSERT_TRUE(script->takeOver);
    // Lines still arrive while taking over.
    controller->onTranscript("c1", TranscriptSpeaker::callee, "still talking");
    if (c.answer) {
      script->takeOver->complete(*c.answer);
    } else if (c.throws) {
      script->takeOver->fail(std::make_exception_ptr(std::runtime_error("transport")));
    } else {
      // One millisecond short of the limit the task must still be open; 599 + 1 = 600 then ends
      // it.
      clock.advance(Millis(599));
      pump();
      EXPECT_FALSE(taking.done());
      clock.advance(Millis(1));
    }
    ASSERT_TRUE(taking.wait());
    EXPECT_EQ(*taking.value(), c.phase == ScreeningPhase::takenOver);
    EXPECT_EQ(controller->phase(), c.phase);
    // No error counts as an empty string here, which lets the rows that succeed leave their text
    // empty.
    EXPECT_EQ(controller->error().value_or(QString()), c.error);
    EXPECT_EQ(controller->aiMuted(), c.aiMuted);
    EXPECT_EQ(texts(), QStringList{"still talking"});
    if (c.phase == ScreeningPhase::takenOver) {
      // Once the call is taken over, a second attempt returns false without a request, so the list
      // of requests still has its one entry.
      BackgroundTask<bool> again(controller->takeOver());
      ASSERT_TRUE(again.wait());
      EXPECT_FALSE(*again.value());
      EXPECT_EQ(script->asked.size(), 1);
    }
    // After a timeout the request itself is still waiting. A late refusal settles it before the
    // next row starts and replaces the Completer.
    if (!c.answer && !c.throws) script->takeOver->complete(TakeOverOutcome{false, false});
    pump();
  }
}

TEST_F(ScreeningTest, ALateAcceptOfTheSameTakeOverStillApplies) {
  startCall();
  BackgroundTask<bool> taking(controller->takeOver());
  // The limit ends the task and puts the call back to screening, but the request stays open and
  // its answer still counts.
  clock.advance(Millis(600));
  ASSERT_TRUE(taking.wait());
  EXPECT_EQ(controller->phase(), ScreeningPhase::screening);
  script->takeOver->complete(TakeOverOutcome{true, true});
  pump();
  EXPECT_EQ(controller->phase(), ScreeningPhase::takenOver);
  EXPECT_TRUE(controller->aiMuted());
  // The late accept also clears the timeout message.
  EXPECT_FALSE(controller->error());

  // Not for a call that has been replaced meanwhile.
  startCall("c2");
  BackgroundTask<bool> second(controller->takeOver());
  clock.advance(Millis(600));
  ASSERT_TRUE(second.wait());
  startCall("c3");
  // No take-over was asked for c3, so this Completer still belongs to c2 and its accept must not
  // touch the new call.
  script->takeOver->complete(TakeOverOutcome{true, true});
  pump();
  EXPECT_EQ(controller->phase(), ScreeningPhase::screening);
  EXPECT_EQ(controller->call()->callId, "c3");
}

TEST_F(ScreeningTest, AHangUpWithoutAnAnswerKeepsThePanelAndCanBeTriedAgain) {
  startCall();
  BackgroundTask<bool> first(controller->hangUp());
  EXPECT_TRUE(controller->hangingUp());
  // A local failure says nothing about the call having ended, so the phase stays and a second
  // request for the same room is allowed.
  script->hangUp->complete(HangUpOutcome::localFailure);
  ASSERT_TRUE(first.wait());
  EXPECT_FALSE(*first.value());
  EXPECT_EQ(controller->phase(), ScreeningPhase::screening);
  EXPECT_EQ(controller->error().value_or(QString()), AiScreeningController::hangUpFailedMessage());
  EXPECT_FALSE(controller->hangingUp());

  BackgroundTask<bool> second(controller->hangUp());
  script->hangUp->complete(HangUpOutcome::ended);
  ASSERT_TRUE(second.wait());
  EXPECT_TRUE(*second.value());
  EXPECT_EQ(controller->phase(), ScreeningPhase::ended);
  EXPECT_EQ(script->asked, (QStringList{"hangup room-c1", "hangup room-c1"}));

  // Without a call nothing is asked.
  controller->dismiss();
  // After dismiss there is no room to name, so the result is false and the count of requests stays
  // at two.
  BackgroundTask<bool> none(controller->hangUp());
  ASSERT_TRUE(none.wait());
  EXPECT_FALSE(*none.value());
  EXPECT_EQ(script->asked.size(), 2);
}
