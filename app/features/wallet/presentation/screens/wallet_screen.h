#pragma once

// "/dashboard/wallet": a card per currency the user holds, opening a wallet
// in a further currency, and sending money to another user.

#include "features/wallet/presentation/controller/wallet_state.h"

#include <QWidget>

class DashboardScaffold;
class WalletFade;

class WalletScreen final : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* route = "/dashboard/wallet";
  static void registerRoute();

  // `loadNow` false: the balances come through `state()->apply` (shots, benches).
  explicit WalletScreen(bool loadNow = true, QWidget* parent = nullptr);

  WalletState* state() const { return m_state; }
  WalletFade* body() const { return m_body; }
  // Rebuilds at once (tests and benches).
  void render();
  // The currency sheet for a new wallet; opens the chosen one's detail page.
  QCoro::Task<> addWallet();

private:
  QWidget* buildList();
  void openDetail(const QString& code);

  WalletState* m_state = nullptr;
  DashboardScaffold* m_scaffold = nullptr;
  WalletFade* m_body = nullptr;
};
