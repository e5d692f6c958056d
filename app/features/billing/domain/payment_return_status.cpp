#include "features/billing/domain/payment_return_status.h"

#include "features/billing/services/subscription_checkout.h"

#include <QStringList>

PaymentReturnStatus classifyPaymentReturnStatus(const QString& status) {
  // The plan checkout's classifier decides; its cancel words split into a
  // user's cancellation and a payment that failed.
  switch (SubscriptionCheckout::classifyOutcome(status)) {
    case CheckoutOutcome::success:
      return PaymentReturnStatus::success;
    case CheckoutOutcome::unknown:
      return PaymentReturnStatus::unknown;
    case CheckoutOutcome::cancelled:
      break;
  }
  static const QStringList userWords = {QStringLiteral("cancel"),    QStringLiteral("cancelled"),
                                        QStringLiteral("canceled"),  QStringLiteral("cancelling"),
                                        QStringLiteral("canceling"), QStringLiteral("abort"),
                                        QStringLiteral("aborted")};
  for (const QString& w : SubscriptionCheckout::outcomeTokens(status))
    if (userWords.contains(w)) return PaymentReturnStatus::cancelled;
  return PaymentReturnStatus::failed;
}
