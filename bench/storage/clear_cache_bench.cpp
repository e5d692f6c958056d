// The clear-cache page's budgets: measuring a cache folder of 20,000 files
// in 200 folders on the worker (1,000 ms), and the page made with its six
// sizes known, in the program's window, to the window's first frame of it
// (a first paint, 100 ms).

#include "signed_in_world.h"
#include "../cameras/bench_wait.h"
#include "../common/window_paint.h"

#include "support/run_task.h"

#include "core/config/app_paths.h"
#include "core/runtime/service_owner.h"
#include "features/settings/data/cache_maintenance_service.h"
#include "features/settings/presentation/screens/clear_cache_screen.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>

namespace {

void BM_MeasureTwentyThousandFiles(benchmark::State& state) {
  QTemporaryDir dir;
  AppPaths::setRoot(dir.path());
  const QString root = AppPaths::cacheDir();
  const QByteArray body(512, 'x');
  for (int folder = 0; folder < 200; ++folder) {
    const QString sub = QDir(root).filePath(QStringLiteral("f%1/g%2").arg(folder % 20).arg(folder));
    QDir().mkpath(sub);
    for (int i = 0; i < 100; ++i) {
      QFile f(QDir(sub).filePath(QStringLiteral("clip_%1.bin").arg(i)));
      if (!f.open(QIODevice::WriteOnly)) state.SkipWithError("no file");
      f.write(body);
    }
  }
  // The service's own walk of the app's cache folder, on the worker, awaited here.
  CacheMaintenanceService service;
  for (auto _ : state) {
    const std::optional<std::optional<qint64>> size = runTask(service.sizeOf(CacheKind::temp), Millis(20000));
    if (!size || size->value_or(0) != 20000LL * 512) state.SkipWithError("wrong total");
  }
  state.counters["files"] = 20000;
  AppPaths::setRoot(QString());
}
BENCHMARK(BM_MeasureTwentyThousandFiles)->Unit(benchmark::kMillisecond);

void BM_ClearCacheFirstPaint(benchmark::State& state) {
  SignedInWorld world;
  useTidalTheme(HalvixThemeMode::light);
  ClearCachePorts ports;
  ports.service.measure = [](CacheKind kind) -> QCoro::Task<std::optional<qint64>> {
    co_return std::optional<qint64>(qint64(kind) * 700000 + 1234);
  };
  InstalledModelsPorts models;
  models.installedFilenames = []() -> QCoro::Task<QSet<QString>> { co_return QSet<QString>(); };
  models.installedSizes = []() -> QCoro::Task<QHash<QString, qint64>> { co_return QHash<QString, qint64>(); };
  models.catalogue = []() -> QCoro::Task<QList<localai::ModelEntry>> { co_return QList<localai::ModelEntry>(); };
  // The program's window, into which the navigator puts the page the route made.
  QImage fallback(900, 1400, QImage::Format_ARGB32_Premultiplied);
  QWidget window;
  window.resize(fallback.size());
  window.show();
  int rendered = 0;
  const auto open = [&] {
    auto page = std::make_unique<ClearCacheScreen>(ports, models);
    WindowPaints paints(page.get());
    page->setParent(&window);
    page->resize(fallback.size());
    page->show();
    (void)BenchWait::until(
        [&] { return !page->controller().isLoading() && page->findChild<QWidget*>("clear-cache-total"); }, 5000);
    if (!paints.finish(fallback, [&] { return page->findChild<QWidget*>("clear-cache-total"); })) ++rendered;
    return page;
  };
  // Taking the page down is leaving it, not opening it.
  const auto close = [](std::unique_ptr<ClearCacheScreen> page) {
    page.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  };
  // Opened once before the clock: by the time the user opens it, the
  // program has its fonts loaded and its style sheet read.
  close(open());
  rendered = 0;
  for (auto _ : state) {
    std::unique_ptr<ClearCacheScreen> page = open();
    state.PauseTiming();
    close(std::move(page));
    state.ResumeTiming();
  }
  state.counters["rendered"] = rendered;
}
BENCHMARK(BM_ClearCacheFirstPaint)->Unit(benchmark::kMillisecond);

}  // namespace
