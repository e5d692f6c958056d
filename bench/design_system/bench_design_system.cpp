// Frame time of a 1280 × 720 page holding a grid of 24 cards, painted
// offscreen, for a glass and a flat design: a steady frame (backdrops
// cached) and a fresh one (every backdrop taken again, as after a design
// change, a resize or a scroll). Qt's raster engine hands large fills to its
// thread pool; on a busy machine compare the CPU column, or pin the run to
// one core (taskset -c 0).

#include "core/design_system/halvix_card.h"
#include "core/design_system/halvix_context.h"
#include "core/runtime/service_owner.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>

namespace {

class BenchPage final : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    QPainter p(this);
    p.fillRect(rect(), c.bg);
    QRadialGradient g(QPointF(width() * 0.3, height() * 0.4), 420);
    g.setColorAt(0, c.primary);
    g.setColorAt(1, Qt::transparent);
    p.fillRect(rect(), g);
  }
};

struct Grid {
  std::unique_ptr<BenchPage> page;
  QList<HvSurface*> cards;
  QImage target{1280, 720, QImage::Format_ARGB32_Premultiplied};
};

Grid makeGrid(HalvixDesign design) {
  auto& host = HalvixThemeHost::instance();
  host.setAnimationsEnabled(false);
  const HalvixPalette palette = HalvixDesignMeta::defaultPalette(design);
  host.setThemes(HalvixTokens::themeFor(design, palette, HalvixBrightness::light),
                 HalvixTokens::themeFor(design, palette, HalvixBrightness::dark), HalvixThemeMode::dark);
  Grid g;
  g.page = std::make_unique<BenchPage>();
  auto* layout = new QGridLayout(g.page.get());
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(16);
  for (int i = 0; i < 24; ++i) {
    auto* body = new QLabel(QStringLiteral("Living room · 21.5 °C"));
    auto* card = new HalvixCard(body);
    card->setTitle(QStringLiteral("Device %1").arg(i + 1));
    card->setSubtitle(QStringLiteral("Online"));
    card->setHighlighted(i % 7 == 0);
    layout->addWidget(card, i / 6, i % 6);
    g.cards.append(card);
  }
  g.page->setAttribute(Qt::WA_DontShowOnScreen);
  g.page->resize(1280, 720);
  g.page->show();
  QCoreApplication::processEvents();
  g.page->render(&g.target);  // lay out and warm the caches once
  return g;
}

void BM_GlassGridSteadyFrame(benchmark::State& state) {
  Grid g = makeGrid(HalvixDesign::tidal);
  for (auto _ : state) {
    g.page->render(&g.target);
    benchmark::DoNotOptimize(g.target.constBits());
  }
}
BENCHMARK(BM_GlassGridSteadyFrame)->Unit(benchmark::kMillisecond);

void freshFrames(benchmark::State& state, HalvixDesign design) {
  Grid g = makeGrid(design);
  for (auto _ : state) {
    for (auto* c : g.cards) c->invalidateBackdrop();
    g.page->render(&g.target);
    benchmark::DoNotOptimize(g.target.constBits());
  }
}

void BM_GlassGridFreshBackdrops(benchmark::State& state) { freshFrames(state, HalvixDesign::frost); }  // the largest blur
BENCHMARK(BM_GlassGridFreshBackdrops)->Unit(benchmark::kMillisecond);

void BM_FlatGridFreshFrame(benchmark::State& state) { freshFrames(state, HalvixDesign::daylight); }
BENCHMARK(BM_FlatGridFreshFrame)->Unit(benchmark::kMillisecond);

void BM_FlatGridFrame(benchmark::State& state) {
  Grid g = makeGrid(HalvixDesign::daylight);
  for (auto _ : state) {
    g.page->render(&g.target);
    benchmark::DoNotOptimize(g.target.constBits());
  }
}
BENCHMARK(BM_FlatGridFrame)->Unit(benchmark::kMillisecond);

}  // namespace
