// The privacy policy opened in a 1280-pixel window: the page built, its
// 17 sections laid out in the column and the first screen painted.

#include "core/runtime/service_owner.h"
#include "features/misc/presentation/screens/legal_screens.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QLayout>

#include <memory>

namespace {

void BM_LegalDocumentLayout(benchmark::State& state) {
  // The page reads its texts and settings through the services of a root.
  const auto root = std::make_unique<AppRoot>();
  QImage frame(1280, 900, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    PrivacyScreen page;
    page.resize(1280, 900);
    page.layout()->activate();
    page.render(&frame);
    benchmark::DoNotOptimize(page.column()->height());
  }
}
BENCHMARK(BM_LegalDocumentLayout)->Unit(benchmark::kMillisecond);

}  // namespace
