// Spoken presence: the decision table of the policy, the phrase inventory,
// and the runner's timelines on the fake clock with a sink that takes a
// set time to say each cue.

#include "support/fake_clock.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

#include "core/runtime/async.h"
#include "core/local_ai/ai_turn_signal.h"
#include "features/voice_ai/presence/conversation_presence.h"
#include "features/voice_ai/presence/presence_inventory.h"
#include "features/voice_ai/presence/presence_policy.h"

#include <gtest/gtest.h>

#include <QObject>

#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Tests when a filler is said, which phrase is taken and how a running cue is stopped. The policy
// is checked row by row, from a snapshot to a decision; the runner is checked as a whole, with
// ConversationPresence speaking into a TimedSink on a fake clock. The sink writes its cues to a
// SinkLog that the fixture shares, so a test moves time with advanceTo() and then reads the log.
// make() has to come before the first advanceTo(), because it sets the origin that the times are
// measured from.
struct SaidCue {
  qint64 at;  // ms after the user stopped
  PresenceAct act;
  QString phrase;
  bool operator==(const SaidCue&) const = default;
};

struct SinkLog {
  qint64 origin = 0;
  std::vector<SaidCue> said;
  int cancels = 0;
  bool cutOff = false;  // the last cue was cancelled before its end
};

// Says each cue for `length` of app time; a cancel ends the cue at once.
class TimedSink final : public PresenceSink {
public:
  TimedSink(std::shared_ptr<SinkLog> log, Millis length) : m_log(std::move(log)), m_length(length) {}
  QCoro::Task<> speak(PresenceCue cue) override {
    m_log->said.push_back({Clock::instance().monotonicMs() - m_log->origin, cue.act, cue.phrase});
    m_log->cutOff = false;
    Completer<bool> ended;
    // A copy that shares its state with ended, so cancel() can finish the cue that speak() is
    // waiting on.
    m_current = ended;
    ClockTimer timer = Clock::instance().startTimer(m_length, false, &m_context, [ended]() mutable { ended.complete(true); });
    (void)co_await ended.future();
  }
  QCoro::Task<> cancel() override {
    ++m_log->cancels;
    // complete() reports whether this call ended the cue, so a cancel after the cue's own end is
    // counted but does not set cutOff.
    if (m_current && m_current->complete(false)) m_log->cutOff = true;
    co_return;
  }

private:
  std::shared_ptr<SinkLog> m_log;
  Millis m_length;
  QObject m_context;
  std::optional<Completer<bool>> m_current;
};

// A turn that ended sinceStop ms ago, with nothing else going on, in a language that has
// backchannels, thinking and lookup phrases but no breath. The rows change just the fields they
// are about.
PresenceSnapshot snap(qint64 sinceStop) {
  PresenceSnapshot s;
  s.sinceTurnEnd = Millis(sinceStop);
  s.capabilities = {true, true, true, false};
  return s;
}

struct DecisionCase {
  const char* name;
  PresenceSnapshot snapshot;
  PresenceDecision expected;
};

class PresenceDecisionTable : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(PresenceDecisionTable, Decides) {
  const DecisionCase& c = GetParam();
  EXPECT_EQ(PresencePolicy().decide(c.snapshot), c.expected) << c.name << ": "
                                                             << PresencePolicy().decide(c.snapshot).toString().toStdString();
}

// poll is the wait in ms before the policy wants to be asked again.
DecisionCase row(const char* name, PresenceSnapshot s, PresenceAct act, PresenceReason reason, bool cancel, qint64 poll) {
  return {name, s, {act, reason, cancel, Millis(poll)}};
}

