#pragma once

// The wallet home page's state: the signed-in user's balances, one per
// currency, and which currencies a new wallet may be opened in.

#include "features/billing/services/billing_service.h"

#include <QObject>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class WalletState final : public QObject {
  Q_OBJECT
public:
  // Beyond this many distinct currencies no further wallet is offered.
  static constexpr int maxCurrencies = 4;

  explicit WalletState(QObject* parent = nullptr);

  bool isLoading() const { return m_loading; }
  const std::optional<QString>& error() const { return m_error; }
  const QList<WalletBalance>& wallets() const { return m_wallets; }

  // Whether "Add Wallet" shows: fewer than four distinct currencies held.
  bool canAddWallet() const;
  // The currencies offered for a new wallet, in the backend's order, less
  // those already held.
  QStringList addableFrom(const QStringList& available) const;

  QCoro::Task<> load();
  // Loads again while the current balances stay on screen (no spinner): the
  // page does this whenever it comes back, since a transfer or a top-up made
  // on another page changes them. Only the newest answer is kept.
  QCoro::Task<> refresh();
  // Answers as the backend would (shots, benches).
  void apply(QList<WalletBalance> wallets);

Q_SIGNALS:
  void changed();

private:
  QCoro::Task<> fetch();

  QList<WalletBalance> m_wallets;
  int m_generation = 0;
  bool m_loading = true;
  std::optional<QString> m_error;
};
