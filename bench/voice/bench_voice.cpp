// The system voice and recogniser against a conversational pause:
// BM_SpeakFirstAudio is a 20-word reply from the call to its first audio at
// the output (it should stay under 200 ms, the pause people leave before an
// answer); BM_RecognizeCommand2s is two seconds of spoken command decoded
// from a WAV (under 1,000 ms, so an answer can begin within a second of the
// release).

#include "core/runtime/async.h"
#include "core/runtime/child_process.h"
#include "core/runtime/service_owner.h"
#include "features/voice_ai/speech/stt_engine.h"
#include "features/voice_ai/speech/voice_stt_service.h"
#include "core/voice_assist/tts/engines/neural_tts_engine.h"
#include "core/voice_assist/tts/engines/system_tts_engine.h"
#include "core/voice_assist/tts/voice_tts_service.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

// Turns the event loop until `done`, at most `limitMs`.
template <typename Done>
bool spin(Done done, int limitMs) {
  QElapsedTimer waited;
  waited.start();
  while (!done() && waited.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

void BM_SpeakFirstAudio(benchmark::State& state) {
  const QString reply = QStringLiteral(
      "The kitchen light is on, the front door is locked, and the living room is at twenty two degrees right now.");
  bool heard = false;
  auto tts = std::make_unique<VoiceTtsService>([&heard](TtsEngineKind kind) -> std::unique_ptr<TtsEngine> {
    if (kind != TtsEngineKind::system) return std::make_unique<BackendTtsEngine>();
    return std::make_unique<SystemTtsEngine>(
        createSystemSpeechHandle(QStringLiteral("fakesink sync=true"), [&heard](double, Millis) { heard = true; }));
  });
  // Each speech runs to its stop; the tasks live until the benchmark ends.
  std::vector<QCoro::Task<bool>> spoken;
  for (auto _ : state) {
    heard = false;
    QElapsedTimer took;
    took.start();
    spoken.push_back(tts->speakFor(reply, QStringLiteral("en")));
    if (!spin([&] { return heard; }, 5000)) {
      state.SkipWithError("the system voice is not installed");
      break;
    }
    state.SetIterationTime(double(took.nsecsElapsed()) / 1e9);
    fireAndForget(tts->stop(), QStringLiteral("bench.stop"));
    spin([] { return false; }, 120);
  }
  spin([] { return false; }, 300);
}
BENCHMARK(BM_SpeakFirstAudio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_RecognizeCommand2s(benchmark::State& state) {
  QTemporaryDir dir;
  const QString wav = dir.filePath(QStringLiteral("command.wav"));
  // About two seconds of speech at a slow, clear pace.
  const ChildProcess::Result said = ChildProcess::run(
      {QStringLiteral("espeak-ng"), QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-s"), QStringLiteral("120"),
       QStringLiteral("-w"), wav, QStringLiteral("please scroll down and then go back")},
      Millis(20000));
  if (!said.finished || said.exitCode != 0) {
    state.SkipWithError("espeak-ng is not installed");
    return;
  }
  std::vector<QCoro::Task<>> listens;
  std::vector<std::unique_ptr<VoiceSttService>> services;
  for (auto _ : state) {
    services.push_back(std::make_unique<VoiceSttService>([wav](SttEngineKind kind) -> std::unique_ptr<SttEngine> {
      if (kind == SttEngineKind::system)
        return createSystemSttEngine(QStringLiteral("filesrc location=\"%1\" ! wavparse").arg(wav));
      return createUnavailableSttEngine(kind);
    }));
    VoiceSttService& stt = *services.back();
    stt.setPreferredLocale(QStringLiteral("en-US"));
    // Hold-to-talk listens for the app's commands.
    stt.setPhrases({QStringLiteral("please scroll down and then go back"), QStringLiteral("scroll down"),
                    QStringLiteral("go back"), QStringLiteral("scroll up"), QStringLiteral("open settings")});
    QString heard;
    bool done = false;
    QElapsedTimer took;
    took.start();
    listens.push_back(stt.listen([&](const QString& text) {
      heard = text;
      done = true;
    }, {}));
    if (!spin([&] { return done; }, 10000)) {
      state.SkipWithError("the system recogniser is not installed");
      break;
    }
    state.SetIterationTime(double(took.nsecsElapsed()) / 1e9);
    benchmark::DoNotOptimize(heard);
    stt.stop();
  }
  spin([] { return false; }, 300);
}
BENCHMARK(BM_RecognizeCommand2s)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
