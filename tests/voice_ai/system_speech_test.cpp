// The system voice and recogniser on the real engines: espeak-ng speaks a
// reply into a fake output that measures it, and the recogniser hears
// commands that espeak-ng spoke into WAV files in place of the microphone.

#include "support/test_world.h"
#include "voice_ai/speech_support.h"
#include "voice_ai/voice_fakes.h"

#include "core/voice_assist/voice_command_matcher.h"
#include "features/voice_ai/speech/stt_engine.h"
#include "features/voice_ai/speech/voice_stt_service.h"
#include "core/voice_assist/tts/engines/neural_tts_engine.h"
#include "core/voice_assist/tts/engines/system_tts_engine.h"
#include "core/voice_assist/tts/voice_tts_service.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Runs real speech engines inside the test world and judges them by what comes out. For the voice,
// a fake output reports loudness readings that are gathered in a shared record, from which the
// tests read how loud and how long the speech was. For the recogniser, a spoken WAV file takes the
// place of the microphone and the final text goes on to the command matcher. The fixture has to
// take the fake clock away first, since the engines wait on real time. Tests that need a GStreamer
// element or espeak-ng skip themselves when it is not installed.
struct Heard {
  double loudest = -INFINITY;
  Millis last{0};
  int readings = 0;
};

// A speech service whose only voice is the system one, into `sink`.
std::unique_ptr<VoiceTtsService> systemVoiceInto(QString sink, std::shared_ptr<Heard> heard) {
  // Both lambdas keep their own copies of the sink and the shared pointer, so a reading that
  // arrives late still has a record to write to.
  return std::make_unique<VoiceTtsService>([sink, heard](TtsEngineKind kind) -> std::unique_ptr<TtsEngine> {
    if (kind != TtsEngineKind::system) return std::make_unique<BackendTtsEngine>();
    return std::make_unique<SystemTtsEngine>(createSystemSpeechHandle(sink, [heard](double dbfs, Millis at) {
      // The record starts at minus infinity, so the first reading replaces it whatever its level.
      heard->loudest = std::max(heard->loudest, dbfs);
      heard->last = std::max(heard->last, at);
      ++heard->readings;
    }));
  });
}

class SystemSpeechTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    // The engines run on real time; only the app's own waits are faked.
    Clock::setInstance(nullptr);
  }
  void TearDown() override {
    // Puts the fixture's fake clock back, undoing the change made in SetUp, before looking for
    // leftover files.
    Clock::setInstance(&clock);
    expectNoVoiceFilesLeft();
  }
};

TEST_F(SystemSpeechTest, TheSystemVoiceSpeaksAReplyAudiblyForAboutItsLength) {
  if (!SpeechSupport::hasGstElement("espeak")) GTEST_SKIP() << "GStreamer's espeak element is not installed";
  auto heard = std::make_shared<Heard>();
  // With sync=false the sink does not wait for the clock, so the test need not last as long as the
  // speech.
  auto tts = systemVoiceInto(QStringLiteral("fakesink sync=false"), heard);
  // Ten words at the voice's 175 words a minute: about 3.4 s.
  const QString reply = QStringLiteral("Your kitchen light is on and the front door is locked.");
  const auto spoken = runTask(tts->speakFor(reply, QStringLiteral("en-US")), Millis(20000));
  ASSERT_EQ(spoken, std::optional<bool>(true));
  QTest::qWait(50);  // the last readings are queued behind the end
  // If no reading came at all, the loudest value is still minus infinity and this fails as well.
  EXPECT_GT(heard->loudest, -40.0);
  // The bounds are half and about twice the estimated 3.4 s, wide enough for pauses but not for a
  // reply that is cut short or said several times.
  EXPECT_GE(heard->last.count(), 1700);
  EXPECT_LE(heard->last.count(), 7000);
}

TEST_F(SystemSpeechTest, StopCutsOffTheVoiceAndTheSpeechGivesUp) {
  if (!SpeechSupport::hasGstElement("espeak")) GTEST_SKIP() << "GStreamer's espeak element is not installed";
  auto heard = std::make_shared<Heard>();
  // A real-time output, so the speech lasts as long as it sounds.
  auto tts = systemVoiceInto(QStringLiteral("fakesink sync=true"), heard);
  const QString reply = QStringLiteral(
      "Here is the weather for the whole week ahead, starting with Monday, which will be sunny and warm, then "
      "Tuesday with light rain in the afternoon, and a cooler Wednesday with strong winds from the north.");
  QElapsedTimer elapsed;
  elapsed.start();
  std::optional<bool> spoken;
  bool done = false;
  // The closure stays in a named variable because the coroutine reaches its captures through it
  // after every suspension; a temporary would be gone by the time the speech ends.
  auto run = [&]() -> QCoro::Task<> {
    spoken = co_await tts->speakFor(reply, QStringLiteral("en"));
    done = true;
  };
  auto task = run();
  // The stop has to hit a voice that is already sounding, so the first reading is awaited before
  // it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return heard->readings > 0; }, 10000)) << "the voice never started";
  QTest::qWait(300);
  ASSERT_TRUE(runTask(tts->stop()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 3000)) << "the speech did not give up";
  // At 175 words a minute the 36 words would take about 12 s, so an end within 5 s of the start
  // can only come from the stop.
  EXPECT_LT(elapsed.elapsed(), 5000);
  EXPECT_LT(heard->last.count(), 3000) << "the voice went on after the stop";
}

