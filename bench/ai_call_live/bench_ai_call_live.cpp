// The live screening panel as a call goes on: the panel over a 1280 × 720
// page already holds 200 lines (the most it keeps); one more line arrives,
// the oldest goes, and the page with the panel is laid out and painted.
// Within 8 ms, half a frame, so a live transcript never stutters the page
// under it.

#include "core/runtime/service_owner.h"
#include "core/services/app_lock/app_lock.h"
#include "features/ai_calls/live/ai_screening_controller.h"
#include "features/ai_calls/presentation/widgets/ai_screening_host.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

namespace {

QString screenedLine(int i) {
  return QStringLiteral("Line %1 of what the caller and the assistant say, long enough to wrap once in the panel.")
      .arg(i);
}

void BM_ScreeningLineAppend200(benchmark::State& state) {
  AiScreeningController controller(
      [](ScreenedCall) -> QCoro::Task<TakeOverOutcome> { co_return TakeOverOutcome{}; },
      [](ScreenedCall) -> QCoro::Task<HangUpOutcome> { co_return HangUpOutcome::ended; }, Millis(6000), 200);
  controller.onCallStarted(ScreenedCall{QStringLiteral("c1"), QStringLiteral("inbound"), QStringLiteral("room-1")});
  int next = 0;
  const auto addLine = [&] {
    controller.onTranscript(QStringLiteral("c1"), next % 2 ? TranscriptSpeaker::ai : TranscriptSpeaker::callee,
                            screenedLine(next));
    ++next;
  };
  for (int i = 0; i < 200; ++i) addLine();

  // The app has started and is not locked.
  AppLock::instance().coldStartPending().setValue(false);
  QWidget page;
  page.resize(1280, 720);
  auto* host = new AiScreeningHost(&page, &controller);
  page.show();
  QCoreApplication::sendPostedEvents();
  (void)page.grab();
  if (controller.lines().size() != 200 || !host->isVisible()) {
    state.SkipWithError("the panel does not hold 200 lines");
    return;
  }
  for (auto _ : state) {
    addLine();
    QCoreApplication::sendPostedEvents();
    QImage frame = page.grab().toImage();
    benchmark::DoNotOptimize(frame.bits());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}
BENCHMARK(BM_ScreeningLineAppend200)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
