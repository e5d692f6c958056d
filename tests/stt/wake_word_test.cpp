// The wake word: the matcher's table, the mute switch, the listener on
// scripted ears and the fake clock, and the mute button in each look.

#include "l10n/keys/wake.h"
#include "support/look_shots.h"
#include "support/test_world.h"

#include "core/design_system/halvix_texts.h"
#include "core/voice_assist/wake/app_wake_word_listener.h"
#include "core/voice_assist/wake/wake_word_matcher.h"
#include "core/voice_assist/wake/wake_word_mute.h"
#include "core/voice_assist/wake/wake_word_mute_button.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace {

// One row of the matcher's table. The phrase and strong fields are compared only when a match is
// expected, so rows that must not wake leave them at their defaults.
struct MatchCase {
  const char* transcript;
  std::optional<double> confidence;  // none: no wake
  const char* phrase = "qov";
  bool strong = false;
};

// Ears whose words the test decides: a final now, or one that `stop` delivers.
class ScriptedWakeSpeech final : public WakeSpeech {
public:
  // Shared between the test and the ears: the listener takes ownership of the ears, and through
  // this the test can still read the counts and change what happens next.
  struct Script {
    bool ready = true;
    bool listenThrows = false;
    int listens = 0;
    int stops = 0;
    std::optional<QString> saidOnStop;
    FinalListener onFinal;
  };
  explicit ScriptedWakeSpeech(std::shared_ptr<Script> script) : m_script(std::move(script)) {}
  QCoro::Task<bool> ensureReady() override { co_return bool(m_script->ready); }
  QCoro::Task<> listen(FinalListener onFinal) override {
    // Counted before the throw, so a failed attempt is a listen too. The test of ears that cannot
    // listen relies on this when it expects 2 after one failure and one success.
    ++m_script->listens;
    if (m_script->listenThrows) throw std::runtime_error("no microphone");
    m_script->onFinal = std::move(onFinal);
    co_return;
  }
  QCoro::Task<> stop() override {
    ++m_script->stops;
    // The words are taken out before the callback runs, so one stop delivers them and the next
    // delivers nothing. Without a listener from an earlier `listen` they stay where they are.
    if (m_script->saidOnStop && m_script->onFinal) m_script->onFinal(*std::exchange(m_script->saidOnStop, std::nullopt));
    co_return;
  }

private:
  std::shared_ptr<Script> m_script;
};

}  // namespace

class WakeMatcherTable : public ::testing::TestWithParam<MatchCase> {};

TEST_P(WakeMatcherTable, RatesTheNameAtTheStartOfWhatWasSaid) {
  const MatchCase& c = GetParam();
  const std::optional<WakeWordMatch> match = WakeWordMatcher().match(QString::fromUtf8(c.transcript));
  // Both sides must agree on whether there is a match. Once past the return below, match and
  // c.confidence both hold a value and may be dereferenced.
  ASSERT_EQ(match.has_value(), c.confidence.has_value()) << c.transcript;
  if (!match) return;
  EXPECT_NEAR(match->confidence, *c.confidence, 1e-9) << c.transcript;
  EXPECT_EQ(match->phrase, QString::fromLatin1(c.phrase));
  EXPECT_EQ(match->strong, c.strong);
}

// A greeting before the name gives 0.92, the bare name 0.75, and the name followed by words such
// as "what time is it" 0.85, while "qov lights" gives nothing. A near spelling multiplies by 0.85:
// "hey qe ov" is 0.92 * 0.85 = 0.782 and "qe ov" is 0.75 * 0.85 = 0.6375. "hal vix" keeps the full
// 0.75, since the split alone costs nothing. The name has to come first or straight after the
// greeting, so "hey there qov" does not match.
INSTANTIATE_TEST_SUITE_P(
    Cases, WakeMatcherTable,
    ::testing::Values(MatchCase{"hey qov turn on the lights", 0.92, "qov", true}, MatchCase{"qov", 0.75},
                      MatchCase{"qov what time is it", 0.85}, MatchCase{"qov is great", 0.85},
                      MatchCase{"qov lights", std::nullopt}, MatchCase{"hey qe ov", 0.92 * 0.85, "qov", true},
                      MatchCase{"qe ov", 0.75 * 0.85}, MatchCase{"qiov open the door", 0.85 * 0.85},
                      MatchCase{"I told qov", std::nullopt}, MatchCase{"hey there qov", std::nullopt},
                      MatchCase{"ok halvix", 0.92, "halvix", true}, MatchCase{"hal vix", 0.75, "halvix"}, MatchCase{"hel vix", 0.75 * 0.85, "halvix"},
                      MatchCase{"Hey, Qov!", 0.92, "qov", true}, MatchCase{"مرحبا كوف", std::nullopt},
                      MatchCase{"qovs", std::nullopt}, MatchCase{"", std::nullopt}));

