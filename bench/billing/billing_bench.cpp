// Money and the subscription page: a list's worth of amounts formatted in
// the app's language (limit 8 ms, half a frame), and the page's first paint
// from the answers in hand: state applied, content built and painted
// (limit 300 ms).

#include "core/runtime/service_owner.h"
#include "core/config/app_env.h"
#include "core/config/app_paths.h"
#include "core/shared/services/storage/preferences.h"
#include "core/shared/utils/money.h"
#include "features/settings/presentation/screens/ai_subscription_screen.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPixmap>
#include <QTemporaryDir>

#include <memory>

namespace {

void BM_MoneyFormat1000(benchmark::State& state) {
  const QString codes[] = {QStringLiteral("GBP"), QStringLiteral("USD"), QStringLiteral("EUR"), QStringLiteral("IRR")};
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i)
      benchmark::DoNotOptimize(Money(qint64(i) * 137 + 5, codes[i % 4]).format(QStringLiteral("en")));
  }
}
BENCHMARK(BM_MoneyFormat1000)->Unit(benchmark::kMillisecond);

QJsonObject billingBenchPlan(const char* key, const char* name, int monthly, int credits) {
  return QJsonObject{{"key", key},
                     {"name", name},
                     {"limits", QJsonObject{{"aiMonthlyCredits", credits}}},
                     {"prices", QJsonArray{QJsonObject{{"currencyISO", "GBP"}, {"monthlyMinor", monthly},
                                                       {"yearlyMinor", monthly * 10}}}}};
}

void BM_SubscriptionFirstPaint(benchmark::State& state) {
  QTemporaryDir dir;
  auto root = std::make_unique<AppRoot>();
  AppEnv::reset();
  AppPaths::setRoot(dir.filePath(QStringLiteral("app")));
  Preferences::setInstance(std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
  const QList<AiPlanTier> plans = {AiPlanTier::fromJson(billingBenchPlan("free", "Free", 0, 200)),
                                   AiPlanTier::fromJson(billingBenchPlan("normal", "Home", 499, 2000)),
                                   AiPlanTier::fromJson(billingBenchPlan("pro", "Pro", 1299, 10000)),
                                   AiPlanTier::fromJson(billingBenchPlan("promax", "Pro Max", 2999, -1))};
  QList<AiCreditPack> packs;
  for (int i = 0; i < 3; ++i)
    packs.append(AiCreditPack::fromJson(QJsonObject{{"id", QStringLiteral("p%1").arg(i)}, {"credits", 500 * (i + 1)},
                                                    {"gbpMinor", 499 * (i + 1)}}));
  const AiUsageWindows windows = AiUsageWindows::fromJson(
      QJsonObject{{"windows", QJsonArray{QJsonObject{{"window", "5h"}, {"credits", 40}, {"allowanceCredits", 300},
                                                     {"secondsRemaining", 7200}},
                                         QJsonObject{{"window", "7d"}, {"credits", 610}},
                                         QJsonObject{{"window", "30d"}, {"credits", 1240}, {"allowanceCredits", 2000}}}}},
      QDateTime::currentDateTimeUtc());
  SubscriptionState subscription;
  subscription.planKey = QStringLiteral("pro");
  subscription.active = true;
  subscription.autoRenew = true;
  subscription.canRenew = subscription.canCancel = true;
  subscription.expiresAt = QDateTime::currentDateTime().addDays(20);
  subscription.pendingPlanKey = QStringLiteral("normal");
  subscription.pendingEffectiveAt = subscription.expiresAt;
  AiCredits legacy;
  legacy.planKey = QStringLiteral("pro");
  for (auto _ : state) {
    auto body = std::make_unique<AiSubscriptionBody>(false);
    body->state()->apply(plans, packs, windows, legacy, subscription);
    body->render();
    body->resize(1000, 1800);
    const QPixmap painted = body->grab();
    benchmark::DoNotOptimize(painted.cacheKey());
    // Taking the page down is leaving it, not its first paint.
    state.PauseTiming();
    body.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  root.reset();
}
BENCHMARK(BM_SubscriptionFirstPaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
