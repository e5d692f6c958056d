// A wallet's transactions answer of 1,000 rows, from the bytes on the wire
// to records, as the wallet screen reads it on the UI thread: it must stay
// well inside half a 16 ms frame.

#include "core/shared/services/api/api_response.h"
#include "features/billing/services/billing_service.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

QByteArray transactionsAnswer(int rows) {
  QJsonArray list;
  for (int i = 0; i < rows; ++i)
    list.append(QJsonObject{{"Type", i % 4},
                            {"AmountMinor", (i % 2 ? -1 : 1) * (100 + i)},
                            {"CreatedAt", QStringLiteral("2026-12-%1T10:%2:00Z").arg(1 + i % 28, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'))},
                            {"IdempotencyKey", QStringLiteral("transfer-%1").arg(i)}});
  return QJsonDocument(QJsonObject{{"success", true}, {"data", QJsonObject{{"transactions", list}}}})
      .toJson(QJsonDocument::Compact);
}

void BM_ReadTransactions1000(benchmark::State& state) {
  const QByteArray body = transactionsAnswer(1000);
  for (auto _ : state) {
    const ApiResponse answer = ApiResponse::fromHttp(200, body, "application/json");
    const QList<WalletTransaction> rows = BillingService::transactionsOf(answer);
    benchmark::DoNotOptimize(rows.size());
    if (rows.size() != 1000) state.SkipWithError("not every row was read");
  }
}
BENCHMARK(BM_ReadTransactions1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
