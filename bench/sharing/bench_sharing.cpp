// The sharing page: opened again with 300 cached devices, in the program's
// window and look, restored and painted before the network answers
// (100 ms); the full load of the sixteen sources and ten strips' sockets on
// the loopback fake (1 s); and the page with 300 devices laid out and
// painted once (16 ms).

#include "signed_in_world.h"
#include "../cameras/bench_wait.h"
#include "../common/window_paint.h"

#include "sharing/fake_sharing_backend.h"
#include "support/run_task.h"

#include "core/design_system/halvix_theme_host.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/app_data_cache.h"
#include "features/sharing/presentation/controller/sharing_controller.h"
#include "features/sharing/presentation/screens/sharing_screen.h"
#include "core/theme/app_theme.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLayout>
#include <QPainter>
#include <QTest>

#include <memory>

namespace {

// Into a picture made before the clock, as a window's backing store is.
void paintSharingPage(QWidget& page, QImage& image) {
  if (QLayout* l = page.layout()) l->activate();
  QPainter p(&image);
  page.render(&p);
}

// `count` devices across the families, a tenth of them shared with the user.
QJsonObject benchCacheEntry(int count) {
  static const char* types[] = {"temperature", "camera", "curtain", "smokedetector", "blind", "hub", "ir", "window"};
  QJsonArray devices, accessible;
  for (int i = 0; i < count; ++i) {
    const QString id = QStringLiteral("d%1").arg(i);
    QJsonObject d{{"deviceId", id}, {"deviceName", QStringLiteral("Device %1").arg(i)}, {"ownerUserId", ""},
                  {"type", types[i % 8]}, {"controllerId", QJsonValue::Null}, {"cameraType", QJsonValue::Null},
                  {"sockets", QJsonArray{}}};
    if (i % 10 == 9) {
      d["ownerUserId"] = "friend";
      accessible.append(id);
    }
    devices.append(d);
  }
  const QJsonArray people{QJsonObject{{"sharedUserId", "p1"}, {"sharedEmail", "ada@example.test"},
                                      {"deviceIds", QJsonArray{"d0", "d1"}}, {"groups", QJsonArray{}}}};
  return {{"devices", devices}, {"people", people}, {"connections", QJsonArray{}},
          {"ownerMap", QJsonObject{{"friend", "friend@example.test"}}}, {"accessibleIds", accessible}};
}

void BM_SharingCachedPaint(benchmark::State& state) {
  SignedInWorld world;
  (void)runTask(AppDataCache::instance().writeJson(SharingController::cacheKey("me"), benchCacheEntry(int(state.range(0)))));
  world.backend.setFilter([](const RecordedRequest&) -> std::optional<FakeReply> { return FakeReply::never(); });
  // The look the program starts in (its style sheet is on every widget),
  // and its window, into which the navigator puts the page the route made.
  HalvixThemeHost::instance().setThemes(AppTheme::themeData(HalvixBrightness::light),
                                        AppTheme::themeData(HalvixBrightness::dark), AppTheme::mode());
  QImage image(480, 900, QImage::Format_ARGB32_Premultiplied);
  QWidget window;
  window.resize(image.size());
  window.show();
  int rendered = 0;
  const auto open = [&] {
    auto page = std::make_unique<SharingScreen>();
    WindowPaints paints(page.get());
    page->setParent(&window);
    page->resize(image.size());
    page->show();
    (void)BenchWait::until([&] { return !page->controller()->loading(); }, 10000);
    if (!paints.finish(image, [&] { return page->findChild<QWidget*>(QStringLiteral("sharing-content")); })) ++rendered;
    return page;
  };
  // Leaving the page is not part of its first paint.
  const auto close = [](std::unique_ptr<SharingScreen> page) {
    page.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  };
  // Opened once before the clock: by the time the user opens it, the
  // program has its fonts loaded and its style sheet read.
  close(open());
  rendered = 0;
  for (auto _ : state) {
    std::unique_ptr<SharingScreen> page = open();
    state.PauseTiming();
    close(std::move(page));
    state.ResumeTiming();
  }
  state.counters["rendered"] = rendered;
  world.backend.setFilter({});
  // The benchmarks after this one keep their own look.
  qApp->setStyleSheet(QString());
}
BENCHMARK(BM_SharingCachedPaint)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_SharingLoad(benchmark::State& state) {
  SignedInWorld world;
  FakeSharingBackend fake(world.backend, QStringLiteral("me"));
  QJsonArray strips;
  for (int i = 0; i < 10; ++i) strips.append(QJsonObject{{"deviceId", QStringLiteral("ext%1").arg(i)}, {"deviceName", "Strip"}});
  for (int i = 0; i < 10; ++i)
    fake.setSockets(QStringLiteral("ext%1").arg(i),
                    QJsonArray{QJsonObject{{"id", QStringLiteral("s%1a").arg(i)}}, QJsonObject{{"id", QStringLiteral("s%1b").arg(i)}}});
  fake.setFamily("/Extension/getByUserId", "extensions", strips);
  fake.setFamily("/Temperature/getByUserId", "temperatures", QJsonArray{QJsonObject{{"id", "t1"}, {"temperatureName", "T"}}});
  for (auto _ : state) {
    SharingController page;
    (void)runTask(page.loadData(), Millis(10000));
    if (page.devices().size() != 31) state.SkipWithError("the load did not complete");
  }
}
BENCHMARK(BM_SharingLoad)->Unit(benchmark::kMillisecond);

void BM_SharingFrame(benchmark::State& state) {
  SignedInWorld world;
  (void)runTask(AppDataCache::instance().writeJson(SharingController::cacheKey("me"), benchCacheEntry(int(state.range(0)))));
  world.backend.setFilter([](const RecordedRequest&) -> std::optional<FakeReply> { return FakeReply::never(); });
  SharingScreen page;
  page.resize(480, 900);
  page.show();
  (void)QTest::qWaitFor([&] { return !page.controller()->loading(); }, 10000);
  page.controller()->setInviteOpen(true);
  page.controller()->toggleUserOpen("p1");
  QCoreApplication::processEvents();
  QImage image(480, 900, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    page.update();
    paintSharingPage(page, image);
  }
  world.backend.setFilter({});
}
BENCHMARK(BM_SharingFrame)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace
