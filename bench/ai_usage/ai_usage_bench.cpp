// The usage ledger at its 6,000-record bound: a record after an answer
// (limit 20 ms), the window sum and the share-grant check before a served
// turn (1 ms each), and the first read of the stored ledger (30 ms).

#include "support/run_task.h"

#include "core/runtime/service_owner.h"
#include "core/shared/services/storage/preferences.h"
#include "features/ai_usage/data/ai_limit_store.h"
#include "features/ai_usage/data/ai_share_store.h"
#include "features/ai_usage/data/ai_usage_store.h"
#include "features/ai_usage/presentation/controller/ai_usage_controller.h"
#include "features/ai_usage/services/ai_usage_accountant.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>

#include <optional>

namespace {

// Every store here is built with this id, and fill() takes its key from a store with the same id,
// so the seeded ledger is the one they read.
const QString kUser = QStringLiteral("u1");

// 6,000 records over the last 250 days, 30 peers and 40 models.
void fill(Preferences& prefs) {
  QList<AiUsageRecord> records;
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  for (int i = 0; i < 6000; ++i) {
    // Records run oldest first, one hour apart: i = 0 lies 6,000 hours (250 days) back and i =
    // 5999 one hour back. The cast comes before the multiplication because 6000 * 3600 * 1000 is
    // 21,600,000,000, too large for a 32-bit int.
    const qint64 bucket = UsageBuckets::fiveHourStartMs(now - qint64(6000 - i) * 3600 * 1000);
    // One record in three is consumed (i = 0, 3, 6 and so on), giving 2,000 consumed and 4,000
    // served.
    records.append(AiUsageRecord{i % 3 ? QStringLiteral("served") : QStringLiteral("consumed"),
                                 QStringLiteral("ollama-model-%1:8b").arg(i % 40), QStringLiteral("peer-%1").arg(i % 30),
                                 QString(), bucket, 1200 + i % 97, 800 + i % 61});
  }
  // The store made here lives only long enough to name the key; the records go in as encoded text.
  prefs.setString(AiUsageStore(prefs, kUser).storageKey(), QString::fromUtf8(AiUsageStore::encode(records)));
}

void BM_Record6000(benchmark::State& state) {
  QTemporaryDir dir;
  Preferences prefs(dir.filePath("preferences.db"));
  fill(prefs);
  // The all() call below makes the first read happen before the clock starts, so the loop times
  // record() alone.
  AiUsageStore store(prefs, kUser);
  (void)store.all();
  for (auto _ : state) {
    if (!runTask(store.record("served", "ollama-model-1:8b", "peer-1", 10, 20))) state.SkipWithError("record stalled");
  }
  // Read after the loop, this shows the size the ledger really had while records were being added.
  state.counters["records"] = static_cast<double>(store.all().size());
}
BENCHMARK(BM_Record6000)->Unit(benchmark::kMillisecond);

void BM_WindowTokens6000(benchmark::State& state) {
  QTemporaryDir dir;
  Preferences prefs(dir.filePath("preferences.db"));
  fill(prefs);
  AiUsageStore store(prefs, kUser);
  // Taken once, so the window edges stay the same for the whole run.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  (void)store.all();
  for (auto _ : state) {
    // One iteration is three sums, so the reported time covers all three together.
    benchmark::DoNotOptimize(store.windowTokens(now, QStringLiteral("peer-3"), "served", UsageWindow::month));
    benchmark::DoNotOptimize(store.windowTokens(now, std::nullopt, "consumed", UsageWindow::week));
    benchmark::DoNotOptimize(store.windowTokens(now, std::nullopt, "consumed", UsageWindow::fiveHour));
  }
}
BENCHMARK(BM_WindowTokens6000)->Unit(benchmark::kMicrosecond);

void BM_CheckShareGrant6000(benchmark::State& state) {
  QTemporaryDir dir;
  Preferences prefs(dir.filePath("preferences.db"));
  fill(prefs);
  AiShareStore shares(prefs, kUser);
  for (int i = 0; i < 20; ++i) {
    AiShareGrant g;
    g.id = QStringLiteral("g%1").arg(i);
    g.shareeUserId = QStringLiteral("peer-%1").arg(i);
    // The caps sit far above the ledger: a seeded record holds at most 1296 + 860 = 2,156 tokens,
    // so all 6,000 stay under 13 million and the grant is not refused for its use.
    g.tokenCap = 1000000000;
    g.dailyTokenCap = 100000000;
    shares.upsert(g);
  }
  AiUsageStore usage(prefs, kUser);
  AiLimitStore limits(prefs, kUser);
  // The lambda captures nothing, so the coroutine it starts cannot outlive a capture.
  AiUsageAccountant accountant(usage, limits, shares, {}, []() -> QCoro::Task<std::optional<QString>> {
    co_return QStringLiteral("owner");
  });
  (void)usage.all();
  for (auto _ : state) {
    // peer-19 holds the last of the 20 grants added above. An empty result and a refusal both end
    // in the error, so a refusal is not timed as a success.
    const std::optional<AiShareDecision> d =
        runTask(accountant.checkShareGrant({QStringLiteral("peer-19"), QString()}, AiFeature::language, "ollama::m", 100));
    if (!d || !d->allowed) state.SkipWithError("not allowed");
  }
}
BENCHMARK(BM_CheckShareGrant6000)->Unit(benchmark::kMicrosecond);

void BM_ColdLoad6000(benchmark::State& state) {
  QTemporaryDir dir;
  Preferences prefs(dir.filePath("preferences.db"));
  fill(prefs);
  for (auto _ : state) {
    // The store is made inside the loop, so its construction, first read and destruction are all
    // in the time.
    AiUsageStore cold(prefs, kUser);
    benchmark::DoNotOptimize(cold.windowTokens(QDateTime::currentDateTimeUtc(), std::nullopt, "served", UsageWindow::week));
  }
}
BENCHMARK(BM_ColdLoad6000)->Unit(benchmark::kMillisecond);

// The summary uploaded when the usage page opens (limit 50 ms, within its first paint).
void BM_BuildAggregateRows6000(benchmark::State& state) {
  QTemporaryDir dir;
  Preferences prefs(dir.filePath("preferences.db"));
  fill(prefs);
  AiUsageStore store(prefs, kUser);
  const QList<AiUsageRecord> records = store.all();
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (auto _ : state) benchmark::DoNotOptimize(AiUsageAccountant::buildAggregateRows(records, now));
  // The rows are built once more outside the loop, only to report how many there are.
  state.counters["rows"] = static_cast<double>(AiUsageAccountant::buildAggregateRows(records, now).size());
}
BENCHMARK(BM_BuildAggregateRows6000)->Unit(benchmark::kMillisecond);

// This device's rows after a search on the usage page (limit 16 ms, one frame).
void BM_LocalRows6000(benchmark::State& state) {
  QTemporaryDir dir;
  Preferences prefs(dir.filePath("preferences.db"));
  fill(prefs);
  AiUsageStore store(prefs, kUser);
  const QList<AiUsageRecord> records = store.all();
  ai_usage::UsageFilter filter;
  filter.section = QStringLiteral("served");
  filter.window = UsageWindow::week;
  // The seeded names are lower case, so this finds them only if the search ignores case. As a
  // substring it fits models 1 and 10 to 19, 11 of the 40.
  filter.query = QStringLiteral("MODEL-1");
  for (auto _ : state) {
    const ai_usage::UsageRows rows = ai_usage::AiUsageController::localRows(records, filter);
    benchmark::DoNotOptimize(ai_usage::AiUsageController::groupBy(rows.rows, true));
  }
}
BENCHMARK(BM_LocalRows6000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The benchmarks run tasks and use services, so the application object and the root are made
  // before them and, as locals, are destroyed after them in reverse order.
  QCoreApplication app(argc, argv);
  AppRoot root;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
