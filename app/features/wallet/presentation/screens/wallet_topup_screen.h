#pragma once

// "/dashboard/wallet/topup": the amount and currency of a top-up, handed
// to the web checkout. Opened with a currency code (text, or a map with
// "currency") the currency is fixed; otherwise the user picks one.

#include "features/wallet/presentation/controller/wallet_topup_state.h"

#include <QVariant>
#include <QWidget>

class DashboardScaffold;
class HalvixTextField;
class QVBoxLayout;

class WalletTopupScreen final : public QWidget {
  Q_OBJECT
public:
  static void registerRoute();

  explicit WalletTopupScreen(const QVariant& argument, bool loadNow = true, QWidget* parent = nullptr);

  WalletTopupState* state() const { return m_state; }
  HalvixTextField* amountField() const { return m_amount; }
  void render();

private:
  QWidget* handoffPanel(const WalletTopupState::Handoff& handoff);

  WalletTopupState* m_state = nullptr;
  DashboardScaffold* m_scaffold = nullptr;
  QWidget* m_content = nullptr;
  QVBoxLayout* m_column = nullptr;
  HalvixTextField* m_amount = nullptr;
  std::optional<QString> m_amountError;
};
