// Money and the subscription page: a list's worth of amounts formatted in
// the app's language (limit 8 ms, half a frame), and the page's first paint
// from the answers in hand, in the program's look: the page made in the
// window, the answers applied, the content built on the next turn and the
// window's frame of it painted. The program's features fill their ports
// (the shared main), so the page shows the usage windows it shows the user.

#include "core/runtime/service_owner.h"
#include "core/config/app_env.h"
#include "core/config/app_paths.h"
#include "core/design_system/halvix_theme_host.h"
#include "core/theme/app_theme.h"
#include "core/shared/services/storage/preferences.h"
#include "core/shared/utils/money.h"
#include "features/settings/presentation/screens/ai_subscription_screen.h"
#include "features/settings/presentation/widgets/plan_tier_cards.h"

#include "../common/window_paint.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QImage>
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
  // The look the program starts in: its style sheet is on every widget.
  HalvixThemeHost::instance().setThemes(AppTheme::themeData(HalvixBrightness::light),
                                        AppTheme::themeData(HalvixBrightness::dark), AppTheme::mode());
  QImage frame(1000, 1800, QImage::Format_ARGB32_Premultiplied);
  QWidget window;
  window.resize(frame.size());
  window.show();
  // Opens whose plans the window had not painted within a few turns, so the bench rendered them.
  int rendered = 0;
  const auto open = [&] {
    auto body = std::make_unique<AiSubscriptionBody>(false, &window);
    WindowPaints paints(body.get());
    body->resize(frame.size());
    body->show();
    body->state()->apply(plans, packs, windows, legacy, subscription);
    // The content is made again on the next turn, with its plans: their paint is its first frame.
    if (!paints.finish(frame, [&] { return static_cast<QWidget*>(body->plansGrid()); })) ++rendered;
    return body;
  };
  // The page is opened once before the clock: by the time the user opens it
  // the program has its fonts loaded and its style sheet read.
  open().reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  rendered = 0;
  for (auto _ : state) {
    std::unique_ptr<AiSubscriptionBody> body = open();
    // Taking the page down is leaving it, not its first paint.
    state.PauseTiming();
    body.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  state.counters["rendered"] = rendered;
  qApp->setStyleSheet(QString());
  root.reset();
}
BENCHMARK(BM_SubscriptionFirstPaint)->Unit(benchmark::kMillisecond);

}  // namespace
