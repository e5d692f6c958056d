#pragma once

// The user's wallets as the backend keeps them.

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

struct WalletBalance {
  QString currencyIso;
  qint64 amountMinor = 0;  // in minor units (cents)
};

class BillingService {
public:
  // GET "/wallet/<user id>"; REST failures are raised as ApiException.
  static QCoro::Task<QList<WalletBalance>> listWallets(QString userId);
};
