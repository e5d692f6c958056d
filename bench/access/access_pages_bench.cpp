// The access requests page from creation to the painted page over five
// lists of 200 from the loopback backend (limit 300 ms), and one frame of
// the access ledger with 1,000 entries scrolled one step (limit 16 ms).

#include "core/app_root/account_session.h"
#include "core/config/app_env.h"
#include "core/config/app_paths.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/preferences.h"
#include "features/sharing/presentation/controller/access_audit_controller.h"
#include "features/sharing/presentation/controller/access_requests_controller.h"
#include "features/sharing/presentation/screens/access_audit_screen.h"
#include "features/sharing/presentation/screens/access_requests_screen.h"
#include "features/sharing/presentation/widgets/audit_ledger_view.h"
#include "support/fake_backend.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Runs an event loop until the condition holds or the limit passes. The condition is polled every
// millisecond, so a measured wait can end slightly after the moment it became true. The last call
// of done() tells success from a timeout.
bool accessBenchSpin(const std::function<bool()>& done, int limitMs = 20000) {
  if (done()) return true;
  QEventLoop loop;
  QTimer look;
  look.setInterval(1);
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  // The loop is the context object, so a limit still pending when the loop is destroyed is never
  // delivered.
  QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
  look.start();
  loop.exec();
  return done();
}

// Wraps the items in the success envelope that the list routes below answer with.
FakeReply accessBenchList(const QJsonArray& items) {
  return FakeReply::json(QJsonObject{{"success", true}, {"data", items}});
}

// User "u1" signed in, an administrator, with five lists of `n` each and a ledger of 1,000.
struct AccessBenchWorld {
  // Members are destroyed in reverse order, so the folder that holds the preferences and the
  // application's files goes last.
  QTemporaryDir dir;
  std::unique_ptr<AppRoot> root = std::make_unique<AppRoot>();
  FakeBackend backend;
  // Declared after the backend it refers to, and therefore destroyed before it.
  std::unique_ptr<ScopedBackendSettings> settings;
  bool ready = false;

  explicit AccessBenchWorld(int n) {
    settings = std::make_unique<ScopedBackendSettings>(backend, QJsonObject{});
    AppEnv::reset();
    AppPaths::setRoot(dir.filePath(QStringLiteral("app")));
    Preferences::setInstance(std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
    FakeSecureStore::install();
    CertPinning::setPinTable(QHash<QString, QStringList>{});
    QJsonArray requests, transfers, grants, audit;
    // For n = 200 this gives 100 requests for "view" and 100 for "control". Every third request
    // from 0 on is approved, 67 against 133 pending, and every fourth transfer is declined, 50
    // against 150 pending.
    for (int i = 0; i < n; ++i) {
      const QString id = QString::number(i);
      requests.append(QJsonObject{{"id", id}, {"resourceId", "d" + id}, {"resourceName", "Socket " + id},
                                  {"requesterEmail", QStringLiteral("person%1@example.com").arg(i)},
                                  {"requestedAccess", i % 2 ? "view" : "control"},
                                  {"status", i % 3 ? "pending" : "approved"}});
      transfers.append(QJsonObject{{"id", "t" + id}, {"resourceId", "d" + id}, {"fromEmail", "a@example.com"},
                                   {"toEmail", "b@example.com"}, {"status", i % 4 ? "pending" : "declined"}});
      grants.append(QJsonObject{{"resourceId", "d" + id}, {"granteeUserId", "g" + id}, {"granteeEmail", "g@example.com"},
                                {"reason", "Checking in"}, {"expiresAtUtc", "2026-03-01T10:00:00Z"}});
    }
    // The ledger's size does not depend on n. Its 1,000 entries spread over 40 subjects, 25 each,
    // and every fifth one is a "Deny", 200 in all.
    for (int i = 0; i < 1000; ++i)
      audit.append(QJsonObject{{"subject", QStringLiteral("user-%1").arg(i % 40)}, {"action", "control"},
                               {"resourceType", "device"}, {"resourceId", QStringLiteral("d%1").arg(i)},
                               {"effect", i % 5 ? "Allow" : "Deny"}, {"reason", "Owner or shared"},
                               {"atUtc", "2026-03-01T08:00:00Z"}});
    // Incoming and outgoing routes share an array, so five lists come from three.
    backend.on("GET", "/access/requests/incoming", accessBenchList(requests));
    backend.on("GET", "/access/requests/outgoing", accessBenchList(requests));
    backend.on("GET", "/ownership/incoming", accessBenchList(transfers));
    backend.on("GET", "/ownership/outgoing", accessBenchList(transfers));
    backend.on("GET", "/access/emergency/active", accessBenchList(grants));
    backend.on("GET", "/access/audit", accessBenchList(audit));
    AuthSessionSave save;
    save.token = QStringLiteral("access-1");
    save.refreshToken = QStringLiteral("refresh-1");
    save.userId = QStringLiteral("u1");
    save.role = QStringLiteral("Super-Administrator");
    // One hour ahead, so the session does not expire during a run.
    save.expireDateUtc = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODateWithMs);
    // A save that gives no result within 10 s counts as failed, and the benchmarks then skip with
    // an error.
    ready = runTask(AuthStorage::save(save), Millis(10000)).value_or(false);
  }
};

