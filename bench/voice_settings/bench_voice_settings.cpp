// The voice picker's first paint on this computer's own voices (espeak-ng
// lists about 130): the page opened with its voice cards open and every
// system voice asked for, from building the page, through reading the voices
// and the chains, to the window's picture of the page with the voices in
// view painted (the page makes the rest as it scrolls to them).

#include "../common/window_paint.h"

#include "core/runtime/service_owner.h"
#include "features/settings/presentation/voice/tts_voice_picker_screen.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QLayout>
#include <QScrollArea>
#include <QTimer>
#include <QWindow>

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

// The lowest robotic voice row that stands in the page's view: the one the
// window paints last of the voices the user sees.
QWidget* lastVoiceInView(const QWidget* page) {
  auto* list = page->findChild<QWidget*>(QStringLiteral("tts-robotic-voices"));
  if (!list || !list->layout()) return nullptr;
  QScrollArea* scroll = nullptr;
  for (QWidget* up = list->parentWidget(); up && !scroll; up = up->parentWidget()) scroll = qobject_cast<QScrollArea*>(up);
  if (!scroll) return nullptr;
  const QWidget* viewport = scroll->viewport();
  QWidget* last = nullptr;
  for (int i = 0; i < list->layout()->count(); ++i) {
    QWidget* row = list->layout()->itemAt(i)->widget();
    if (!row || !row->isVisible()) continue;
    if (row->mapTo(viewport, QPoint(0, 0)).y() >= viewport->height()) break;
    last = row;
  }
  return last;
}

void BM_VoicePickerFirstPaint(benchmark::State& state) {
  // The page opens in a window that is already up, as the navigator pushes
  // it onto the settings' window.
  QWidget window;
  window.resize(520, 1400);
  window.show();
  (void)spinPicker([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 5000);
  QImage fallback(window.size(), QImage::Format_ARGB32_Premultiplied);
  qsizetype voices = 0;
  int rendered = 0;
  // One open; its time, or a negative number when the voices were not read.
  const auto open = [&]() -> double {
    QElapsedTimer took;
    took.start();
    auto page = std::make_unique<TtsVoicePickerScreen>();
    WindowPaints paints(page.get());
    // Asked for before the voices are in, so the cards are made open once.
    page->setVoiceCardsOpen(true, true);
    page->setShowAllSystemVoices(true);
    page->setParent(&window);
    page->setGeometry(window.rect());
    page->show();
    if (!spinPicker([&] { return !page->loading(); }, 10000)) return -1;
    if (!paints.finish(fallback, [&] { return lastVoiceInView(page.get()); })) ++rendered;
    const double seconds = double(took.nsecsElapsed()) / 1e9;
    voices = page->systemVoices().size();
    page.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return seconds;
  };
  // The program has its fonts loaded and this computer's voices listed once
  // (the listing is kept for the process) before the picker is opened again.
  bool warm = false;
  for (auto _ : state) {
    if (!warm) warm = open() >= 0;
    const double seconds = open();
    if (seconds < 0) {
      state.SkipWithError("the voices were not read");
      break;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["system_voices"] = double(voices);
  state.counters["rendered"] = rendered;
}
BENCHMARK(BM_VoicePickerFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
