// The top-up result pages: what they show from their argument, that no
// link opens them, and that their buttons leave the stack as the wallet
// expects, also when no dashboard page is below them.

#include "wallet_world.h"

#include "features/wallet/presentation/screens/wallet_screen.h"
#include "features/wallet/presentation/screens/wallet_topup_cancel_screen.h"
#include "features/wallet/presentation/screens/wallet_topup_screen.h"
#include "features/wallet/presentation/screens/wallet_topup_success_screen.h"
#include "shell/links/app_link_service.h"

#include <QLabel>

namespace {

// Checks the pages shown after a top-up, first built directly from an argument and then opened
// through the navigator. The direct tests read labels by object name and need no stack. The button
// test opens a result page over the wallet page, taps, and compares the whole stack, so pages left
// behind are noticed as well as the one opened. SetUp registers the routes those buttons lead to.
class WalletResultsTest : public WalletWorld {
protected:
  void SetUp() override {
    WalletWorld::SetUp();
    WalletScreen::registerRoute();
    WalletTopupScreen::registerRoute();
    WalletTopupSuccessScreen::registerRoute();
    WalletTopupCancelScreen::registerRoute();
    // The buttons open the wallet and top-up pages, whose loads need replies even though no test
    // here looks at balances.
    wallets({});
    backend.on("GET", "/payments/currencies", ok(QJsonObject{{"currencies", QJsonArray{"GBP"}}}));
  }
  QString text(QWidget& page, const char* name) const {
    auto* l = page.findChild<QLabel*>(QString::fromLatin1(name));
    return l ? l->text() : QStringLiteral("<none>");
  }
};

TEST_F(WalletResultsTest, TheSuccessPageShowsWhatItWasGiven) {
  // Braces are needed: with parentheses C++ would read this as the declaration of a function. An
  // empty argument must give the defaults, with no transaction label at all.
  WalletTopupSuccessScreen bare{QVariant()};
  EXPECT_EQ(text(bare, "wallet-topup-success-amount"), "GBP N/A");
  EXPECT_EQ(text(bare, "wallet-topup-success-status"), "Completed");
  EXPECT_EQ(text(bare, "wallet-topup-success-transaction"), "<none>");
  // The amount is shown as given, not as minor units: 25 reads "EUR 25" and not 0.25.
  WalletTopupSuccessScreen given{QVariant(QVariantMap{{"amount", 25}, {"currency", "EUR"}, {"transactionId", "<b>t1</b>"}})};
  EXPECT_EQ(text(given, "wallet-topup-success-amount"), "EUR 25");
  EXPECT_EQ(text(given, "wallet-topup-success-transaction"), "<b>t1</b>");
  // QLabel::text() returns the source text whatever the format, so the check above cannot tell
  // whether the tags would be rendered; this one does.
  EXPECT_EQ(given.findChild<QLabel*>("wallet-topup-success-transaction")->textFormat(), Qt::PlainText);

  WalletTopupCancelScreen cancelled{QVariant()};
  EXPECT_EQ(text(cancelled, "wallet-topup-cancel-reason"), "Payment was cancelled");
  WalletTopupCancelScreen declined{QVariant(QVariantMap{{"reason", "Card declined"}})};
  EXPECT_EQ(text(declined, "wallet-topup-cancel-reason"), "Card declined");
}

TEST_F(WalletResultsTest, NoLinkOpensTheResultPages) {
  for (const char* path : {"/dashboard/wallet/topup/success", "/dashboard/wallet/topup/cancel"})
    EXPECT_FALSE(AppLinkService::resolveDeepLinkPath(QString::fromLatin1(path))) << path;
  // Neighbouring wallet paths do resolve, so the two refusals above are not a ban on the whole
  // prefix.
  EXPECT_TRUE(AppLinkService::resolveDeepLinkPath("/dashboard/wallet/usd"));
  EXPECT_TRUE(AppLinkService::resolveDeepLinkPath("/dashboard/wallet/topup"));
}

TEST_F(WalletResultsTest, TheButtonsKeepTheDashboardOrLeaveOnlyTheNewPage) {
  struct Case {
    const char* page;
    const char* button;
    QStringList withDashboard;
    QStringList without;
  };
  // The two stacks are those expected after the tap. "Try again" over the dashboard turns
  // dashboard, wallet, cancel into dashboard, top-up, so the wallet page in between goes too.
  const std::vector<Case> cases = {
      {"/dashboard/wallet/topup/success", "wallet-topup-view-wallet", {"/dashboard", "/dashboard/wallet"}, {"/dashboard/wallet"}},
      {"/dashboard/wallet/topup/cancel", "wallet-topup-back-wallet", {"/dashboard", "/dashboard/wallet"}, {"/dashboard/wallet"}},
      {"/dashboard/wallet/topup/cancel", "wallet-topup-try-again", {"/dashboard", "/dashboard/wallet/topup"},
       {"/dashboard/wallet/topup"}},
      {"/dashboard/wallet/topup/success", "wallet-topup-back-dashboard", {"/dashboard"}, {"/dashboard"}},
      {"/dashboard/wallet/topup/cancel", "wallet-topup-back-dashboard", {"/dashboard"}, {"/dashboard"}},
  };
  for (const Case& c : cases) {
    for (const bool dashboardBelow : {true, false}) {
      SCOPED_TRACE(std::string(c.button) + (dashboardBelow ? " over the dashboard" : " alone"));
      // The other root shows what happens without a dashboard: settings, wallet, success becomes
      // the wallet alone, with the settings page removed as well. A new navigator for each run
      // keeps the cases apart.
      navigator(dashboardBelow ? QStringLiteral("/dashboard") : QStringLiteral("/settings"));
      nav->pushNamed(QStringLiteral("/dashboard/wallet"));
      nav->pushNamed(QString::fromLatin1(c.page));
      // The result page must be on top before its button can be found and tapped.
      settle();
      tap(onTop(QString::fromLatin1(c.button)));
      settle();
      EXPECT_EQ(stack(), dashboardBelow ? c.withDashboard : c.without);
    }
  }
}

}  // namespace
