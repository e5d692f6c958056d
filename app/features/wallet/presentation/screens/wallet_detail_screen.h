#pragma once

// "/dashboard/wallet/detail" with a currency code: that currency's balance,
// a top-up button and its transactions. Each backend read has 20 seconds;
// a failure offers Retry. Without a code the page says so and leads back
// to the wallet.

#include "features/wallet/presentation/controller/wallet_ledger_state.h"

#include <QVariant>
#include <QWidget>

class DashboardScaffold;
class WalletFade;
class WalletTransactionList;

class WalletDetailScreen final : public QWidget {
  Q_OBJECT
public:
  static void registerRoute();

  // `loadNow` false: the answers come through `state()->apply` (shots, benches).
  explicit WalletDetailScreen(const QVariant& argument, bool loadNow = true, QWidget* parent = nullptr);

  WalletLedgerState* state() const { return m_state; }
  bool noWallet() const { return m_noWallet; }
  WalletTransactionList* list() const { return m_list; }
  void render();

private:
  QWidget* buildContent();

  WalletLedgerState* m_state = nullptr;
  DashboardScaffold* m_scaffold = nullptr;
  WalletFade* m_body = nullptr;
  WalletTransactionList* m_list = nullptr;
  bool m_noWallet = false;
};
