#include "features/wallet/presentation/controller/wallet_state.h"

#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/auth/auth_storage.h"

#include <QPointer>
#include <QSet>

#include <exception>

WalletState::WalletState(QObject* parent) : QObject(parent) {}

bool WalletState::canAddWallet() const {
  QSet<QString> held;
  for (const WalletBalance& w : m_wallets) held.insert(w.currencyIso.toUpper());
  return held.size() < maxCurrencies;
}

QStringList WalletState::addableFrom(const QStringList& available) const {
  QSet<QString> held;
  for (const WalletBalance& w : m_wallets) held.insert(w.currencyIso.toUpper());
  QStringList out;
  for (const QString& code : available)
    if (!held.contains(code.toUpper()) && !out.contains(code.toUpper())) out.append(code.toUpper());
  return out;
}

void WalletState::apply(QList<WalletBalance> wallets) {
  m_wallets = std::move(wallets);
  m_loading = false;
  m_error.reset();
  emit changed();
}

QCoro::Task<> WalletState::load() {
  m_loading = true;
  m_error.reset();
  emit changed();
  co_await fetch();
}

QCoro::Task<> WalletState::refresh() {
  if (m_loading) co_return;  // the first load is still on its way
  co_await fetch();
}

QCoro::Task<> WalletState::fetch() {
  QPointer<WalletState> self(this);
  const int generation = ++m_generation;
  std::optional<QString> failure;
  QList<WalletBalance> wallets;
  try {
    const AuthSession session = co_await AuthStorage::read();
    const QString userId = session.userId.value_or(QString());
    wallets = co_await BillingService::listWallets(userId);
  } catch (const ApiException& e) {
    failure = e.toString();
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  if (!self || generation != m_generation) co_return;
  m_error = failure;
  if (!failure) m_wallets = wallets;
  m_loading = false;
  emit changed();
}