TEST(WakeMatcherTest, NormalisingKeepsOnlyLatinLettersAndDigits) {
  // Accented letters are dropped, not turned into plain ones, so "Été" leaves just "t". Runs of
  // spaces shrink to one and the ends are trimmed.
  EXPECT_EQ(WakeWordMatcher::normalize("  Hey,   Qov! Été 42 "), "hey qov t 42");
  EXPECT_EQ(WakeWordMatcher::normalize("مرحبا"), "");
  // The confidence is printed with two decimals: 0.7225 becomes 0.72.
  EXPECT_EQ((WakeWordMatch{"qov", 0.7225, false}).toString(), "WakeWordMatch(qov, conf=0.72, strong=false)");
}

// Runs the real listener on scripted ears. Time passes only through `advance`, so the window, gap
// and cooldown lengths can be checked to the millisecond.
class WakeWordTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    script = std::make_shared<ScriptedWakeSpeech::Script>();
    listener = std::make_unique<AppWakeWordListener>(std::make_unique<ScriptedWakeSpeech>(script));
    wakes = std::make_unique<QSignalSpy>(listener.get(), &AppWakeWordListener::wakes);
  }
  void TearDown() override {
    // Torn down in the reverse order of SetUp: the spy before the listener it watches, and both
    // before the world beneath them.
    wakes.reset();
    listener.reset();
    TestWorld::TearDown();
  }
  void startUnmuted() {
    // The task's result is the new muted state, here false, so it is compared with an optional
    // holding false.
    ASSERT_EQ(runTask(WakeWordMute::setMuted(false)), std::optional(false));
    ASSERT_TRUE(runTask(listener->start()));
  }
  // Moves the fake clock, then runs the event loop for 5 ms of real time so that work woken by the
  // clock can finish before the test looks at the counts.
  void advance(Millis by) {
    clock.advance(by);
    QTest::qWait(5);
  }

  std::shared_ptr<ScriptedWakeSpeech::Script> script;
  std::unique_ptr<AppWakeWordListener> listener;
  std::unique_ptr<QSignalSpy> wakes;
};

// With nothing stored yet the switch loads as muted. The preference is read back after each
// toggle, as the new state must be stored as well as held in memory.
TEST_F(WakeWordTest, TheSwitchStartsMutedAndTogglingTwiceComesBack) {
  EXPECT_EQ(runTask(WakeWordMute::load()), std::optional(true));
  EXPECT_EQ(runTask(WakeWordMute::toggle()), std::optional(false));
  EXPECT_EQ(Preferences::instance().getBool(WakeWordMute::preference), std::optional(false));
  EXPECT_EQ(runTask(WakeWordMute::toggle()), std::optional(true));
  EXPECT_TRUE(WakeWordMute::muted().value());
  EXPECT_EQ(Preferences::instance().getBool(WakeWordMute::preference), std::optional(true));
}

TEST_F(WakeWordTest, MutedItNeverListensAndUnmutingArmsIt) {
  // Starting while muted still succeeds; the listener stays unarmed and opens its first window
  // when the switch changes.
  ASSERT_TRUE(runTask(listener->start()));
  EXPECT_FALSE(listener->isArmed());
  EXPECT_EQ(script->listens, 0);
  // This asks only whether the task gave a result. The result itself is false, and the assertion
  // still passes.
  ASSERT_TRUE(runTask(WakeWordMute::setMuted(false)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return script->listens == 1; }, 2000));
  EXPECT_TRUE(listener->isArmed());
  ASSERT_TRUE(runTask(WakeWordMute::setMuted(true)));
  EXPECT_FALSE(listener->isArmed());
  advance(AppWakeWordListener::kWindow);
  // One second is longer than the 400 ms gap between windows, so a window wrongly due to reopen
  // would have been counted by now.
  advance(Millis(1000));
  EXPECT_EQ(script->listens, 1) << "no window while muted";
}

TEST_F(WakeWordTest, AnEmptyWindowTimesOutThenTheNextOpens400msLater) {
  startUnmuted();
  ASSERT_EQ(script->listens, 1);
  // Each limit is tested from both sides: no stop 1 ms before the window's end and one stop at it,
  // then no new window after 399 ms and one after 400.
  advance(AppWakeWordListener::kWindow - Millis(1));
  EXPECT_EQ(script->stops, 0);
  advance(Millis(1));
  EXPECT_EQ(script->stops, 1) << "the window is stopped at its end";
  advance(Millis(399));
  EXPECT_EQ(script->listens, 1);
  advance(Millis(1));
  EXPECT_EQ(script->listens, 2);
  EXPECT_EQ(wakes->count(), 0);
}

