// The products page opened on a second visit: user "u1" signed in with a
// cache of 50 entitlements (each with its catalogue product and token
// counts) while the backend holds every answer back. Timed from the page's
// construction in the window, in the program's look, to the window's first
// frame of the cards read from the cache, at 1280 x 900.

#include "core/config/app_env.h"
#include "core/config/app_paths.h"
#include "core/design_system/halvix_theme_host.h"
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
#include "core/theme/app_theme.h"

#include "../common/warm_connections.h"
#include "../common/window_paint.h"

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
  // A signed-in program has its connections to the backend open, and the
  // look it starts in: its style sheet is on every widget.
  WarmConnections::open(world.backend);
  HalvixThemeHost::instance().setThemes(AppTheme::themeData(HalvixBrightness::light),
                                        AppTheme::themeData(HalvixBrightness::dark), AppTheme::mode());
  QImage frame(1280, 900, QImage::Format_ARGB32_Premultiplied);
  QWidget window;
  window.resize(frame.size());
  window.show();
  // Opens whose cards the window had not painted within a few turns, so the bench rendered them.
  int rendered = 0;
  qsizetype shown = 0;
  // The page is opened once before the clock: by the time the user opens it
  // the program has its fonts loaded and its style sheet read.
  const auto open = [&]() -> std::unique_ptr<ProductsScreen> {
    auto screen = std::make_unique<ProductsScreen>(&window);
    WindowPaints paints(screen.get());
    screen->resize(frame.size());
    screen->show();
    QElapsedTimer waited;
    waited.start();
    while (screen->controller()->entitlements().size() < count && waited.elapsed() < 10000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The cards' panel is made with them: its paint is the cards' first frame.
    if (!paints.finish(frame, [&] { return screen->findChild<QWidget*>(QStringLiteral("products-mine")); }))
      ++rendered;
    return screen;
  };
  const auto close = [&](std::unique_ptr<ProductsScreen> screen) {
    shown = screen->controller()->entitlements().size();
    const bool ok = shown == count && screen->shownState() == QLatin1String("content");
    screen.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ok;
  };
  if (!close(open())) {
    state.SkipWithError("the cached cards did not show");
    return;
  }
  rendered = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<ProductsScreen> screen = open();
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    if (!close(std::move(screen))) {
      state.SkipWithError("the cached cards did not show");
      return;
    }
  }
  state.counters["cards"] = double(shown);
  state.counters["rendered"] = rendered;
  // The benchmarks after this one keep their own look.
  qApp->setStyleSheet(QString());
}
BENCHMARK(BM_ProductsCachedFirstPaint)->Arg(50)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
