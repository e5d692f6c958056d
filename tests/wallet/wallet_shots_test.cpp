// Pictures of the wallet pages in shots/wallet/: light, dark and Arabic.

#include "wallet_world.h"

#include "support/look_shots.h"

#include "core/design_system/widgets/halvix_motion.h"
#include "core/shared/widgets/payment_method_sheet.h"
#include "features/wallet/presentation/screens/billing_screen.h"
#include "features/wallet/presentation/screens/wallet_currency_screen.h"
#include "features/wallet/presentation/screens/wallet_detail_screen.h"
#include "features/wallet/presentation/screens/wallet_screen.h"
#include "features/wallet/presentation/screens/wallet_topup_cancel_screen.h"
#include "features/wallet/presentation/screens/wallet_topup_screen.h"
#include "features/wallet/presentation/screens/wallet_topup_success_screen.h"

namespace {

// Builds the wallet pages from fixed backend answers and hands each to LookShots, which takes the
// pictures. The answers are registered in SetUp because a page may ask for its data as soon as it
// exists. Pages that load data go through loaded(), which wraps their construction in a wait on
// the fake clock; the success and cancel pages are built directly. The last shot takes its panel
// from the held sheet presenter, whose pending answer has to be completed before another sheet is
// opened or the world is torn down.
class WalletShotsTest : public WalletWorld {
protected:
  void SetUp() override {
    WalletWorld::SetUp();
    HalvixMotion::setReduced(true);
    // Counted back from the fake clock, so the rows keep the same age on whatever day the test
    // runs: a clock at 2025-01-10 gives "2025-01-07".
    const QString day = clock.nowUtc().addDays(-3).toString(Qt::ISODate);
    // Amounts are in minor units: 4250 is 42.50 USD and 80 is 0.80 EUR.
    wallets({balance("USD", 4250), balance("GBP", 1999), balance("IRR", 1250000), balance("EUR", 80)});
    // Credits are positive and debits negative. The last row's "pending" is not a date, so the
    // page also has to draw a row whose date cannot be parsed.
    history("USD", {QJsonObject{{"Type", 0}, {"AmountMinor", 5000}, {"CreatedAt", day}},
                    QJsonObject{{"Type", 2}, {"AmountMinor", -499}, {"CreatedAt", day}},
                    QJsonObject{{"Type", 8}, {"AmountMinor", 1200}, {"CreatedAt", day}},
                    QJsonObject{{"Type", 7}, {"AmountMinor", -2000}, {"CreatedAt", "pending"}}});
    // The methods must not be empty: the top-up shot below waits until the screen has some.
    backend.on("GET", "/payments/currencies",
               ok(QJsonObject{{"currencies", QJsonArray{"GBP", "USD", "EUR"}}, {"methods", QJsonArray{"stripe", "pay_by_bank"}}}));
    backend.on("GET", "/entitlements/me",
               ok(QJsonArray{QJsonObject{{"productId", "plan"}, {"serviceKey", "ai_plan"}, {"name", "Halvix AI Pro"},
                                         {"startsAt", "2025-01-01"}, {"expiresAt", "2025-02-01"},
                                         {"subscription", QJsonObject{{"isActive", true}}}},
                             QJsonObject{{"productId", "cams"}, {"serviceKey", "camera_ai"}, {"name", "Camera AI"},
                                         {"startsAt", "2025-01-05"}, {"expiresAt", "2025-02-05"},
                                         {"subscription", QJsonObject{{"isActive", true}}}}}));
    // The second model has no version, so a row without one is in the answer too.
    backend.on("GET", "/ai-models/by-product",
               ok(QJsonArray{QJsonObject{{"id", "m1"}, {"modelName", "Faces"}, {"modelType", "face"}, {"version", "3"}},
                             QJsonObject{{"id", "m2"}, {"modelName", "Motion"}, {"modelType", "video"}}}));
  }
  void TearDown() override {
    // Completes a sheet that is still waiting, so that its coroutine can return while the
    // presenter is still installed. Before the first sheet closeNow is empty, and calling an empty
    // std::function throws.
    if (sheets.closeNow) sheets.closeNow();
    // The reduced motion setting is static and would otherwise carry over into the next test of
    // the process.
    HalvixMotion::setReduced(false);
    WalletWorld::TearDown();
  }
  // Screen is named at the call, because it cannot be deduced from a lambda passed for a
  // std::function; Loaded is deduced. The result builds a new screen at each call.
  template <typename Screen, typename Loaded>
  std::function<QWidget*()> loaded(std::function<Screen*()> make, Loaded isLoaded) {
    // The callables are captured by value, since the returned function runs after loaded() has
    // returned.
    return [this, make, isLoaded]() -> QWidget* {
      // The look's theme root follows the desktop's motion setting: the
      // pictures are of the page, not of its cross-fade.
      HalvixMotion::setReduced(true);
      Screen* s = make();
      (void)drive([&] { return isLoaded(s); });
      // Ten steps of 30 ms move the clock another 300 ms and run the events between them, so short
      // timers and layouts that follow the loaded state are done before the picture.
      settle();
      return s;
    };
  }
};

TEST_F(WalletShotsTest, EveryWalletPage) {
  LookShots shots(clock);
  const QSize size(480, 860);
  shots.take("wallet", "wallet", loaded<WalletScreen>([] { return new WalletScreen; },
                                                     [](WalletScreen* s) { return !s->state()->isLoading(); }), size);
  shots.take("wallet", "detail", loaded<WalletDetailScreen>([] { return new WalletDetailScreen(QVariant("USD")); },
                                                            [](WalletDetailScreen* s) { return !s->state()->isLoading(); }), size,
             {.parts = {"wallet-detail-topup", "wallet-detail-transactions"}});
  shots.take("wallet", "currency", loaded<WalletCurrencyScreen>([] { return new WalletCurrencyScreen(QVariant("usd")); },
                                                                [](WalletCurrencyScreen* s) { return !s->state()->isLoading(); }), size,
             {.parts = {"wallet-currency-topup", "wallet-currency-transactions"}});
  // A null argument fixes no currency, which is what makes the page show the
  // "wallet-topup-currency" choice named among the parts.
  shots.take("wallet", "topup", loaded<WalletTopupScreen>([] { return new WalletTopupScreen(QVariant()); },
                                                          [](WalletTopupScreen* s) { return !s->state()->methods().isEmpty(); }), size,
             {.parts = {"wallet-topup-amount", "wallet-topup-currency", "wallet-topup-quick-10", "wallet-topup-proceed"}});
  shots.take("wallet", "success", [] {
    return new WalletTopupSuccessScreen(QVariant(QVariantMap{{"amount", "25.00"}, {"currency", "EUR"}, {"transactionId", "tx-1042"}}));
  }, size, {.parts = {"wallet-topup-success-note", "wallet-topup-view-wallet", "wallet-topup-back-dashboard"}});
  shots.take("wallet", "cancel", [] { return new WalletTopupCancelScreen(QVariant()); }, size,
             {.parts = {"wallet-topup-try-again", "wallet-topup-back-wallet"}});
  shots.take("wallet", "billing", loaded<BillingScreen>([] { return new BillingScreen; },
                                                        [](BillingScreen* s) { return !s->state()->isLoading(); }), size);
  QWidget anchor;
  shots.take("wallet", "sheet", [&]() -> QWidget* {
    // Ends the sheet of an earlier call, so that its coroutine is not left waiting when the next
    // sheet replaces closeNow.
    if (sheets.closeNow) sheets.closeNow();
    sheets.panel.reset();
    // The anchor is a parameter and not a capture: parameters are copied into the coroutine's
    // frame, while captures go with the lambda object. The price of 1500 against a balance of 1000
    // gives the sheet that is short of money, 10.00 of 15.00 GBP.
    fireAndForget([](QWidget* a) -> QCoro::Task<> {
      const std::function<void()> onTopUp = [] {};
      (void)co_await showPaymentMethodSheet(a, QStringLiteral("GBP"), 100, onTopUp, 1500, QStringLiteral("Buy 2,000 credits"), 1000);
    }(&anchor), QStringLiteral("shots.sheet"));
    (void)drive([&] { return sheets.panel != nullptr; });
    // The presenter has to give the panel up, or its unique_ptr would later delete a widget that
    // the caller now holds.
    return sheets.panel.release();
  }, QSize(480, 420));
}

}  // namespace
