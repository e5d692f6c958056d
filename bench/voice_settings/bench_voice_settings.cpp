// The voice picker's first paint on this computer's own voices (espeak-ng
// lists about 130): from building the page, through reading the voices and
// the chains, to the first picture of the page with all the system voices
// shown (those the page has made: it makes them as it scrolls to them).

#include "core/runtime/service_owner.h"
#include "features/settings/presentation/voice/tts_voice_picker_screen.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>

#include <memory>

namespace {

// Waits as the program's event loop does, asleep until the next event: a
// loop that spins keeps the core from the espeak-ng the page is waiting for.
template <typename Done>
bool spinPicker(Done done, int limitMs) {
  QElapsedTimer waited;
  waited.start();
  QTimer look;
  look.start(20);
  while (!done() && waited.elapsed() < limitMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  return done();
}

void BM_VoicePickerFirstPaint(benchmark::State& state) {
  qsizetype voices = 0;
  for (auto _ : state) {
    QElapsedTimer took;
    took.start();
    auto page = std::make_unique<TtsVoicePickerScreen>();
    if (!spinPicker([&] { return !page->loading(); }, 10000)) {
      state.SkipWithError("the voices were not read");
      break;
    }
    page->setVoiceCardsOpen(true, true);
    page->setShowAllSystemVoices(true);
    page->resize(520, 1400);
    page->show();
    const QImage picture = page->grab().toImage();
    state.SetIterationTime(double(took.nsecsElapsed()) / 1e9);
    benchmark::DoNotOptimize(picture);
    voices = page->systemVoices().size();
    page.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  state.counters["system_voices"] = double(voices);
}
BENCHMARK(BM_VoicePickerFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
