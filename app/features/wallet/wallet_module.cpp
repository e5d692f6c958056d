/*
 * Tells the app which paths lead to the wallet and billing pages and how their screens are made.
 * Each route ties a path to a screen name and its entrances, and the registerRoute() calls supply
 * the builders for those names, so a name must be spelled alike in both places. A currency's page
 * is matched by a rule, because its path varies.
 */
#include "features/wallet/wallet_module.h"

#include "core/shared/navigation/route_names.h"
#include "features/wallet/presentation/screens/billing_screen.h"
#include "features/wallet/presentation/screens/wallet_currency_screen.h"
#include "features/wallet/presentation/screens/wallet_detail_screen.h"
#include "features/wallet/presentation/screens/wallet_screen.h"
#include "features/wallet/presentation/screens/wallet_topup_cancel_screen.h"
#include "features/wallet/presentation/screens/wallet_topup_screen.h"
#include "features/wallet/presentation/screens/wallet_topup_success_screen.h"
#include "features/wallet/presentation/screens/wallet_transfer_screen.h"
#include "features/wallet/wallet_process_state.h"

void WalletModule::install(AppModules::Module& app) {
  using E = RouteEntrance;
  app.route("/dashboard/wallet", "WalletScreen", {E::menu()});
  app.route("/dashboard/wallet/detail", "WalletDetailScreen", {E::screen("/dashboard/wallet")});
  app.route("/dashboard/wallet/transfer", "WalletTransferScreen", {E::screen("/dashboard/wallet")});
  app.route("/dashboard/wallet/topup", "WalletTopupScreen", {E::screen("/dashboard/wallet/detail")});
  app.route("/dashboard/wallet/topup/success", "WalletTopupSuccessScreen", {E::outside()});
  app.route("/dashboard/wallet/topup/cancel", "WalletTopupCancelScreen", {E::outside()});
  // Billing notifications and links open it; the company edition's drawer lists it.
  app.route("/dashboard/billing", "BillingScreen", {E::outside()});
  // Short paths to the same two screens, listed without an entrance.
  app.route("/wallet", "WalletScreen", {});
  app.route("/billing", "BillingScreen", {});
  // The last part of the path is the currency, passed on in capitals as the page's argument:
  // "/dashboard/wallet/usd" opens WalletCurrencyScreen with "USD".
  app.rule("/dashboard/wallet/<currency>", "WalletCurrencyScreen", {E::screen("/dashboard/wallet")},
           [](const RouteSettings& settings) -> std::optional<RouteTarget> {
        // "detail" and "topup" are pages of their own.
        const auto id = RouteNames::dashboardId(settings.name, "wallet");
        // No target means the rule does not answer for this path.
        if (!id || *id == QLatin1String("detail") || *id == QLatin1String("topup")) return std::nullopt;
        return RouteNames::page("WalletCurrencyScreen", RouteSettings{settings.name, id->toUpper()});
      });
  // A screen named in a route above needs its line here as well.
  app.screens([] {
    WalletScreen::registerRoute();
    WalletDetailScreen::registerRoute();
    WalletCurrencyScreen::registerRoute();
    WalletTopupScreen::registerRoute();
    WalletTopupSuccessScreen::registerRoute();
    WalletTopupCancelScreen::registerRoute();
    WalletTransferScreen::registerRoute();
    BillingScreen::registerRoute();
  });
  app.processService<WalletProcessState>(AppRanks::areaState);
}
