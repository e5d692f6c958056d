// The account pages' two figures: a 5 MB data export cut from the answer,
// laid out again with two spaces and written to disk (200 ms, well inside
// the wait after a save dialog), and the account page from its profile
// answer to a laid-out, painted page (100 ms).

#include "signed_in_world.h"

#include "support/run_task.h"

#include "core/runtime/service_owner.h"
#include "features/privacy/data/data_export_file.h"
#include "features/settings/presentation/controller/account_controller.h"
#include "features/settings/presentation/screens/account_screen.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QLayout>
#include <QPainter>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>

#include <memory>

namespace {

// An envelope whose data is about 5 MB of nested records in the server's order.
QByteArray fiveMegabyteExport() {
  QByteArray body = R"({"success":true,"message":"","data":{"user":{"zeta":"Zoë","alpha":1},"events":[)";
  int i = 0;
  while (body.size() < 5 * 1024 * 1024) {
    if (i) body += ',';
    body += QStringLiteral(R"({"id":"evt-%1","kind":"device.state","at":"2026-05-01T12:34:56Z","detail":{"device":"Living room lamp","on":true,"level":0.75,"tags":["home","light"]},"note":"Привет — 北京"})")
                .arg(i++)
                .toUtf8();
  }
  body += "]}}";
  return body;
}

void BM_ExportWrite(benchmark::State& state) {
  const QByteArray body = fiveMegabyteExport();
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("export.json"));
  qint64 written = 0;
  for (auto _ : state) {
    const std::optional<QByteArray> raw = DataExportFile::rawMember(body);
    const QByteArray content = DataExportFile::reindent(*raw) + '\n';
    if (!DataExportFile::write(path, content)) state.SkipWithError("write failed");
    written = content.size();
  }
  state.counters["answer_MB"] = double(body.size()) / (1024 * 1024);
  state.counters["file_MB"] = double(written) / (1024 * 1024);
}
BENCHMARK(BM_ExportWrite)->Unit(benchmark::kMillisecond);

void BM_AccountFirstPaint(benchmark::State& state) {
  SignedInWorld world;
  useTidalTheme(HalvixThemeMode::light);
  world.backend.on("GET", "/user/get",
                   FakeReply::json(QJsonObject{
                       {"success", true},
                       {"data", QJsonObject{{"firstName", "Ann"}, {"lastName", "Lee"}, {"email", "ann@example.test"},
                                            {"accountName", "annlee"}, {"phone", "+447911123456"},
                                            {"phoneNumberConfirmed", true}, {"hasPassword", true}}}}));
  serveFrameAnswers(world.backend);
  // The page opens in a window that is already up, as the program's
  // navigator puts it into its route host: the window's pixels and the
  // picture painted into are made before the clock starts.
  QWidget window;
  window.resize(720, 960);
  window.show();
  QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  (void)QTest::qWaitForWindowExposed(&window);
  QElapsedTimer t;
  for (auto _ : state) {
    t.start();
    auto page = std::make_unique<AccountScreen>();
    const qint64 built = t.elapsed();
    page->setParent(&window);
    page->setGeometry(window.rect());
    page->show();
    // Events as they come, without the fixed sleeps of a polling wait.
    while (!page->controller()->hasLoaded() || page->controller()->isLoading())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const qint64 loaded = t.elapsed();
    if (QLayout* l = page->layout()) l->activate();
    {
      QPainter p(&image);
      page->render(&p);
    }
    // The clock stops at the painted page: closing it is not part of its first paint.
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    if (qEnvironmentVariableIsSet("BENCH_SPLIT")) fprintf(stderr, "built %lld loaded %lld painted %lld\n", built, loaded, t.elapsed());
    page.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}
BENCHMARK(BM_AccountFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
