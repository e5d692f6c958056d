#pragma once

// "/dashboard/wallet/topup/cancel": a top-up that did not happen, with an
// optional map holding the "reason". Pushed by name only; no link opens it.

#include <QVariant>
#include <QWidget>

class WalletTopupCancelScreen final : public QWidget {
  Q_OBJECT
public:
  static void registerRoute();
  explicit WalletTopupCancelScreen(const QVariant& argument, QWidget* parent = nullptr);
};
