// One reading of this computer's /proc/meminfo, as every memory chip on
// screen takes it each 2 s (limit 0.1 ms, so a tick never costs a frame),
// and the local AI home page opened: its scope built, its nine cards laid out
// and painted at 1280 × 720 (limit 150 ms, a first paint well inside a
// user's wait). The page reads its memory from a fixed source, so the
// figure is the page's own.

#include "core/config/app_paths.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/storage/preferences.h"
#include "features/local_ai/presentation/local_ai_home_page.h"
#include "features/local_ai/services/local_ai_scope.h"
#include "features/local_ai/services/memory_source.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <QTemporaryDir>

#include <memory>

namespace {

class FixedMemorySource final : public localai::MemorySource {
public:
  QCoro::Task<localai::DeviceRamBytes> read() override {
    co_return localai::DeviceRamBytes{16LL << 30, 6LL << 30};
  }
};

void BM_MemInfoProbe(benchmark::State& state) {
  const localai::MeminfoMemorySource source;
  for (auto _ : state) {
    localai::DeviceRamBytes bytes = source.readNow();
    benchmark::DoNotOptimize(bytes);
    if (!bytes.total) state.SkipWithError("no /proc/meminfo reading");
  }
}
BENCHMARK(BM_MemInfoProbe)->Unit(benchmark::kMicrosecond);

void BM_OpenLocalAiHome(benchmark::State& state) {
  localai::installMemorySource(std::make_unique<FixedMemorySource>());
  QPixmap target(1280, 720);
  for (auto _ : state) {
    localai::LocalAiHomePage page;
    page.resize(1280, 720);
    (void)page.scope().catalogueEntries();
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.show();
    page.render(&target);
    benchmark::DoNotOptimize(page.columns());
    if (page.columns() != 4) state.SkipWithError("the grid was not laid out for 1280 points");
  }
  localai::installMemorySource(nullptr);
}
BENCHMARK(BM_OpenLocalAiHome)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  QTemporaryDir dir;
  AppRoot root;
  AppPaths::setRoot(dir.filePath(QStringLiteral("app")));
  Preferences::setInstance(std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Preferences::setInstance(nullptr);
  return 0;
}
