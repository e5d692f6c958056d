// The platform's voice for real: espeak-ng speaks a reply with a long pause
// and a whispered part into a real-time fake output, whose level meter
// shows the silence, the quieter whisper, and how soon a stop is heard.

#include "support/test_world.h"
#include "tts/tts_fakes.h"
#include "voice_ai/speech_support.h"

#include "core/voice_assist/tts/engines/neural_tts_engine.h"
#include "core/voice_assist/tts/engines/system_tts_engine.h"
#include "core/voice_assist/tts/voice_tts_service.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

struct Reading {
  double dbfs;
  qint64 stream;   // ms into its utterance
  qint64 arrived;  // ms since the meter started
};

struct Meter {
  Meter() { since.start(); }
  QElapsedTimer since;
  std::vector<Reading> readings;
};

bool loud(const Reading& r) { return r.dbfs > -50.0; }

double median(std::vector<double> values) {
  if (values.empty()) return -INFINITY;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

class EspeakSpeechTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    if (!SpeechSupport::hasGstElement("espeak")) GTEST_SKIP() << "GStreamer's espeak element is not installed";
    // The voice plays in real time, and the pauses wait on the same clock.
    Clock::setInstance(nullptr);
  }
  void TearDown() override { Clock::setInstance(&clock); }

  std::unique_ptr<VoiceTtsService> realVoice() {
    auto meter = m_meter;
    return std::make_unique<VoiceTtsService>(
        [meter](TtsEngineKind kind) -> std::unique_ptr<TtsEngine> {
          if (kind != TtsEngineKind::system) return std::make_unique<BackendTtsEngine>();
          return std::make_unique<SystemTtsEngine>(
              createSystemSpeechHandle(QStringLiteral("fakesink sync=true"), [meter](double dbfs, Millis at) {
                meter->readings.push_back(Reading{dbfs, at.count(), meter->since.elapsed()});
              }));
        },
        fixedSpeechEvents(SpeechEventConfig().copyWith({.intensity = 0.0})));
  }

  std::shared_ptr<Meter> m_meter = std::make_shared<Meter>();
};

TEST_F(EspeakSpeechTest, ALongPauseIsSilentAndTheWhisperIsQuieter) {
  auto tts = realVoice();
  const auto spoken = runTask(tts->speakFor("The kitchen light is on and the door is locked. [PAUSE_LONG] "
                                            "[WHISPER] And the garden lights are off for the night.",
                                            QString("en-US")),
                              Millis(30000));
  ASSERT_EQ(spoken, std::optional<bool>(true));
  QTest::qWait(100);  // the last readings are queued behind the end
  const std::vector<Reading>& r = m_meter->readings;
  ASSERT_GT(r.size(), 10u);
  // The two utterances: split where the readings stop for longest.
  std::size_t split = 1;
  for (std::size_t i = 1; i < r.size(); ++i) {
    if (r[i].arrived - r[i - 1].arrived > r[split].arrived - r[split - 1].arrived) split = i;
  }
  std::vector<double> first, second;
  qint64 lastLoudFirst = -1, firstLoudSecond = -1;
  for (std::size_t i = 0; i < r.size(); ++i) {
    if (!loud(r[i])) continue;
    if (i < split) {
      first.push_back(r[i].dbfs);
      lastLoudFirst = r[i].arrived;
    } else {
      second.push_back(r[i].dbfs);
      if (firstLoudSecond < 0) firstLoudSecond = r[i].arrived;
    }
  }
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_GE(firstLoudSecond - lastLoudFirst, 700) << "the silence before the whispered segment";
  EXPECT_GE(median(first) - median(second), 6.0) << "whispered: " << median(second) << " dB against " << median(first);
}

TEST_F(EspeakSpeechTest, AStopSilencesTheVoiceAtOnce) {
  auto tts = realVoice();
  std::optional<bool> spoken;
  auto run = [&]() -> QCoro::Task<> {
    spoken = co_await tts->speakFor(
        "Here is the weather for the whole week ahead, starting with Monday, which will be sunny and warm, then "
        "Tuesday with light rain in the afternoon, and a cooler Wednesday with strong winds from the north.",
        QString("en"));
  };
  auto task = run();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !m_meter->readings.empty(); }, 10000)) << "the voice never started";
  QTest::qWait(400);
  // Each reading is made as its sound goes to the real-time output, so
  // nothing may be measured later than 100 ms after the stop.
  const qint64 stoppedAt = m_meter->since.elapsed();
  ASSERT_TRUE(runTask(tts->stop()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return spoken.has_value(); }, 3000)) << "the speech did not give up";
  QTest::qWait(300);
  qint64 lastHeard = 0;
  for (const Reading& r : m_meter->readings) {
    if (loud(r)) lastHeard = std::max(lastHeard, r.arrived);
  }
  EXPECT_LE(lastHeard, stoppedAt + 100) << "the voice went on after the stop";
}
