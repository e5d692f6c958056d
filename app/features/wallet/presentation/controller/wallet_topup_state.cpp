#include "features/wallet/presentation/controller/wallet_topup_state.h"

#include "core/config/app_config.h"
#include "core/config/app_env.h"
#include "core/i18n/app_localization_scope.h"
#include "core/shared/services/auth/auth_storage.h"
#include "features/auth/services/web_handoff.h"
#include "features/billing/services/billing_service.h"
#include "features/wallet/domain/wallet_format.h"
#include "l10n/keys/wallet.h"

#include <QPointer>

#include <exception>

WalletTopupState::WalletTopupState(QObject* parent) : QObject(parent) {}

const AppLocalizations& WalletTopupState::texts() const { return AppLocalizationScope::instance().current(); }

const QList<WalletCurrencyRow>& WalletTopupState::knownCurrencies() {
  static const QList<WalletCurrencyRow> rows = {
      {QStringLiteral("GBP"), WalletFormat::pageSymbol(QStringLiteral("GBP"))},
      {QStringLiteral("USD"), WalletFormat::pageSymbol(QStringLiteral("USD"))},
      {QStringLiteral("EUR"), WalletFormat::pageSymbol(QStringLiteral("EUR"))},
      {QStringLiteral("IRR"), WalletFormat::pageSymbol(QStringLiteral("IRR"))}};
  return rows;
}

const QList<int>& WalletTopupState::quickAmounts() {
  static const QList<int> amounts = {10, 25, 50, 100, 250, 500};
  return amounts;
}

QString WalletTopupState::currencyFromArgument(const QVariant& argument) {
  if (argument.typeId() == QMetaType::QString) return argument.toString().trimmed().toUpper();
  if (argument.typeId() == QMetaType::QVariantMap) return argument.toMap().value(QStringLiteral("currency")).toString().trimmed().toUpper();
  return {};
}

void WalletTopupState::readArgument(const QVariant& argument) {
  if (m_argumentRead) return;
  m_argumentRead = true;
  const QString code = currencyFromArgument(argument);
  if (code.isEmpty()) return;
  m_currency = code;
  m_fromRoute = true;
  emit changed();
}

QCoro::Task<> WalletTopupState::loadOptions() {
  QPointer<WalletTopupState> self(this);
  const QString country = WalletFormat::deviceCountry();
  const PaymentOptions options = co_await BillingService::paymentOptions(country);
  if (!self) co_return;
  m_allowed = options.currencies;
  m_methods = options.methods;
  if (!m_fromRoute && !m_allowed.contains(m_currency))
    m_currency = m_allowed.isEmpty() ? QStringLiteral("GBP") : m_allowed.first();
  emit changed();
}

QList<WalletCurrencyRow> WalletTopupState::offeredRows() const {
  QList<WalletCurrencyRow> out;
  for (const WalletCurrencyRow& row : knownCurrencies())
    if (m_allowed.contains(row.code)) out.append(row);
  return out;
}

WalletCurrencyRow WalletTopupState::currentRow() const {
  for (const WalletCurrencyRow& row : knownCurrencies())
    if (row.code == m_currency) return row;
  return knownCurrencies().first();
}

void WalletTopupState::setCurrency(const QString& code) {
  if (m_fromRoute || m_processing || code == m_currency) return;
  m_currency = code;
  emit changed();
}

QCoro::Task<> WalletTopupState::processTopup(QString amountText) {
  if (m_processing) co_return;
  QPointer<WalletTopupState> self(this);
  const MoneyParse parsed = Money::parse(amountText, m_currency, texts().localeName());
  if (!parsed.ok() || parsed.value->minor <= 0) {
    const QString reason = parsed.ok() ? texts().text(tx::walletTopUpInvalidAmount)
                                       : WalletFormat::refusal(texts(), parsed.error, m_currency);
    if (fieldError) fieldError(reason);
    if (message) message(texts().text(tx::walletTopUpInvalidAmount));
    co_return;
  }
  if (fieldError) fieldError(std::nullopt);
  m_processing = true;
  m_handoff.reset();
  emit changed();
  const QString code = m_currency;
  std::optional<QString> failure;
  bool opened = false;
  QString address;
  try {
    const AuthSession session = co_await AuthStorage::read();
    WebQuery query;
    query.append({QStringLiteral("userId"), session.userId.value_or(QString())});
    query.append({QStringLiteral("amount"), WalletFormat::checkoutAmount(*parsed.value)});
    query.append({QStringLiteral("currency"), code});
    const QString country = WalletFormat::deviceCountry();
    if (!country.isEmpty()) query.append({QStringLiteral("country"), country});
    query.append({QStringLiteral("returnUrl"), paymentReturnUrl()});
    const std::optional<WebQuery> extra = query;
    address = AppEnv::webBaseUrl() + WebHandoff::targetPath(QStringLiteral("/checkout"), extra);
    opened = co_await WebHandoff::openWebAuthed(QStringLiteral("/checkout"), extra);
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  if (!self) co_return;
  if (failure) {
    if (message) message(texts().text(tx::walletTopUpError, *failure));
  } else {
    // A browser that took the address may still show nothing (none set up,
    // another desktop): the page keeps the address in view either way.
    m_handoff = Handoff{opened, address};
    if (!opened && message) message(texts().text(tx::walletTopUpGatewayError));
  }
  m_processing = false;
  emit changed();
}