std::vector<DecisionCase> decisionRows() {
  using A = PresenceAct;
  using R = PresenceReason;
  std::vector<DecisionCase> rows;
  // The grace lasts 700 ms and the poll covers what is left of it: 700 - 100 = 600 here, 700 - 650
  // = 50 in the next row.
  rows.push_back(row("early in the grace", snap(100), A::hold, R::withinGrace, false, 600));
  rows.push_back(row("late in the grace", snap(650), A::hold, R::withinGrace, false, 50));
  auto speaking = snap(3000);
  // Both flags are set to show that the user's voice outranks a ready answer; it also cancels,
  // which the ready answer alone does not.
  speaking.userSpeaking = true;
  speaking.answerReady = true;
  rows.push_back(row("the user talks again", speaking, A::yieldFloor, R::userSpeaking, true, 0));
  auto ready = snap(3000);
  ready.answerReady = true;
  rows.push_back(row("the answer is ready", ready, A::yieldFloor, R::answerReady, false, 0));
  auto token = snap(3000);
  token.firstTokenArrived = true;
  rows.push_back(row("the answer began", token, A::hold, R::firstTokenArrived, false, 250));
  auto failed = snap(3000);
  failed.toolState = PresenceToolState::failed;
  rows.push_back(row("a tool failed", failed, A::hold, R::toolFailed, false, 250));
  auto budget = snap(5000);
  budget.cuesThisTurn = 3;
  rows.push_back(row("three cues said", budget, A::hold, R::budgetExhausted, false, 250));
  auto cooling = snap(3000);
  // The cooldown is 1800 ms: 1000 are over, so the poll is 800.
  cooling.sinceLastCue = Millis(1000);
  cooling.lastAct = A::backchannel;
  rows.push_back(row("right after a cue", cooling, A::hold, R::withinCooldown, false, 800));
  auto lookup = snap(1500);
  lookup.toolState = PresenceToolState::running;
  // 1200 ms is the tool's threshold; the young tool further down, at 400 ms, is polled again after
  // the missing 800.
  lookup.sinceToolStart = Millis(1200);
  rows.push_back(row("a tool runs long enough", lookup, A::lookupFiller, R::lookupInProgress, false, 1800));
  auto lookupAgain = lookup;
  // The cooldown is over at 2000 ms and the tool still runs, yet a lookup filler may not follow
  // another, so a backchannel takes its place.
  lookupAgain.lastAct = A::lookupFiller;
  lookupAgain.sinceLastCue = Millis(2000);
  rows.push_back(row("no second lookup filler in a row", lookupAgain, A::backchannel, R::acknowledge, false, 1800));
  auto toolYoung = snap(1000);
  toolYoung.toolState = PresenceToolState::running;
  toolYoung.sinceToolStart = Millis(400);
  // With a backchannel said last, another acknowledgement is barred, and 1000 ms is too early for
  // a thinking filler.
  toolYoung.lastAct = A::backchannel;
  toolYoung.sinceLastCue = Millis(1900);
  rows.push_back(row("a young tool waits for its threshold", toolYoung, A::hold, R::nothingToSay, false, 800));
  rows.push_back(row("thinking", snap(2200), A::thinkingFiller, R::workInProgress, false, 1800));
  rows.push_back(row("acknowledge", snap(900), A::backchannel, R::acknowledge, false, 1800));
  auto noWords = snap(5000);
  noWords.capabilities = {};
  rows.push_back(row("a language with nothing to say", noWords, A::hold, R::nothingToSay, false, 250));
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, PresenceDecisionTable, ::testing::ValuesIn(decisionRows()));

TEST(PresenceText, DecisionsCuesAndCapabilitiesPrintAsTheLogsShowThem) {
  EXPECT_EQ(PresenceDecision({PresenceAct::yieldFloor, PresenceReason::userSpeaking, true, 0ms}).toString(),
            "PresenceDecision(yieldFloor, userSpeaking, cancel)");
  EXPECT_EQ(PresenceCue({PresenceAct::thinkingFiller, "one moment", "en"}).toString(),
            "PresenceCue(thinkingFiller, \"one moment\", en)");
  EXPECT_EQ(PresenceInventory::capabilitiesFor("en-US").toString(),
            "PresenceCapabilities(backchannel: true, thinking: true, lookup: true, breath: false)");
}

