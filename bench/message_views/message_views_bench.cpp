// Message bodies in a thread: a new 500-character body with markup and a
// link is parsed, laid out and drawn within 1 ms; repainting twenty bubbles
// already laid out takes half a 16 ms frame at most (8 ms); a body shown
// again comes from the shared parse cache within 2 µs.

#include "core/runtime/service_owner.h"
#include "features/messages/data/message_text_cache.h"
#include "features/messages/presentation/widgets/message_text.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

namespace {

// About 500 characters: bold, italic, code, a spoiler, a mention and a link.
QString body(int variant) {
  QString s = QStringLiteral("Message %1: *the plan* for _tomorrow_ is `make build` then ||a surprise|| for @dana, "
                             "see https://example.com/notes/%1 before we start. ")
                  .arg(variant);
  while (s.size() < 480) s += QStringLiteral("Then the long part of the message goes on with more words. ");
  return s.left(500);
}

void BM_LayoutBubble500(benchmark::State& state) {
  QImage canvas(280, 400, QImage::Format_ARGB32_Premultiplied);
  int variant = 0;
  for (auto _ : state) {
    // A body never seen before: the parse is part of the cost.
    ++variant;
    MessageText view(body(variant), variant % 2 == 0);
    view.resize(268, view.heightForWidth(268));
    QPainter p(&canvas);
    view.render(&p, {}, {}, QWidget::DrawChildren);
    benchmark::DoNotOptimize(canvas.bits());
  }
}

void BM_PaintScreen20(benchmark::State& state) {
  QWidget screen;
  screen.resize(300, 20 * 200);
  std::vector<MessageText*> views;
  int y = 0;
  for (int i = 0; i < 20; ++i) {
    auto* view = new MessageText(body(i), i % 2 == 0, &screen);
    view->resize(268, view->heightForWidth(268));
    view->move(16, y);
    y += view->height() + 8;
    views.push_back(view);
  }
  QImage canvas(screen.size(), QImage::Format_ARGB32_Premultiplied);
  {
    QPainter p(&canvas);
    screen.render(&p);  // the first paint lays everything out
  }
  for (auto _ : state) {
    QPainter p(&canvas);
    screen.render(&p);
    benchmark::DoNotOptimize(canvas.bits());
  }
}

void BM_ParseCached(benchmark::State& state) {
  const QString text = body(7);
  (void)MessageTextCache::instance().parsed(text);
  for (auto _ : state) {
    auto parsed = MessageTextCache::instance().parsed(text);
    benchmark::DoNotOptimize(parsed);
  }
}

}  // namespace

BENCHMARK(BM_LayoutBubble500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintScreen20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseCached)->Unit(benchmark::kNanosecond);
