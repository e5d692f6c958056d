// Preparing and speaking replies: the speech events of a long reply, and a
// reply with markup through espeak-ng until its first sound reaches the
// output (it must start inside a conversational pause).

#include "core/runtime/async.h"
#include "core/runtime/service_owner.h"
#include "core/voice_assist/tts/engines/neural_tts_engine.h"
#include "core/voice_assist/tts/engines/system_tts_engine.h"
#include "core/voice_assist/tts/speech_events/speech_event_processor.h"
#include "core/voice_assist/tts/voice_tts_service.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <memory>
#include <vector>

namespace {

// The condition is asked once more after the loop, so one met in the last round counts even if the
// limit has passed. With a condition that is never true this simply runs events for the given
// time. It is called repeatedly, so it should be cheap.
template <typename Done>
bool spin(Done done, int limitMs) {
  QElapsedTimer waited;
  waited.start();
  while (!done() && waited.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

// About two hundred words in twelve sentences, as an assistant answers.
QString longReply() {
  const QString sentence = QStringLiteral(
      "The kitchen light is on, the front door is locked, and the heating will reach twenty degrees within the hour. ");
  QString out;
  // The sentence ends in a space, so the copies stay apart: 10 × 20 words make 200.
  for (int i = 0; i < 10; ++i) out += sentence;
  return out;
}

void BM_SpeechEventsProcess(benchmark::State& state) {
  const QString reply = longReply();
  const SpeechEventConfig config;  // the assistant style, as stored when nothing is
  // A new seed for each pass (1, 2, 3 …) spreads the time over different random choices, and
  // starting from 1 repeats the same series in each run.
  std::uint64_t seed = 1;
  for (auto _ : state) {
    ProcessedSpeech speech = SpeechEventProcessor::process(reply, config, QStringLiteral("en-US"), seed++);
    benchmark::DoNotOptimize(speech);
  }
}
BENCHMARK(BM_SpeechEventsProcess)->Unit(benchmark::kMicrosecond);

void BM_SpeakSegmentedFirstAudio(benchmark::State& state) {
  const QString reply = QStringLiteral(
      "Sure, [EMPHASIS] the kitchen light is on right now. [PAUSE_SHORT] The front door is locked, [SOFT] and the heating "
      "is at twenty degrees.");
  // The engine's level callback writes to this by reference, so it is declared before the service
  // and outlives it.
  bool heard = false;
  auto tts = std::make_unique<VoiceTtsService>(
      [&heard](TtsEngineKind kind) -> std::unique_ptr<TtsEngine> {
        if (kind != TtsEngineKind::system) return std::make_unique<BackendTtsEngine>();
        // The sink discards the sound but keeps to the clock, so buffers pass at playing speed.
        // Only a level above -50 dBFS counts, so leading silence is not taken for speech; once
        // set, the flag stays set until the next iteration clears it.
        return std::make_unique<SystemTtsEngine>(createSystemSpeechHandle(
            QStringLiteral("fakesink sync=true"), [&heard](double dbfs, Millis) { heard = heard || dbfs > -50.0; }));
      },
      []() -> QCoro::Task<SpeechEventConfig> { co_return SpeechEventConfig(); });
  // Holds the task of each reply until the function returns, so none is dropped while its speech
  // is being stopped.
  std::vector<QCoro::Task<bool>> spoken;
  for (auto _ : state) {
    heard = false;
    QElapsedTimer took;
    took.start();
    spoken.push_back(tts->speakFor(reply, QStringLiteral("en-US")));
    if (!spin([&] { return heard; }, 5000)) {
      state.SkipWithError("the system voice is not installed");
      // Skipping does not end a range loop by itself, so the break is needed.
      break;
    }
    state.SetIterationTime(double(took.nsecsElapsed()) / 1e9);
    fireAndForget(tts->stop(), QStringLiteral("bench.stop"));
    // Gives the stop 150 ms to take effect, so that late sound from this reply does not set the
    // flag for the next one. The time is already recorded.
    spin([] { return false; }, 150);
  }
  // Lets the work left by the last stop run before the service is destroyed.
  spin([] { return false; }, 300);
}
BENCHMARK(BM_SpeakSegmentedFirstAudio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
