#pragma once

// "/dashboard/wallet/transfer": sends an amount in one of the user's
// currencies to another user, named by e-mail address or user name, after
// the user confirmed it with their face. The whole form is locked from the
// press of "Send" until the send has its answer.

#include "features/wallet/presentation/controller/wallet_transfer_state.h"

#include <QWidget>

#include <optional>

class DashboardScaffold;
class HalvixButton;
class HalvixDropdown;
class HalvixSegmented;
class HalvixTextField;
class QVBoxLayout;

class WalletTransferScreen final : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* route = "/dashboard/wallet/transfer";
  static void registerRoute();

  // `loadNow` false leaves the offered currencies at the defaults (tests
  // and the first-paint figure load them themselves).
  explicit WalletTransferScreen(bool loadNow = true, QWidget* parent = nullptr);

  WalletTransferState* state() const { return m_state; }
  HalvixTextField* recipientField() const { return m_recipient; }
  HalvixTextField* amountField() const { return m_amount; }
  HalvixTextField* noteField() const { return m_note; }
  HalvixButton* sendButton() const { return m_send; }
  HalvixDropdown* currencyChoice() const { return m_currency; }
  HalvixSegmented* modeChoice() const { return m_mode; }

  // The press of "Send".
  void send();
  void render();

private:
  WalletTransferState* m_state = nullptr;
  DashboardScaffold* m_scaffold = nullptr;
  QWidget* m_content = nullptr;
  QVBoxLayout* m_column = nullptr;
  HalvixSegmented* m_mode = nullptr;
  HalvixTextField* m_recipient = nullptr;
  HalvixTextField* m_amount = nullptr;
  HalvixDropdown* m_currency = nullptr;
  HalvixTextField* m_note = nullptr;
  HalvixButton* m_send = nullptr;
  HalvixButton* m_cancel = nullptr;
  // Why the amount was refused, kept across renders until the next press.
  std::optional<QString> m_amountError;
};
