// The wallet's first paints, behind the spinner's cross-fade: a currency's
// detail page with 1,000 transactions formatted, laid out and painted
// (limit 200 ms), and the home page's four cards built from the balances
// in hand (limit 100 ms, inside the 200 ms fade); the transfer form from
// the offered currencies in hand (limit 150 ms).

#include "core/design_system/widgets/halvix_motion.h"
#include "core/runtime/service_owner.h"
#include "features/wallet/presentation/screens/wallet_detail_screen.h"
#include "features/wallet/presentation/screens/wallet_screen.h"
#include "features/wallet/presentation/screens/wallet_transfer_screen.h"
#include "features/wallet/presentation/widgets/wallet_transaction_list.h"
#include "shell/startup/feature_ports.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QLayout>
#include <QPainter>

#include <memory>

namespace {

QList<WalletTransaction> benchTransactions(int count) {
  QList<WalletTransaction> out;
  const QDateTime start = QDateTime(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC);
  for (int i = 0; i < count; ++i) {
    WalletTransaction t;
    t.type = i % 10;
    t.amountMinor = (i % 2 ? -1 : 1) * (i * 37 + 99);
    t.createdAt = start.addSecs(i * 3600).toString(Qt::ISODate);
    out.append(t);
  }
  return out;
}

// What the first frame costs: layout and painting the visible part.
void benchPaint(QWidget* page) {
  page->layout()->activate();
  QImage frame(page->size(), QImage::Format_ARGB32_Premultiplied);
  page->render(&frame);
  benchmark::DoNotOptimize(frame.constBits());
}

void BM_WalletDetailFirstPaint1000(benchmark::State& state) {
  const QList<WalletTransaction> txns = benchTransactions(1000);
  for (auto _ : state) {
    state.PauseTiming();
    auto page = std::make_unique<WalletDetailScreen>(QVariant(QStringLiteral("USD")), false);
    page->resize(480, 900);
    state.ResumeTiming();
    page->state()->apply(QStringLiteral("USD"), 4250, txns);
    if (!page->list() || page->list()->rowsModel()->rowCount() != 1000) {
      state.SkipWithError("list not built");
      break;
    }
    benchPaint(page.get());
    state.PauseTiming();
    page.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WalletDetailFirstPaint1000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_WalletFirstPaint4(benchmark::State& state) {
  const QList<WalletBalance> balances = {{QStringLiteral("USD"), 4250}, {QStringLiteral("GBP"), 1999},
                                         {QStringLiteral("EUR"), 80}, {QStringLiteral("IRR"), 1250000}};
  for (auto _ : state) {
    state.PauseTiming();
    auto page = std::make_unique<WalletScreen>(false);
    page->resize(480, 900);
    state.ResumeTiming();
    page->state()->apply(balances);
    if (!page->findChild<QWidget*>(QStringLiteral("wallet-card-IRR"))) {
      state.SkipWithError("cards not built");
      break;
    }
    benchPaint(page.get());
    state.PauseTiming();
    page.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WalletFirstPaint4)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_TransferPageFirstPaint(benchmark::State& state) {
  const QStringList offered = {QStringLiteral("USD"), QStringLiteral("EUR"), QStringLiteral("GBP"), QStringLiteral("IRR")};
  for (auto _ : state) {
    auto page = std::make_unique<WalletTransferScreen>(false);
    page->resize(480, 900);
    page->state()->applyAllowed(offered);
    if (!page->sendButton() || !page->findChild<QWidget*>(QStringLiteral("wallet-transfer-currency"))) {
      state.SkipWithError("form not built");
      break;
    }
    benchPaint(page.get());
    state.PauseTiming();
    page.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TransferPageFirstPaint)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  FeaturePorts::provide();
  AppRoot root;
  // The fade itself is not part of building the page.
  HalvixMotion::setReduced(true);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