TEST(PresenceInventoryTest, LanguagesOutsideThePhraseTableOnlyAcknowledgeWhenTheLexiconCan) {
  EXPECT_EQ(PresenceInventory::capabilitiesFor("ko-KR"), (PresenceCapabilities{false, false, false, false}));
  // Russian has its thinking phrases and, from the lexicon, its backchannels.
  EXPECT_EQ(PresenceInventory::capabilitiesFor("ru"), (PresenceCapabilities{true, true, true, false}));
  EXPECT_TRUE(PresenceInventory::realizations(PresenceAct::thinkingFiller, "ko-KR").isEmpty());
  EXPECT_TRUE(PresenceInventory::realizations(PresenceAct::breath, "en").isEmpty());
  // The Persian fillers keep the zero-width non-joiner after "می".
  const QStringList fa = PresenceInventory::realizations(PresenceAct::thinkingFiller, "fa_IR") +
                         PresenceInventory::realizations(PresenceAct::lookupFiller, "fa");
  // The escape keeps the invisible character readable; a phrase that lost it would drop out of the
  // filter and lower the count. Both spellings, fa_IR and fa, must reach the Persian phrases.
  EXPECT_EQ(fa.filter(QString::fromUtf8("می\u200C")).size(), 3);
}

TEST(PresenceInventoryTest, APickNeverRepeatsThePhraseJustSaidUnlessItIsTheOnlyOne) {
  std::mt19937 random(7);
  std::optional<QString> last;
  QSet<QString> seen;
  for (int i = 0; i < 200; ++i) {
    const auto phrase = PresenceInventory::pick(PresenceAct::thinkingFiller, "en", random, last);
    ASSERT_TRUE(phrase.has_value());
    EXPECT_NE(phrase, last);
    seen.insert(*phrase);
    last = phrase;
  }
  EXPECT_EQ(seen.size(), 4) << "every phrase comes up";
  EXPECT_EQ(PresenceInventory::pick(PresenceAct::backchannel, "ko", random), std::nullopt);
}

class PresenceRunnerTest : public ::testing::Test {
protected:
  std::unique_ptr<ConversationPresence> make(QString language, Millis cueLength) {
    // Resets the origin, so a second presence in one test starts at 0 again; the cues already in
    // the log stay until the test clears them.
    log->origin = clock.monotonicMs();
    return std::make_unique<ConversationPresence>(language, std::make_unique<TimedSink>(log, cueLength), 1u);
  }
  // Turns a time on the test's scale into a step: after advanceTo(899), advanceTo(20000) moves the
  // clock by 19101 ms. The target may not lie before the present.
  void advanceTo(qint64 msAfterOrigin) { clock.advance(Millis(msAfterOrigin - (clock.monotonicMs() - log->origin))); }
  // Leaves the phrases out, as they are random picks.
  std::vector<std::pair<qint64, PresenceAct>> timeline() const {
    std::vector<std::pair<qint64, PresenceAct>> out;
    for (const auto& cue : log->said) out.emplace_back(cue.at, cue.act);
    return out;
  }

  ScopedFakeClock clock;
  std::shared_ptr<SinkLog> log = std::make_shared<SinkLog>();
};

using Timeline = std::vector<std::pair<qint64, PresenceAct>>;

TEST_F(PresenceRunnerTest, AnEnglishTurnWithoutAnAnswerAcknowledgesThenFillsAtMostThreeTimes) {
  auto presence = make("en-US", 500ms);
  presence->userStoppedSpeaking();
  advanceTo(899);
  EXPECT_TRUE(log->said.empty()) << "nothing inside the first 900 ms";
  // The first cue ends at 1400 and 1800 ms of cooldown give 3200; that one ends at 3700, which
  // gives 5500. The budget of three then keeps the rest of the 20 s quiet.
  advanceTo(20000);
  // The cooldown counts from each cue's end (500 ms after its start).
  EXPECT_EQ(timeline(), (Timeline{{900, PresenceAct::backchannel},
                                  {3200, PresenceAct::thinkingFiller},
                                  {5500, PresenceAct::backchannel}}));
}

TEST_F(PresenceRunnerTest, ARunningToolBringsALookupFillerAfterTheCooldown) {
  auto presence = make("en", 0ms);
  presence->userStoppedSpeaking();
  // The tool passes its 1200 ms threshold at 1500, but the acknowledgement at 900 holds the lookup
  // filler back until 900 + 1800 = 2700. At 4500 another lookup may not follow, so a thinking
  // filler does.
  advanceTo(300);
  presence->observe(AiTurnSignal::toolCallStarted);
  advanceTo(10000);
  EXPECT_EQ(timeline(), (Timeline{{900, PresenceAct::backchannel},
                                  {2700, PresenceAct::lookupFiller},
                                  {4500, PresenceAct::thinkingFiller}}));
}

