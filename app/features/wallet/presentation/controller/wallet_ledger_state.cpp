#include "features/wallet/presentation/controller/wallet_ledger_state.h"

#include "core/runtime/async.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/auth/auth_storage.h"

#include <QPointer>

#include <exception>

namespace {

// `task`'s result, or ApiException once `limit` has passed on the clock.
// A late answer is dropped.
template <typename T>
QCoro::Task<T> ledgerWithin(QCoro::Task<T> task, std::optional<Millis> limit) {
  if (!limit) {
    T value = co_await std::move(task);
    co_return value;
  }
  Completer<T> done;
  auto run = [](QCoro::Task<T> work, Completer<T> out) -> QCoro::Task<> {
    try {
      out.complete(co_await std::move(work));
    } catch (...) {
      out.fail(std::current_exception());
    }
  };
  auto expire = [](Millis after, Completer<T> out) -> QCoro::Task<> {
    co_await delay(after);
    out.fail(std::make_exception_ptr(ApiException(0, QStringLiteral("The wallet did not answer in time"))));
  };
  fireAndForget(run(std::move(task), done), QStringLiteral("wallet.read"));
  fireAndForget(expire(*limit, done), QStringLiteral("wallet.readLimit"));
  T value = co_await done.future();
  co_return value;
}

}  // namespace

WalletLedgerState::WalletLedgerState(std::optional<Millis> limit, QObject* parent) : QObject(parent), m_limit(limit) {}

void WalletLedgerState::setCurrency(const QString& code) {
  if (code.isEmpty() || code == m_currency) return;
  m_currency = code;
  fireAndForget(load(), QStringLiteral("wallet.ledger.load"));
}

void WalletLedgerState::apply(const QString& code, qint64 balanceMinor, QList<WalletTransaction> transactions) {
  ++m_generation;
  m_currency = code;
  m_balanceMinor = balanceMinor;
  m_transactions = std::move(transactions);
  m_loading = false;
  m_error.reset();
  emit changed();
}

QCoro::Task<> WalletLedgerState::load() {
  if (m_currency.isEmpty()) co_return;
  QPointer<WalletLedgerState> self(this);
  const int generation = ++m_generation;
  ++m_loads;
  m_loading = true;
  m_error.reset();
  emit changed();
  const QString code = m_currency;
  const std::optional<Millis> limit = m_limit;
  std::optional<QString> failure;
  try {
    const AuthSession session = co_await AuthStorage::read();
    const QString userId = session.userId.value_or(QString());
    QCoro::Task<QList<WalletBalance>> walletsRead = BillingService::listWallets(userId);
    const QList<WalletBalance> wallets = co_await ledgerWithin(std::move(walletsRead), limit);
    if (!self || generation != self->m_generation) co_return;
    qint64 balance = 0;
    for (const WalletBalance& w : wallets)
      if (w.currencyIso == code) {
        balance = w.amountMinor;
        break;
      }
    m_balanceMinor = balance;
    QCoro::Task<QList<WalletTransaction>> historyRead = BillingService::listTransactions(userId, code);
    const QList<WalletTransaction> history = co_await ledgerWithin(std::move(historyRead), limit);
    if (!self || generation != self->m_generation) co_return;
    m_transactions = history;
  } catch (const ApiException& e) {
    failure = e.toString();
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  if (!self || generation != self->m_generation) co_return;
  m_error = failure;
  m_loading = false;
  emit changed();
}
