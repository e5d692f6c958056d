// The support conversation with 500 lines, every fifth a voice line, at
// 1280 × 720: a frame painted with the list in its middle within 8 ms (half
// a 60 Hz frame), and a reply appended, laid out, scrolled to the end and
// painted within one 16 ms frame.

#include "signed_in_world.h"

#include "features/support/presentation/widgets/support_chat_list.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

namespace {

// Paints a long chat list into an image without waiting for the event loop. Both benchmarks fill
// the model from benchLines, show the view and force a layout before the clock starts. One then
// repaints an unchanged view from the middle, while the other syncs in a list that is one line
// longer, paints its end and puts the shorter list back with the clock paused.
QList<SupportLine> benchLines(int count) {
  QList<SupportLine> lines;
  for (int i = 0; i < count; ++i) {
    SupportLine line;
    line.fromMember = i % 2 == 0;
    line.voice = i % 5 == 4;
    line.text = line.voice && i % 10 == 4
                    ? QString()
                    : QStringLiteral("Line %1: my plug in the living room shows offline again after the update, "
                                     "what should I try next?")
                          .arg(i);
    if (line.voice) line.audioPath = QStringLiteral("/tmp/clip_%1.wav").arg(i);
    lines.append(line);
  }
  return lines;
}

void BM_SupportChatFrame(benchmark::State& state) {
  useTidalTheme(HalvixThemeMode::light);
  SupportChatView view;
  view.resize(1280, 720);
  view.chatModel()->sync(benchLines(static_cast<int>(state.range(0))), false);
  view.show();
  QApplication::processEvents();
  // The scroll range depends on the laid-out rows, so the layout must be done before half of the
  // maximum is taken.
  view.doItemsLayout();
  QScrollBar* bar = view.verticalScrollBar();
  bar->setValue(bar->maximum() / 2);
  // One image serves all the frames, which keeps its allocation out of the time.
  QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter painter(&frame);
    view.render(&painter);
    painter.end();
    benchmark::DoNotOptimize(frame.bits());
  }
}

void BM_SupportChatAppend(benchmark::State& state) {
  useTidalTheme(HalvixThemeMode::light);
  const QList<SupportLine> base = benchLines(static_cast<int>(state.range(0)));
  QList<SupportLine> grown = base;
  grown.append(SupportLine{QStringLiteral("Try holding the button for five seconds until the light blinks."), false,
                           false, std::nullopt});
  SupportChatView view;
  view.resize(1280, 720);
  view.chatModel()->sync(base, true);
  view.show();
  QApplication::processEvents();
  view.doItemsLayout();
  QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    // The order matters: the new row must be laid out before the view can scroll to its end, and
    // the scroll must come before the paint.
    view.chatModel()->sync(grown, false);
    view.doItemsLayout();
    view.scrollToBottom();
    QPainter painter(&frame);
    view.render(&painter);
    painter.end();
    benchmark::DoNotOptimize(frame.bits());
    state.PauseTiming();
    // Back to the base list, layout included, off the clock. Without this the next sync would
    // receive the list it already holds and append nothing.
    view.chatModel()->sync(base, true);
    view.doItemsLayout();
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_SupportChatFrame)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SupportChatAppend)->Arg(500)->Unit(benchmark::kMillisecond);
