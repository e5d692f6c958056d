#include "features/billing/services/payment_return_links.h"

#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/services/link_ids.h"
#include "core/shared/utils/money.h"
#include "features/billing/domain/payment_return_status.h"
#include "features/billing/services/billing_service.h"
#include "features/billing/services/subscription_checkout.h"

#include <QList>

namespace {
// The balance in the app language's currency form ("$42.50", "IRR 5,000").
QString walletAmountText(const WalletBalance& wallet) {
  return Money(wallet.amountMinor, wallet.currencyIso).format(AppLocalizationScope::instance().current().localeName());
}

// A return link's reference is outside text: shown as typed, never longer than 64 characters.
QString walletReferenceText(const QString& reference) { return reference.trimmed().left(64); }

// What the server says of the wallet once a top-up came back.
QCoro::Task<> confirmWalletTopupFromBackend(QString reference, bool paid, AppLinkActions& links) {
  const QString shownRef = walletReferenceText(reference);
  const QString suffix = shownRef.isEmpty() ? QString() : QStringLiteral(" (ref ") + shownRef + QStringLiteral(")");
  // Only a status that says so reads as received; an unclear one stays neutral.
  const QString lead = paid ? QStringLiteral("Payment received — ") : QStringLiteral("Checking your payment — ");
  const QString userId = co_await links.signedInUserId();
  if (userId.isEmpty()) {
    links.showMessage(lead + QStringLiteral("confirming your balance") + suffix + QStringLiteral("."));
    co_return;
  }
  try {
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (attempt > 0) co_await delay(Millis(2000));
      const QList<WalletBalance> wallets = co_await BillingService::listWallets(userId);
      if (!wallets.isEmpty()) {
        const WalletBalance& w = wallets.first();
        links.showMessage(QStringLiteral("Wallet balance: ") + walletAmountText(w) + suffix + QStringLiteral("."));
        co_return;
      }
    }
    links.showMessage(lead + QStringLiteral("your balance will update shortly") + suffix + QStringLiteral("."));
  } catch (...) {
    // Offline: the neutral message stands; the balance updates later.
    links.showMessage(lead + QStringLiteral("confirming your balance") + suffix + QStringLiteral("."));
  }
}
}  // namespace

QCoro::Task<> PaymentReturnLinks::wallet(QUrl link, AppLinkActions& links) {
  const QString status = LinkIds::query(link, QStringLiteral("status"));
  const QString reference = LinkIds::query(link, QStringLiteral("reference"));
  if (auto* nav = AppNavigator::key()) nav->pushNamedAboveFirst(QStringLiteral("/dashboard/wallet"));
  switch (classifyPaymentReturnStatus(status)) {
    case PaymentReturnStatus::cancelled:
      links.showMessage(QStringLiteral("Top up was cancelled."));
      break;
    case PaymentReturnStatus::failed:
      links.showMessage(QStringLiteral("Top up did not go through. No payment was taken."));
      break;
    case PaymentReturnStatus::success:
      co_await confirmWalletTopupFromBackend(reference, true, links);
      break;
    case PaymentReturnStatus::unknown:
      co_await confirmWalletTopupFromBackend(reference, false, links);
      break;
  }
}

QCoro::Task<> PaymentReturnLinks::plan(QUrl link, AppLinkActions& links) {
  QString planKey = LinkIds::query(link, QStringLiteral("planKey"));
  if (planKey.isEmpty()) planKey = LinkIds::query(link, QStringLiteral("plan"));
  SubscriptionCheckout::instance().onReturn(planKey, LinkIds::query(link, QStringLiteral("status")));
  const QString route = QStringLiteral("/dashboard/subscription");
  if (!links.isReady()) {
    links.openWhenReady(route);
    co_return;
  }
  if (auto* nav = AppNavigator::key()) nav->pushNamedAboveFirst(route);
}