// Times a page from its construction through loading to a full paint. Each iteration builds a new
// page, so nothing that the page itself holds is reused.
void BM_AccessRequestsLoad(benchmark::State& state) {
  AccessBenchWorld world(static_cast<int>(state.range(0)));
  if (!world.ready) {
    state.SkipWithError("no session");
    return;
  }
  for (auto _ : state) {
    auto page = std::make_unique<AccessRequestsScreen>();
    page->resize(900, 1400);
    page->show();
    if (!accessBenchSpin([&] { return !page->controller()->loading(); })) {
      state.SkipWithError("the page did not load");
      return;
    }
    // Lets the events queued by the finished load, such as layout requests, run before the page is
    // painted.
    QCoreApplication::processEvents();
    // Grabbing renders the whole widget into a pixmap, which forces the paint to happen inside the
    // timed part.
    benchmark::DoNotOptimize(page->grab());
    // Closing the page and handling the events it leaves behind stay off the clock.
    state.PauseTiming();
    page.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}
// The five reads alone, without the page: what the network and the readers take.
void BM_AccessRequestsReads(benchmark::State& state) {
  AccessBenchWorld world(static_cast<int>(state.range(0)));
  if (!world.ready) {
    state.SkipWithError("no session");
    return;
  }
  for (auto _ : state) {
    // A fresh controller in each iteration begins without the lists of the one before.
    AccessRequestsController controller;
    runTask(controller.load(), Millis(20000));
    benchmark::DoNotOptimize(controller.inboxCount());
  }
}
// The iteration count is fixed at ten, so the library does not choose one from the measured time.
BENCHMARK(BM_AccessRequestsReads)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK(BM_AccessRequestsLoad)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(10);

// The five lists get one item each here, since only the ledger is painted. Loading happens before
// the loop, so the timing covers scrolling and painting alone.
void BM_AuditLedgerFrame(benchmark::State& state) {
  AccessBenchWorld world(1);
  if (!world.ready) {
    state.SkipWithError("no session");
    return;
  }
  auto page = std::make_unique<AccessAuditScreen>();
  page->resize(900, 1400);
  page->show();
  // The entry count must equal the benchmark's argument, so Arg and the 1,000 entries built in
  // AccessBenchWorld have to change together; otherwise this waits 20 s and skips.
  if (!accessBenchSpin([&] {
        const auto* c = page->controller();
        return c->isAdmin() && !c->querying() && c->entries().size() == state.range(0);
      })) {
    state.SkipWithError("the ledger did not load");
    return;
  }
  QCoreApplication::processEvents();
  AuditLedgerView* list = page->ledger();
  QScrollBar* bar = list->verticalScrollBar();
  int step = 0;
  for (auto _ : state) {
    // Moves half a row per iteration: step 1 stands at half a row, step 3 at one and a half. The
    // remainder wraps to the top before the bar's maximum, and qMax avoids dividing by zero when
    // there is nothing to scroll.
    bar->setValue((++step * AuditLedgerView::rowHeight / 2) % qMax(1, bar->maximum()));
    // Paints only the visible part of the list, without the page around it.
    benchmark::DoNotOptimize(list->viewport()->grab());
  }
}
BENCHMARK(BM_AuditLedgerFrame)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
