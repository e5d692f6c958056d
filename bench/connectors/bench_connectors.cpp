// The MCP access page's first paint (100 ms): 300 own devices, 50 shares
// and 20 account resources read from the server's four answers, and the
// page with their rows laid out and painted.

#include "signed_in_world.h"
#include "../common/warm_connections.h"
#include "../common/window_paint.h"

#include "support/run_task.h"

#include "core/runtime/service_owner.h"
#include "features/settings/presentation/controller/mcp_access_controller.h"
#include "features/settings/presentation/screens/mcp_access_screen.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLayout>
#include <QPainter>
#include <QScrollArea>
#include <QTest>

#include <memory>

namespace {

FakeReply benchOk(const QJsonObject& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

void serveMcpAccess(FakeBackend& backend) {
  QJsonArray devices;
  QJsonArray eligible;
  for (int i = 0; i < 300; ++i) {
    const QString id = QStringLiteral("device-%1").arg(i);
    devices.append(QJsonObject{{"id", id}, {"name", QStringLiteral("Device number %1").arg(i)}, {"type", "light"}});
    if (i % 2 == 0) eligible.append(QJsonObject{{"deviceId", id}, {"canWrite", i % 4 == 0}});
  }
  QJsonArray shares;
  for (int i = 0; i < 50; ++i)
    shares.append(QJsonObject{{"sharedUserId", QStringLiteral("person-%1").arg(i % 10)},
                              {"sharedEmail", QStringLiteral("person%1@example.com").arg(i % 10)},
                              {"deviceId", QStringLiteral("device-%1").arg(i)},
                              {"mcpEnabled", i % 3 == 0}});
  QJsonArray resources;
  for (int i = 0; i < 20; ++i)
    resources.append(QJsonObject{{"resource", QStringLiteral("resource-%1").arg(i)},
                                 {"label", QStringLiteral("Account part %1").arg(i)},
                                 {"description", "What an assistant may read here"},
                                 {"supportsWrite", i % 2 == 0}});
  backend.on("GET", "/shareabledevices/my-devices", benchOk(QJsonObject{{"devices", devices}}));
  backend.on("GET", "/mcp-access/eligible-devices", benchOk(QJsonObject{{"devices", eligible}}));
  backend.on("GET", "/mcp-access/my-shares", benchOk(QJsonObject{{"shares", shares}}));
  backend.on("GET", "/mcp-access/resources", benchOk(QJsonObject{{"resources", resources}}));
}

void BM_McpAccessFirstPaint(benchmark::State& state) {
  SignedInWorld world;
  useTidalTheme(HalvixThemeMode::light);
  serveMcpAccess(world.backend);
  serveFrameAnswers(world.backend);
  WarmConnections::open(world.backend);
  int rows = 0;
  // The page opens in a window that is already up, as the program's
  // navigator puts it into its route host, and the window paints it: the
  // window's pixels are made before the clock starts.
  QWidget window;
  window.resize(600, 1000);
  window.show();
  QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  (void)QTest::qWaitForWindowExposed(&window);
  QElapsedTimer t;
  int rendered = 0;
  for (auto _ : state) {
    t.start();
    auto page = std::make_unique<McpAccessScreen>();
    WindowPaints paints(page.get());
    page->setParent(&window);
    page->setGeometry(window.rect());
    page->show();
    // Turns the event loop as answers arrive (no polling sleeps in the figure).
    QElapsedTimer limit;
    limit.start();
    while (page->controller()->loading() && limit.elapsed() < 10000)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const qint64 loaded = t.elapsed();
    QCoreApplication::processEvents();
    const qint64 built = t.elapsed();
    const auto content = [&]() -> QWidget* {
      auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("mcp-access-content"));
      return scroll ? scroll->widget() : nullptr;
    };
    if (!paints.finish(image, content)) ++rendered;
    // The clock stops at the painted page: closing it is not part of its first paint.
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    if (qEnvironmentVariableIsSet("BENCH_SPLIT"))
      fprintf(stderr, "load %lld build %lld paint %lld\n", loaded, built - loaded, t.elapsed() - built);
    rows = int(page->controller()->ownRows().size() + page->controller()->shares().size() +
               page->controller()->resources().size());
    page.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  state.counters["rows"] = double(rows);
  state.counters["rendered"] = rendered;
}
BENCHMARK(BM_McpAccessFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
