#pragma once

// The state of a plan checkout in the browser. The plans feature builds the
// checkout itself; this keeps what the return link hands over: the plan key,
// the status's class and that the user came back.

#include "core/app_root/account_session.h"
#include "features/billing/domain/payment_return_status.h"

#include <QObject>
#include <QString>

class SubscriptionCheckout : public QObject {
  Q_OBJECT
public:
  explicit SubscriptionCheckout(AccountSession::Key);
  static SubscriptionCheckout& instance();

  // The user came back from the browser checkout.
  void onReturn(const QString& planKey, const QString& status);

  const QString& planKey() const { return m_planKey; }
  bool hasReturned() const { return m_returned; }
  // A failure of any kind counts as cancelled here.
  PaymentReturnStatus returnStatus() const { return m_status; }

Q_SIGNALS:
  void changed();

private:
  QString m_planKey;
  bool m_returned = false;
  PaymentReturnStatus m_status = PaymentReturnStatus::unknown;
};
