// The account pages' two figures: a 5 MB data export cut from the answer,
// laid out again with two spaces and written to disk (200 ms, well inside
// the wait after a save dialog), and the account page from its profile
// request to the window's painted page: its first frame with the spinner,
// then the answer read, the form filled and painted (100 ms).

#include "signed_in_world.h"

#include "support/run_task.h"

#include "../common/window_paint.h"

#include "core/runtime/async.h"
#include "core/runtime/service_owner.h"
#include "features/privacy/data/data_export_file.h"
#include "features/settings/presentation/controller/account_controller.h"
#include "features/settings/presentation/screens/account_screen.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QJsonObject>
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
  const FakeReply profile = FakeReply::json(QJsonObject{
      {"success", true},
      {"data", QJsonObject{{"firstName", "Ann"}, {"lastName", "Lee"}, {"email", "ann@example.test"},
                           {"accountName", "annlee"}, {"phone", "+447911123456"},
                           {"phoneNumberConfirmed", true}, {"hasPassword", true}}}});
  // The profile comes from the backend over the network: a round trip
  // longer than a frame, so the window paints the page with its spinner
  // first. The backend here holds it until then, and it writes the answer
  // off the clock: a real backend does that work on its own computer.
  auto gate = std::make_shared<Completer<bool>>();
  world.backend.on("GET", "/user/get", [gate, profile](const RecordedRequest&) {
    return FakeReply::deferred([held = *gate, profile]() -> QCoro::Task<FakeReply> {
      (void)co_await held.future();
      co_return profile;
    });
  });
  serveFrameAnswers(world.backend);
  // The page opens in a window that is already up, as the program's
  // navigator puts it into its route host: the window's pixels are made
  // before the clock starts.
  QWidget window;
  window.resize(720, 960);
  window.show();
  QImage fallback(window.size(), QImage::Format_ARGB32_Premultiplied);
  (void)QTest::qWaitForWindowExposed(&window);
  // Opens whose frames the window had not painted within a few turns, so the bench rendered them.
  int rendered = 0;
  for (auto _ : state) {
    *gate = Completer<bool>();
    const qsizetype asked = world.backend.requestsTo(QStringLiteral("/user/get")).size();
    QElapsedTimer t;
    t.start();
    auto page = std::make_unique<AccountScreen>();
    WindowPaints paints(page.get());
    page->setParent(&window);
    page->setGeometry(window.rect());
    page->show();
    // The first frame: the page with its spinner where the profile goes.
    if (!paints.finish(fallback, [&] { return page->findChild<QWidget*>(QStringLiteral("account-profile")); })) ++rendered;
    const qint64 firstFrame = t.nsecsElapsed();
    // Off the clock: the request reaches the backend, which writes its answer.
    while (world.backend.requestsTo(QStringLiteral("/user/get")).size() == asked)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    gate->complete(true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    t.restart();
    // The answer read, the form filled and painted.
    while (!page->controller()->hasLoaded() || page->controller()->isLoading())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!paints.finish(fallback, [&] { return page->findChild<QWidget*>(QStringLiteral("account-save-profile")); })) ++rendered;
    // The clock stops at the painted page: closing it is not part of its first paint.
    state.SetIterationTime(double(firstFrame + t.nsecsElapsed()) / 1e9);
    if (qEnvironmentVariableIsSet("BENCH_SPLIT"))
      fprintf(stderr, "first frame %.2f loaded frame %.2f\n", firstFrame / 1e6, t.nsecsElapsed() / 1e6);
    page.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  state.counters["rendered"] = rendered;
}
BENCHMARK(BM_AccountFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
