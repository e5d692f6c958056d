#pragma once

// One currency of the wallet: its balance and its transactions, as the
// detail page and the currency page show them. A currency without a
// balance on the backend reads 0; the detail page gives each read 20
// seconds, the currency page waits as long as the REST client does.

#include "core/runtime/clock.h"
#include "features/billing/services/billing_service.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <optional>

class WalletLedgerState final : public QObject {
  Q_OBJECT
public:
  static constexpr Millis readLimit{20000};

  // `limit`: how long each backend read may take, none for the client's own.
  explicit WalletLedgerState(std::optional<Millis> limit = std::nullopt, QObject* parent = nullptr);

  const QString& currency() const { return m_currency; }
  bool isLoading() const { return m_loading; }
  const std::optional<QString>& error() const { return m_error; }
  qint64 balanceMinor() const { return m_balanceMinor; }
  const QList<WalletTransaction>& transactions() const { return m_transactions; }
  int loads() const { return m_loads; }

  // A new currency starts a load; the same one again does nothing.
  void setCurrency(const QString& code);
  QCoro::Task<> load();
  // Answers as the backend would (shots, benches).
  void apply(const QString& code, qint64 balanceMinor, QList<WalletTransaction> transactions);

Q_SIGNALS:
  void changed();

private:
  std::optional<Millis> m_limit;
  QString m_currency;
  bool m_loading = true;
  std::optional<QString> m_error;
  qint64 m_balanceMinor = 0;
  QList<WalletTransaction> m_transactions;
  int m_loads = 0;
  int m_generation = 0;
};
