// The wake word heard for real: espeak-ng says a sentence into a WAV file,
// the system recogniser hears it in place of the microphone, and the
// listener wakes only when the name was said.

#include "support/test_world.h"
#include "voice_ai/speech_support.h"

#include "core/voice_assist/wake/app_wake_word_listener.h"
#include "core/voice_assist/wake/wake_word_mute.h"
#include "features/voice_ai/speech/voice_stt_service.h"
#include "features/voice_ai/wake/wake_speech_stt.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct SpokenCase {
  // As espeak-ng is to say it: the name "qov" rhymes with "cove".
  const char* spoken;
  bool wakes;
};

class WakeRecogniserTable : public TestWorld, public ::testing::WithParamInterface<SpokenCase> {};

TEST_P(WakeRecogniserTable, TheListenerWakesOnlyOnTheNameSaidAloud) {
  if (!SpeechSupport::hasGstElement("pocketsphinx")) GTEST_SKIP() << "GStreamer's pocketsphinx element is not installed";
  if (!SpeechSupport::hasEspeakProgram()) GTEST_SKIP() << "espeak-ng is not installed";
  const SpokenCase& c = GetParam();
  QTemporaryDir voices;
  const QString wav = voices.filePath(QStringLiteral("said.wav"));
  ASSERT_TRUE(SpeechSupport::speakToWav(QString::fromLatin1(c.spoken), wav));

  auto stt = std::make_unique<VoiceSttService>([wav](SttEngineKind kind) -> std::unique_ptr<SttEngine> {
    if (kind == SttEngineKind::system) return createSystemSttEngine(SpeechSupport::wavSource(wav));
    return createUnavailableSttEngine(kind);
  });
  stt->setPreferredLocale(QStringLiteral("en-US"));
  AppWakeWordListener listener(createWakeSpeech(std::move(stt)));
  QSignalSpy wakes(&listener, &AppWakeWordListener::wakes);
  ASSERT_EQ(runTask(WakeWordMute::setMuted(false)), std::optional(false));
  ASSERT_TRUE(runTask(listener.start(), Millis(10000)));
  ASSERT_TRUE(listener.isArmed());
  if (c.wakes) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return wakes.count() == 1; }, 15000)) << "the name was not heard";
    const auto match = wakes.at(0).at(0).value<WakeWordMatch>();
    EXPECT_EQ(match.phrase, "qov");
    EXPECT_TRUE(match.strong);
    EXPECT_FALSE(listener.isArmed());
  } else {
    QTest::qWait(3000);  // the whole sentence is heard well within this
    EXPECT_EQ(wakes.count(), 0);
    EXPECT_TRUE(listener.isArmed());
  }
}

INSTANTIATE_TEST_SUITE_P(Spoken, WakeRecogniserTable,
                         ::testing::Values(SpokenCase{"hey kove, turn on the lights", true},
                                           SpokenCase{"turn on the lights", false},
                                           SpokenCase{"the cover of the book is blue", false},
                                           SpokenCase{"hey google, play some music", false}));

}  // namespace