TEST_F(PresenceRunnerTest, AFailedToolOrTheFirstTokenSilencesTheRestOfTheTurn) {
  for (const bool failTool : {true, false}) {
    log->said.clear();
    auto presence = make("en", 0ms);
    presence->userStoppedSpeaking();
    advanceTo(1000);
    ASSERT_EQ(log->said.size(), 1u);
    if (failTool) {
      presence->observe(AiTurnSignal::toolCallStarted);
      presence->observe(AiTurnSignal::toolCallFailed);
    } else {
      presence->firstTokenReceived();
    }
    advanceTo(20000);
    EXPECT_EQ(log->said.size(), 1u) << (failTool ? "after a failed tool" : "after the first token");
  }
}

TEST_F(PresenceRunnerTest, TheUserSpeakingCutsAFillerOffWhileAReadyAnswerLetsItFinish) {
  auto presence = make("en", 1000ms);
  presence->userStoppedSpeaking();
  advanceTo(1100);
  ASSERT_EQ(log->said.size(), 1u);
  presence->userStartedSpeaking();
  // Checked without moving the clock: the cut has to happen within the call.
  EXPECT_TRUE(log->cutOff);
  EXPECT_FALSE(presence->isActive());

  // The next turn: the answer arrives while the acknowledgement is said.
  presence->userStoppedSpeaking();
  // advanceTo() counts from make(), so the second turn's times are offset by its own start, here
  // 1100.
  const qint64 stopped = clock.monotonicMs() - log->origin;
  advanceTo(stopped + 1000);
  ASSERT_EQ(log->said.size(), 2u);
  const int cancels = log->cancels;
  presence->answerAudioReady();
  EXPECT_EQ(log->cancels, cancels) << "a ready answer does not cut the filler";
  bool quiet = false;
  auto wait = [&]() -> QCoro::Task<> {
    co_await presence->quiesce();
    quiet = true;
  };
  // QCoro tasks start at once, so quiesce() is already waiting when the clock moves on.
  auto task = wait();
  // The cue began at stopped + 900 and lasts 1000 ms, so it ends at stopped + 1900.
  advanceTo(stopped + 1800);
  EXPECT_FALSE(quiet);
  advanceTo(stopped + 1900);
  EXPECT_TRUE(quiet) << "the reply goes once the filler ends";
  advanceTo(stopped + 20000);
  EXPECT_EQ(log->said.size(), 2u);
}

TEST_F(PresenceRunnerTest, QuiesceGivesUpOnACueThatNeverEnds) {
  // Far longer than quiesce() is willing to wait, which is 3000 ms from the call at 950.
  auto presence = make("en", 60000ms);
  presence->userStoppedSpeaking();
  advanceTo(950);
  ASSERT_TRUE(presence->isSpeaking());
  bool quiet = false;
  auto wait = [&]() -> QCoro::Task<> {
    co_await presence->quiesce();
    quiet = true;
  };
  auto task = wait();
  advanceTo(950 + 2999);
  EXPECT_FALSE(quiet);
  advanceTo(950 + 3000);
  EXPECT_TRUE(quiet);
}

TEST_F(PresenceRunnerTest, NothingIsSaidAfterTheTurnEndsOrThePresenceIsDisposed) {
  auto presence = make("en", 0ms);
  presence->userStoppedSpeaking();
  advanceTo(500);
  presence->turnEnded();
  advanceTo(10000);
  EXPECT_TRUE(log->said.empty());
  // A new turn is opened so that dispose() meets pending work; the call after it must start
  // nothing.
  presence->userStoppedSpeaking();
  EXPECT_TRUE(runTask(presence->dispose()));
  presence->userStoppedSpeaking();
  advanceTo(30000);
  EXPECT_TRUE(log->said.empty());
  // No timer may be left on the fake clock.
  EXPECT_EQ(clock.pendingCount(), 0);
}

}  // namespace