// One command to speak and what the matcher should make of it. A null direction means the command
// carries none, and that check is then left out.
struct CommandCase {
  const char* spoken;
  const char* intent;
  const char* direction;
};

// WithParamInterface adds only the parameter, since the fixture already brings the gtest base
// class with it.
class SystemRecogniserTable : public SystemSpeechTest, public ::testing::WithParamInterface<CommandCase> {};

// Holds more phrases than the table speaks, so the recogniser has to choose among them and not
// just confirm the one it was given.
const QStringList commandPhrases = {"scroll down", "scroll up", "go back", "open settings",
                                    "turn on the kitchen light"};

TEST_P(SystemRecogniserTable, HearsTheSpokenCommandAndTheMatcherActsOnIt) {
  if (!SpeechSupport::hasGstElement("pocketsphinx")) GTEST_SKIP() << "GStreamer's pocketsphinx element is not installed";
  if (!SpeechSupport::hasEspeakProgram()) GTEST_SKIP() << "espeak-ng is not installed";
  const CommandCase& c = GetParam();
  // Declared before the service, so the folder and its WAV file are removed only after the service
  // that reads them is gone.
  QTemporaryDir voices;
  const QString wav = voices.filePath(QStringLiteral("command.wav"));
  ASSERT_TRUE(SpeechSupport::speakToWav(QString::fromLatin1(c.spoken), wav));

  // Every other engine kind is made unavailable, which leaves the system recogniser as the one
  // that can produce the text.
  VoiceSttService stt([wav](SttEngineKind kind) -> std::unique_ptr<SttEngine> {
    if (kind == SttEngineKind::system) return createSystemSttEngine(SpeechSupport::wavSource(wav));
    return createUnavailableSttEngine(kind);
  });
  stt.setPreferredLocale(QStringLiteral("en-US"));
  stt.setPhrases(commandPhrases);
  ASSERT_EQ(runTask(stt.ensureReady(), Millis(10000)), std::optional<bool>(true));
  QStringList finals;
  ASSERT_TRUE(runTask(stt.listen([&](const QString& text) { finals << text; }, {}), Millis(10000)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !finals.isEmpty(); }, 15000)) << "nothing was heard";
  // The text must match the phrase exactly, in lower case and without punctuation, because it is
  // passed on to the matcher as it is.
  EXPECT_EQ(finals.front(), QString::fromLatin1(c.spoken));

  const auto command = matchVoiceCommand(finals.front(), true, true);
  ASSERT_TRUE(command.has_value());
  EXPECT_EQ(command->intent, QString::fromLatin1(c.intent));
  if (c.direction) {
    EXPECT_EQ(command->args.value("direction").toString(), QString::fromLatin1(c.direction));
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, SystemRecogniserTable,
                         ::testing::Values(CommandCase{"scroll down", "scroll", "down"},
                                           CommandCase{"scroll up", "scroll", "up"},
                                           CommandCase{"go back", "go_back", nullptr}));

// The refusal comes in two ways: ensureReady returns false and hands over a message with the
// language's own name, while listening in spite of that throws.
TEST_F(SystemSpeechTest, ALanguageWithoutAModelIsRefusedWithItsName) {
  VoiceSttService stt;
  stt.setPreferredLocale(QStringLiteral("fa-IR"));
  QString error;
  const auto ready = runTask(stt.ensureReady([&](const QString& e) { error = e; }), Millis(10000));
  ASSERT_EQ(ready, std::optional<bool>(false));
  EXPECT_TRUE(error.contains("فارسی")) << error.toStdString();
  EXPECT_THROW(runTask(stt.listen({}, {}), Millis(10000)), std::runtime_error);
}

// The choice is stored as the text "whisper", and a second service, built after the choice was
// saved, has to pick it up from there.
TEST_F(SystemSpeechTest, TheEngineKindTheUserPickedIsSavedAndTriedFirst) {
  VoiceSttService stt;
  stt.setEngineKind(SttEngineKind::whisper);
  EXPECT_EQ(Preferences::instance().getString(VoiceSttService::enginePreference), std::optional<QString>("whisper"));
  VoiceSttService later;
  stt.setPreferredLocale(QStringLiteral("de-DE"));
  QString error;
  EXPECT_EQ(runTask(later.ensureReady([&](const QString& e) { error = e; }), Millis(10000)), std::optional<bool>(false));
  // Failing to get ready does not move the service to another kind; the user's choice stands.
  EXPECT_EQ(later.engineKind(), SttEngineKind::whisper);
  EXPECT_FALSE(error.isEmpty());
}

}  // namespace
