// The people pages opened again with a cached list (100 ms each): the cached
// connections or contacts restored and the page laid out and painted while
// the network has not answered; and twenty shared files checked (5 ms).

#include "signed_in_world.h"
#include "../cameras/bench_wait.h"
#include "../common/window_paint.h"

#include "support/run_task.h"

#include "core/runtime/service_owner.h"
#include "core/shared/services/app_data_cache.h"
#include "features/connections/presentation/controller/connections_controller.h"
#include "features/connections/presentation/controller/contacts_controller.h"
#include "features/connections/presentation/screens/connections_screen.h"
#include "features/connections/presentation/screens/contacts_screen.h"
#include "features/sharing/services/shared_intent_service.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLayout>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace {

// The cache entry is written before any page exists, and each pass makes a new page and waits
// until its controller holds as many people as were cached. Only then is the paint finished, so a
// pass covers building the page, restoring the list and painting it.
void BM_ConnectionsCachedPaint(benchmark::State& state) {
  SignedInWorld world;
  useTidalTheme(HalvixThemeMode::light);
  QList<ConnectionListItem> people;
  for (int i = 0; i < state.range(0); ++i) {
    ConnectionListItem item;
    item.connectionId = QStringLiteral("c%1").arg(i);
    item.user.userId = QStringLiteral("u%1").arg(i);
    item.user.firstName = QStringLiteral("Person %1").arg(i);
    item.user.email = QStringLiteral("person%1@example.test").arg(i);
    people.append(item);
  }
  const QJsonObject entry = ConnectionsController::toCache(people, {}, {}, true);
  (void)runTask(AppDataCache::instance().writeJson(ConnectionsController::cacheKey("me"), entry));
  // The request is left unanswered, so the rows on the page can come only from the cache entry
  // written above, not from a reply that happens to be quick.
  world.backend.on("GET", "/connections/list", FakeReply::never());
  QImage image(480, 900, QImage::Format_ARGB32_Premultiplied);
  int rendered = 0;
  int made = 0;
  for (auto _ : state) {
    auto page = std::make_unique<ConnectionsScreen>();
    // Made before show(), so it is already in place when the page gets its first paint.
    WindowPaints paints(page.get());
    page->resize(480, 900);
    page->show();
    (void)BenchWait::until([&] { return page->controller()->connected().size() == state.range(0); }, 10000);
    // The card is looked up in a callback, not beforehand, because it may not exist yet at this
    // point; the lookup gives null until it does.
    if (!paints.finish(image, [&] { return page->findChild<QWidget*>(QStringLiteral("connection-card-c0")); }))
      ++rendered;
    // The pattern is anchored at the start, so it counts the widgets whose object names begin with
    // the card prefix, whatever id follows. Each pass overwrites the number, so the counter
    // reports the last page.
    made = int(page->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^connection-card-"))).size());
    // Leaving the page is not part of its first paint.
    state.PauseTiming();
    page.reset();
    // Events left over from closing the page run while the clock is stopped, not inside the next
    // pass.
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["rendered"] = rendered;
  state.counters["rows_painted"] = made;
}
BENCHMARK(BM_ConnectionsCachedPaint)->Arg(500)->Unit(benchmark::kMillisecond);

// Works as the connections bench does, with contacts: the controller's own map form and cache key
// are used, so the page reads the entry as one of its own.
void BM_ContactsCachedPaint(benchmark::State& state) {
  SignedInWorld world;
  useTidalTheme(HalvixThemeMode::light);
  QJsonArray items;
  for (int i = 0; i < state.range(0); ++i) {
    Contact c;
    c.id = QStringLiteral("k%1").arg(i);
    c.name = QStringLiteral("Contact %1").arg(i);
    c.email = QStringLiteral("contact%1@example.test").arg(i);
    // Every fourth contact is labelled google (0, 4, 8 and so on), which makes 250 of 1000; the
    // other 750 are api.
    c.label = i % 4 == 0 ? QStringLiteral("google") : QStringLiteral("api");
    items.append(ContactsController::contactToMap(c));
  }
  (void)runTask(AppDataCache::instance().writeJson(ContactsController::cacheKey("me"), QJsonObject{{"items", items}}));
  world.backend.on("GET", "/contacts", FakeReply::never());
  QImage image(480, 900, QImage::Format_ARGB32_Premultiplied);
  int rendered = 0;
  int made = 0;
  for (auto _ : state) {
    auto page = std::make_unique<ContactsScreen>();
    WindowPaints paints(page.get());
    page->resize(480, 900);
    page->show();
    (void)BenchWait::until([&] { return page->controller()->items().size() == state.range(0); }, 10000);
    if (!paints.finish(image, [&] { return page->findChild<QWidget*>(QStringLiteral("contact-row-k0")); }))
      ++rendered;
    made = int(page->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^contact-row-"))).size());
    state.PauseTiming();
    page.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["rendered"] = rendered;
  state.counters["rows_painted"] = made;
}
BENCHMARK(BM_ContactsCachedPaint)->Arg(1000)->Unit(benchmark::kMillisecond);

// The files are written once, before the loop, and each pass hands the same share to sanitize, so
// creating them is not timed.
void BM_ShareSanitize(benchmark::State& state) {
  SignedInWorld world;
  SharedIntentService& intake = SharedIntentService::instance();
  const QString root = intake.shareRoot();
  QVariantList entries;
  for (int i = 0; i < state.range(0); ++i) {
    // The files lie directly in the service's own share root, under the paths that the entries
    // name.
    const QString path = QDir(root).filePath(QStringLiteral("f%1.jpg").arg(i));
    QFile f(path);
    // 4096 filler bytes per file, so 20 files hold 81,920 bytes; only the name and the declared
    // type say JPEG.
    if (f.open(QIODevice::WriteOnly)) f.write(QByteArray(4096, 'x'));
    entries.append(QVariantMap{{"path", path}, {"mimeType", "image/jpeg"}});
  }
  const QVariantMap share{{"items", entries}};
  for (auto _ : state) benchmark::DoNotOptimize(intake.sanitize(share));
}
BENCHMARK(BM_ShareSanitize)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace
