#pragma once

// "/dashboard/wallet/topup/success": the end of a top-up that the app was
// told succeeded, with an optional map of "amount", "currency" and
// "transactionId". Pushed by name only; no link opens it.

#include <QVariant>
#include <QWidget>

class WalletTopupSuccessScreen final : public QWidget {
  Q_OBJECT
public:
  static void registerRoute();
  explicit WalletTopupSuccessScreen(const QVariant& argument, QWidget* parent = nullptr);
};
