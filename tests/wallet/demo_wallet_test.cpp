// The demo's wallet as the client reads it: money sent leaves the balance
// with a row in its history, a transfer sent again under its key is paid
// once, and more than the balance is refused.

#include "wallet_world.h"

#include "demo_wallet.h"
#include "demo_wallet_transfer.h"

#include "core/shared/services/api/api_exceptions.h"
#include "features/billing/services/billing_service.h"

namespace {

// Sends money through BillingService to the demo wallet and reads the result back through the same
// service. SetUp hands what addDemoWallet returns to addDemoWalletTransfer, so the wallet must be
// added first. The single test is one running story: its later steps count on the 1234 taken by
// the first transfer.
class DemoWalletTest : public WalletWorld {
protected:
  void SetUp() override {
    WalletWorld::SetUp();
    addDemoWalletTransfer(backend, addDemoWallet(backend, QStringLiteral("u1")));
  }
  // Two calls with the same amount and key build identical transfers, which is how the test
  // repeats one.
  static WalletTransfer send(qint64 minor, const QString& key) {
    WalletTransfer t;
    t.currency = QStringLiteral("GBP");
    t.amountMinor = minor;
    t.idempotencyKey = key;
    t.paymentAuthToken = QStringLiteral("pat");
    t.recipientEmail = QStringLiteral("riley@halvix.test");
    return t;
  }
  qint64 pounds() {
    for (const WalletBalance& w : taskResult(BillingService::listWallets(QStringLiteral("u1"))))
      if (w.currencyIso == QLatin1String("GBP")) return w.amountMinor;
    // No GBP wallet gives -1, which the test's first assertion turns into a failure.
    return -1;
  }
};

TEST_F(DemoWalletTest, WhatIsSentLeavesTheBalanceOnceAndNoMoreThanItHolds) {
  const qint64 before = pounds();
  ASSERT_GT(before, 1234);
  const int rows = int(taskResult(BillingService::listTransactions(QStringLiteral("u1"), QStringLiteral("GBP"))).size());

  const QJsonObject sent = taskResult(BillingService::transfer(send(1234, QStringLiteral("k1"))));
  EXPECT_EQ(sent.value("recipientName").toString(), "Riley Park");
  EXPECT_EQ(pounds(), before - 1234);
  const QList<WalletTransaction> history =
      taskResult(BillingService::listTransactions(QStringLiteral("u1"), QStringLiteral("GBP")));
  ASSERT_EQ(history.size(), rows + 1);
  // The new row is expected at the end of the history, with a negative amount for money that left.
  EXPECT_EQ(history.last().type, 7) << "sent";
  EXPECT_EQ(history.last().amountMinor, -1234);

  (void)taskResult(BillingService::transfer(send(1234, QStringLiteral("k1"))));
  EXPECT_EQ(pounds(), before - 1234) << "the same transfer again is not paid twice";

  // `before` is now 1234 more than the wallet holds. The new key keeps this from being taken for a
  // repeat of "k1".
  EXPECT_THROW((void)taskResult(BillingService::transfer(send(before, QStringLiteral("k2")))), ApiException);
  EXPECT_EQ(pounds(), before - 1234) << "more than is left is refused";
}

}  // namespace