TEST_F(WakeWordTest, TheFinalThatTheWindowsStopDeliversWakes) {
  startUnmuted();
  // These words arrive from inside `stop`, when the window has already ended, so the listener must
  // still accept a final at that point.
  script->saidOnStop = QStringLiteral("hey qov, turn on the lights");
  advance(AppWakeWordListener::kWindow);
  ASSERT_EQ(wakes->count(), 1);
  const auto match = wakes->at(0).at(0).value<WakeWordMatch>();
  EXPECT_EQ(match.phrase, "qov");
  EXPECT_TRUE(match.strong);
  EXPECT_FALSE(listener->isArmed());
}

TEST_F(WakeWordTest, AfterAWakeTheNextWindowWaitsForTheCooldownEvenOnAnImmediateResume) {
  startUnmuted();
  script->onFinal(QStringLiteral("qov"));
  QTest::qWait(5);
  ASSERT_EQ(wakes->count(), 1);
  ASSERT_EQ(script->listens, 1);
  // Started without waiting for it, because it finishes only after the cooldown and the test has
  // to move the clock through that itself.
  auto resumed = startVoid(listener->resume());
  advance(AppWakeWordListener::kCooldown - Millis(1));
  EXPECT_EQ(script->listens, 1);
  advance(Millis(1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return script->listens == 2; }, 2000));
  EXPECT_TRUE(resumed.done());

  // Muted during the cooldown: no window opens.
  script->onFinal(QStringLiteral("hey halvix"));
  QTest::qWait(5);
  ASSERT_EQ(wakes->count(), 2);
  auto again = startVoid(listener->resume());
  // The resume is still waiting out its cooldown here, so the mute state has to be looked at again
  // when the wait ends, not just when it begins.
  ASSERT_TRUE(runTask(WakeWordMute::setMuted(true)));
  advance(AppWakeWordListener::kCooldown);
  advance(AppWakeWordListener::kWindow);
  EXPECT_EQ(script->listens, 2);
  EXPECT_FALSE(listener->isArmed());
}

TEST_F(WakeWordTest, SpeechThatIsNotTheWakeWordStartsTheNextWindowAtOnce) {
  startUnmuted();
  // The clock is not advanced after this, so the second window cannot be the one that follows the
  // 400 ms gap.
  script->onFinal(QStringLiteral("what a nice day, qov"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return script->listens == 2; }, 2000));
  EXPECT_EQ(wakes->count(), 0);
}

TEST_F(WakeWordTest, EarsThatCannotListenLeaveItUnarmedUntilTheNextResume) {
  script->listenThrows = true;
  startUnmuted();
  EXPECT_FALSE(listener->isArmed());
  script->listenThrows = false;
  // An explicit resume is what tries the ears again after the failure. The failed attempt was
  // counted, hence 2 listens below.
  ASSERT_TRUE(runTask(listener->resume()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return listener->isArmed() && script->listens == 2; }, 2000));

  script->ready = false;
  // Muting and unmuting makes the listener arm afresh, and this time `ensureReady` answers false.
  ASSERT_TRUE(runTask(WakeWordMute::setMuted(true)));
  ASSERT_TRUE(runTask(WakeWordMute::setMuted(false)));
  QTest::qWait(5);
  EXPECT_FALSE(listener->isArmed()) << "ears that do not get ready are not listened through";
}

TEST_F(WakeWordTest, TheButtonFollowsTheSwitchTogglesItAndIsPicturedInEachLook) {
  WakeWordMuteButton button;
  EXPECT_EQ(button.objectName(), "wake-word-mute-toggle");
  ASSERT_TRUE(QTest::qWaitFor([] { return true; }, 10));
  EXPECT_TRUE(button.showsMuted());
  EXPECT_EQ(button.toolTip(), HalvixTexts::current().text(tx::wakeWordListeningOffTooltip));
  EXPECT_EQ(button.iconSize(), QSize(22, 22));
  QTest::mousePress(&button, Qt::LeftButton);
  QTest::mouseRelease(&button, Qt::LeftButton);
  // The click starts a toggle that finishes later, so the new look is waited for.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !button.showsMuted(); }, 2000));
  EXPECT_FALSE(WakeWordMute::muted().value());
  EXPECT_EQ(button.toolTip(), HalvixTexts::current().text(tx::wakeWordListeningOnTooltip));
  ASSERT_TRUE(runTask(WakeWordMute::setMuted(true)));
  EXPECT_TRUE(button.showsMuted()) << "a change made elsewhere shows at once";

  LookShots shots(clock);
  for (const bool muted : {false, true}) {
    // Set before the picture is taken, since the button built for it shows the state of the
    // switch.
    ASSERT_TRUE(runTask(WakeWordMute::setMuted(muted)));
    shots.take("wake_word", muted ? "mute_button_muted" : "mute_button_listening",
               [] { return new WakeWordMuteButton(22); }, QSize(44, 44),
               {.parts = {"wake-word-mute-toggle"}, .unmirrored = true});
  }
}
