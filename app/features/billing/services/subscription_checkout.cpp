#include "features/billing/services/subscription_checkout.h"

SubscriptionCheckout::SubscriptionCheckout(AccountSession::Key) {}

SubscriptionCheckout& SubscriptionCheckout::instance() { return AccountSession::current().get<SubscriptionCheckout>(); }

void SubscriptionCheckout::onReturn(const QString& planKey, const QString& status) {
  if (m_planKey.isEmpty()) m_planKey = planKey;
  const PaymentReturnStatus cls = classifyPaymentReturnStatus(status);
  m_status = cls == PaymentReturnStatus::failed ? PaymentReturnStatus::cancelled : cls;
  m_returned = true;
  Q_EMIT changed();
}

