// The location-sharing page's first paint (100 ms): 200 grants read from
// the server's answer into the sharing state, and the page with their rows
// laid out and painted.

#include "signed_in_world.h"

#include "support/run_task.h"

#include "core/runtime/service_owner.h"
#include "features/privacy/presentation/controller/location_sharing_controller.h"
#include "features/privacy/presentation/screens/location_sharing_settings_screen.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLayout>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

void paintPage(QWidget& page) {
  if (QLayout* l = page.layout()) l->activate();
  QImage image(page.size(), QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  page.render(&p);
}

// Runs the event loop until `task` ends, turning as soon as an event comes
// as the program's own loop does. QTest's waits sleep 10 ms between turns,
// which the page's user never waits for.
bool finish(QCoro::Task<> task) {
  auto done = std::make_shared<bool>(false);
  QEventLoop loop;
  auto track = [](QCoro::Task<> work, std::shared_ptr<bool> ended, QEventLoop* waiting) -> QCoro::Task<> {
    co_await std::move(work);
    *ended = true;
    waiting->quit();
  };
  QCoro::Task<> tracked = track(std::move(task), done, &loop);
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  if (!*done) loop.exec();
  return *done;
}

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
  LocationSharingSettingsScreen page;
  page.resize(480, 900);
  page.show();
  (void)QTest::qWaitFor([&] { return !page.controller()->loading(); }, 10000);
  QElapsedTimer t;
  for (auto _ : state) {
    t.start();
    (void)finish(page.controller()->load());
    const qint64 a = t.elapsed();
    QCoreApplication::processEvents();
    const qint64 b = t.elapsed();
    paintPage(page);
    if (qEnvironmentVariableIsSet("BENCH_SPLIT")) fprintf(stderr, "load %lld render %lld paint %lld\n", a, b - a, t.elapsed() - b);
  }
  state.counters["rows"] = double(page.controller()->state().activeConsumers().size());
}
BENCHMARK(BM_SharingFirstPaint)->Unit(benchmark::kMillisecond);

}  // namespace
