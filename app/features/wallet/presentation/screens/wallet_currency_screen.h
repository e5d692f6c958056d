#pragma once

// "/dashboard/wallet/<code>": one currency's balance with a top-up button
// and its transaction history from the backend; pulling reloads. A code
// that is not three letters shows "Invalid currency".

#include "features/wallet/presentation/controller/wallet_ledger_state.h"

#include <QVariant>
#include <QWidget>

class DashboardScaffold;
class WalletFade;
class WalletTransactionList;

class WalletCurrencyScreen final : public QWidget {
  Q_OBJECT
public:
  static void registerRoute();

  explicit WalletCurrencyScreen(const QVariant& argument, bool loadNow = true, QWidget* parent = nullptr);

  WalletLedgerState* state() const { return m_state; }
  // Empty for an invalid code.
  const QString& currency() const { return m_code; }
  WalletTransactionList* list() const { return m_list; }
  void render();

private:
  QWidget* buildContent();

  QString m_code;
  WalletLedgerState* m_state = nullptr;
  DashboardScaffold* m_scaffold = nullptr;
  WalletFade* m_body = nullptr;
  WalletTransactionList* m_list = nullptr;
};
