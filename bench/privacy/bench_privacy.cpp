// The location-sharing page's first paint (100 ms), opened in the
// program's window: 200 grants read from the server's answer into the
// sharing state, and the window's first frame of the page with their rows.

#include "signed_in_world.h"
#include "../cameras/bench_wait.h"
#include "../common/warm_connections.h"
#include "../common/window_paint.h"

#include "support/run_task.h"

#include "core/runtime/service_owner.h"
#include "features/privacy/presentation/controller/location_sharing_controller.h"
#include "features/privacy/presentation/screens/location_sharing_settings_screen.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

#include <memory>

namespace {

QJsonArray twoHundredGrants() {
  QJsonArray grants;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (int i = 0; i < 200; ++i) {
    QJsonObject g{{"id", QStringLiteral("grant-%1").arg(i)},
                  {"consumerKind", "user"},
                  {"consumerId", QStringLiteral("user-%1").arg(i)},
                  {"displayName", QStringLiteral("Person number %1").arg(i)},
                  {"precision", i % 3 == 0 ? "approximate" : "exact"}};
    if (i % 2 == 0) g.insert("expiresAtUtc", now.addSecs(3600 * (i + 1)).toString(Qt::ISODateWithMs));
    grants.append(g);
  }
  return grants;
}

void BM_SharingFirstPaint(benchmark::State& state) {
  SignedInWorld world;
  useTidalTheme(HalvixThemeMode::light);
  world.backend.on("GET", "/UserLocation/share",
                   FakeReply::json(QJsonObject{{"success", true}, {"data", twoHundredGrants()}}));
  // A signed-in program has its connections to the backend open, and its
  // window, into which the navigator puts the page the route made.
  WarmConnections::open(world.backend);
  QImage fallback(480, 900, QImage::Format_ARGB32_Premultiplied);
  QWidget window;
  window.resize(fallback.size());
  window.show();
  int rendered = 0;
  qsizetype rows = 0;
  // From the page's creation: the grants read from the server's answer and
  // the window's first frame of the page with their rows.
  const auto open = [&] {
    auto page = std::make_unique<LocationSharingSettingsScreen>();
    WindowPaints paints(page.get());
    page->setParent(&window);
    page->resize(fallback.size());
    page->show();
    (void)BenchWait::until([&] { return !page->controller()->loading(); }, 10000);
    if (!paints.finish(fallback, [&] { return page->findChild<QWidget*>(QStringLiteral("location-sharing-who")); }))
      ++rendered;
    return page;
  };
  const auto close = [&](std::unique_ptr<LocationSharingSettingsScreen> page) {
    rows = page->controller()->state().activeConsumers().size();
    page.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  };
  // Opened once before the clock: by the time the user opens it, the
  // program has its fonts loaded and its style sheet read.
  close(open());
  rendered = 0;
  for (auto _ : state) {
    std::unique_ptr<LocationSharingSettingsScreen> page = open();
    // Leaving the page is not part of its first paint.
    state.PauseTiming();
    close(std::move(page));
    state.ResumeTiming();
  }
  state.counters["rows"] = double(rows);
  state.counters["rendered"] = rendered;
}
BENCHMARK(BM_SharingFirstPaint)->Unit(benchmark::kMillisecond);

}  // namespace
