// The demo backend as a developer runs it, asked to screen a call: the call
// comes for its account the given time after the sign-in, a take-over
// silences the assistant and a hang-up ends the call; the answer policy is
// kept as it was saved.

#include "core/services/session/session_lifecycle.h"
#include "core/shared/services/api/api_client.h"
#include "features/ai_calls/live/ai_call_live.h"
#include "features/ai_calls/services/ai_call_session_hooks.h"
#include "realtime/background_task.h"
#include "support/demo_backend_process.h"
#include "support/test_world.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The controller and the live client are reached through static calls and outlive a single test,
// so each test has to leave them stopped.
class AiCallsDemoTest : public TestWorld {
protected:
  // The session ends first and the live client is stopped next, both before the base class takes
  // down the world they run in.
  void TearDown() override {
    taskResult(SessionLifecycle::ended());
    taskResult(AiCallLive::stop());
    TestWorld::TearDown();
  }
  static AiScreeningController& screening() { return AiCallLive::controller(); }
  // Picks one speaker's lines in the order they were spoken, so that a growing count means a new
  // line.
  static QStringList spokenBy(TranscriptSpeaker speaker) {
    QStringList out;
    for (const TranscriptLine& line : screening().lines())
      if (line.speaker == speaker) out << line.text;
    return out;
  }
};

TEST_F(AiCallsDemoTest, ACallIsScreenedAfterTheSignInAndTheAnswerPolicyIsKept) {
  if (!QFileInfo::exists(DemoBackend::program())) GTEST_SKIP() << "no demo backend built";
  DemoBackend demo;
  ASSERT_TRUE(demo.start({"--screen-after", "1"}));
  // The hooks have to be in place before the login, because it is the sign-in that brings up the
  // live connection.
  ASSERT_TRUE(registerAiCallSessionHooks());
  // Clears whatever call the shared controller may still hold, or the wait for `screening` could
  // be met by an old one.
  screening().dismiss();
  taskResult(ApiClient::login(demo.printed("account"), demo.printed("password")), Millis(20000));

  // These waits run in real time, since the demo backend is a process of its own and does not
  // follow the test clock.
  ASSERT_TRUE(QTest::qWaitFor([] { return screening().phase() == ScreeningPhase::screening; }, 20000));
  ASSERT_TRUE(QTest::qWaitFor([] { return spokenBy(TranscriptSpeaker::callee).size() >= 1; }, 10000));
  EXPECT_FALSE(spokenBy(TranscriptSpeaker::ai).isEmpty());

  BackgroundTask<bool> taking(screening().takeOver());
  ASSERT_TRUE(taking.wait());
  EXPECT_TRUE(*taking.value());
  EXPECT_EQ(screening().phase(), ScreeningPhase::takenOver);
  EXPECT_TRUE(screening().aiMuted());
  // Only the caller speaks on.
  const int assistantLines = int(spokenBy(TranscriptSpeaker::ai).size());
  const int callerLines = int(spokenBy(TranscriptSpeaker::callee).size());
  ASSERT_TRUE(QTest::qWaitFor([&] { return spokenBy(TranscriptSpeaker::callee).size() > callerLines; }, 10000));
  EXPECT_EQ(spokenBy(TranscriptSpeaker::ai).size(), assistantLines);

  BackgroundTask<bool> ending(screening().hangUp());
  ASSERT_TRUE(ending.wait());
  EXPECT_TRUE(*ending.value());
  EXPECT_EQ(screening().phase(), ScreeningPhase::ended);

  InboundSettings saved;
  saved.policy = AiAnswerPolicy::afterRings;
  saved.mode = AiAnswerMode::converse;
  saved.afterRings = 7;
  saved.neverAnswerFor = {"demo-friend"};
  ASSERT_TRUE(taskResult(AiCallsApi::setInboundSettings(saved)));
  const std::optional<InboundState> read = taskResult(AiCallsApi::tryInboundState());
  ASSERT_TRUE(read);
  // Compares the settings as a whole, so a field lost on the way to the backend or back fails
  // here.
  EXPECT_EQ(read->settings, saved);
  EXPECT_TRUE(read->entitled);
}

}  // namespace
