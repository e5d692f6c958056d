// The products page opened on a second visit: user "u1" signed in with a
// cache of 50 entitlements (each with its catalogue product and token
// counts) while the backend holds every answer back. Timed from the page's
// construction to its first frame painted from the cache at 1280 x 900.

#include "core/config/app_env.h"
#include "core/config/app_paths.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/app_data_cache.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/preferences.h"
#include "features/products/data/products_cache.h"
#include "features/products/presentation/screens/products_screens.h"
#include "support/fake_backend.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

namespace {

ProductsSnapshot benchSnapshot(int count) {
  ProductsSnapshot s;
  const QDateTime start(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
  for (int i = 0; i < count; ++i) {
    const QString id = QStringLiteral("prod-%1").arg(i);
    s.catalog.append(ProductWithPlansDto::fromMap(QJsonObject{
        {"product", QJsonObject{{"id", id}, {"serviceKey", QStringLiteral("service_%1").arg(i)},
                                {"name", QStringLiteral("Product %1").arg(i)}, {"type", "subscription"},
                                {"description", "A product of the bench"}, {"isActive", true}}},
        {"plans", QJsonArray{QJsonObject{{"id", id + "-m"}, {"productId", id}, {"name", "Monthly"},
                                         {"durationMonths", 1}, {"currencyISO", "USD"}, {"priceMinor", 499},
                                         {"isActive", true}}}}}));
    s.entitlements.append(UserEntitlement::fromMap(QJsonObject{
        {"id", QStringLiteral("ent-%1").arg(i)},
        {"productId", id},
        {"serviceKey", QStringLiteral("service_%1").arg(i)},
        {"name", i % 3 == 0 ? QString() : QStringLiteral("Held product %1").arg(i)},
        {"startsAt", start.addDays(i).toString(Qt::ISODateWithMs)},
        {"expiresAt", start.addDays(i + 30).toString(Qt::ISODateWithMs)},
        {"subscription", QJsonObject{{"startsAt", start.addDays(i).toString(Qt::ISODateWithMs)},
                                     {"expiresAt", start.addDays(i + 30).toString(Qt::ISODateWithMs)},
                                     {"isActive", true}}},
        {"tokens", QJsonObject{{"totalTokensGranted", 200000}, {"totalTokensUsed", 1000 * i},
                               {"remainingTokens", 200000 - 1000 * i}, {"sentTokensUsed", 400 * i}}}}));
  }
  return s;
}

struct ProductsBenchWorld {
  QTemporaryDir dir;
  std::unique_ptr<AppRoot> root = std::make_unique<AppRoot>();
  FakeBackend backend;
  std::unique_ptr<ScopedBackendSettings> settings;
  bool ready = false;

  explicit ProductsBenchWorld(int entitlements) {
    settings = std::make_unique<ScopedBackendSettings>(backend);
    AppEnv::reset();
    AppPaths::setRoot(dir.filePath(QStringLiteral("app")));
    Preferences::setInstance(std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
    FakeSecureStore::install();
    CertPinning::setPinTable(QHash<QString, QStringList>{});
    for (const char* path : {"/products", "/entitlements/me"}) backend.on("GET", path, FakeReply::never());
    AuthSessionSave save;
    save.token = QStringLiteral("access-1");
    save.refreshToken = QStringLiteral("refresh-1");
    save.userId = QStringLiteral("u1");
    save.expireDateUtc = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODateWithMs);
    if (!runTask(AuthStorage::save(save), Millis(10000)).value_or(false)) return;
    ready = runTask(ProductsCache::write(QStringLiteral("u1"), benchSnapshot(entitlements)), Millis(10000)).value_or(false);
  }
};

void BM_ProductsCachedFirstPaint(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  ProductsBenchWorld world(count);
  if (!world.ready) {
    state.SkipWithError("the cache could not be written");
    return;
  }
  QImage frame(1280, 900, QImage::Format_ARGB32_Premultiplied);
  qsizetype shown = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    auto screen = std::make_unique<ProductsScreen>();
    screen->resize(frame.size());
    while (screen->controller()->entitlements().size() < count && timer.elapsed() < 10000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    screen->render(&frame);
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    shown = screen->controller()->entitlements().size();
    if (shown < count || screen->shownState() != QLatin1String("content")) {
      state.SkipWithError("the cached cards did not show");
      return;
    }
    screen.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  state.counters["cards"] = double(shown);
}
BENCHMARK(BM_ProductsCachedFirstPaint)->Arg(50)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
