// The voice pages on this computer's own engines: espeak-ng speaks the
// picker's test into a real-time fake output, and the engine page's test
// on pocketsphinx hears a WAV file that espeak-ng spoke.

#include "voice_settings_world.h"

#include "voice_ai/speech_support.h"

#include "core/design_system/widgets/halvix_inputs.h"
#include "core/voice_assist/tts/engines/system_speech_port.h"
#include "features/settings/presentation/voice/stt_engine_detail_screen.h"
#include "features/settings/presentation/voice/tts_voice_picker_screen.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

// Runs the pages against real speech engines. The world's own clock is taken out for the length of
// a test, so the tests below wait with qWaitFor in real time and build their pages directly,
// without the world's helpers for opening and driving them.
class RealVoiceEnginesTest : public VoiceSettingsWorld {
protected:
  void SetUp() override {
    // The base runs first; its clock can be taken out only after that.
    VoiceSettingsWorld::SetUp();
    // The engines run in real time.
    Clock::setInstance(nullptr);
  }
  void TearDown() override {
    // The world's clock goes back in before the base tears down, so the base ends in the state its
    // own set-up left.
    Clock::setInstance(&clock);
    VoiceSettingsWorld::TearDown();
  }
};

TEST_F(RealVoiceEnginesTest, EspeakSpeaksThePickersTestAboveMinusFortyDbfs) {
  if (!SpeechSupport::hasGstElement("espeak")) GTEST_SKIP() << "GStreamer's espeak element is not installed";
  // Minus infinity lies below any measured level, so the first reading replaces it. If no sound is
  // produced it stays there and the final check fails.
  auto loudest = std::make_shared<double>(-INFINITY);
  TtsVoicePickerScreen page([loudest](TtsEngineKind kind) -> std::unique_ptr<TtsEngine> {
    // Kinds other than system get their usual engine; only the system voice has its output
    // replaced.
    if (kind != TtsEngineKind::system) return buildTtsEngine(kind);
    // The sink discards the sound but, with sync on, takes it at playing speed, so no sound card
    // is needed. The callback keeps the loudest level: readings of -55, -32 and -48 leave -32.
    return std::make_unique<SystemTtsEngine>(createSystemSpeechHandle(
        QStringLiteral("fakesink sync=true"), [loudest](double dbfs, Millis) { *loudest = std::max(*loudest, dbfs); }));
  });
  page.resize(520, 1200);
  page.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page.loading(); }, 15000));
  EXPECT_GT(page.systemVoices().size(), 10) << "espeak-ng's voices are listed";
  page.setLanguage(QStringLiteral("en"));
  // Deletes the widgets that the language change has replaced, so the lookup below can't return an
  // old one.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  find<HalvixTextField>(&page, "tts-test-text")->setText(QStringLiteral("The kitchen light is on."));
  click(find(&page, "tts-test"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return *loudest > -40.0; }, 15000)) << "loudest " << *loudest << " dBFS";
}

TEST_F(RealVoiceEnginesTest, TheEnginePagesTestOnPocketsphinxShowsATranscript) {
  if (!SpeechSupport::hasGstElement("pocketsphinx")) GTEST_SKIP() << "GStreamer's pocketsphinx element is not installed";
  if (!SpeechSupport::hasEspeakProgram()) GTEST_SKIP() << "espeak-ng is not installed";
  QTemporaryDir voices;
  const QString wav = voices.filePath(QStringLiteral("hello.wav"));
  ASSERT_TRUE(SpeechSupport::speakToWav(QStringLiteral("hello world"), wav));
  // The path is captured by value because the builder is kept by the page and called later, when
  // Test is pressed.
  SttEngineDetailScreen page(SttEngineKind::system, [wav](SttEngineKind) {
    return createSystemSttEngine(SpeechSupport::wavSource(wav));
  });
  page.resize(520, 1200);
  page.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page.loading(); }, 15000));
  page.pickLocale(QStringLiteral("en-US"));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  click(find(&page, "stt-detail-test"));
  // Ends on a transcript or an error, whichever comes first, so a failing engine is reported at
  // once with its message instead of running out the time.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page.transcript().isEmpty() || page.testError(); }, 20000));
  EXPECT_FALSE(page.testError().has_value()) << page.testError().value_or("").toStdString();
  EXPECT_FALSE(page.transcript().isEmpty());
  EXPECT_FALSE(textsOf(&page, "stt-detail-transcript").isEmpty());
}
