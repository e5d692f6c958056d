#include "features/wallet/presentation/controller/wallet_transfer_state.h"

#include "core/i18n/app_localization_scope.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/utils/util.h"
#include "features/billing/services/billing_service.h"
#include "features/wallet/domain/wallet_format.h"
#include "features/wallet/presentation/face_payment_auth.h"
#include "l10n/keys/wallet.h"

#include <QDebug>

namespace {

// A transport failure or a time-out: the transfer may have gone through.
bool transferOutcomeUnknown(const ApiException& e) {
  const std::optional<int> status = e.status();
  return status && (*status == 0 || *status == 408 || *status == 504);
}

}  // namespace

WalletTransferState::WalletTransferState(QObject* parent) : QObject(parent) {}

QStringList WalletTransferState::defaultCurrencies() {
  return {QStringLiteral("USD"), QStringLiteral("EUR"), QStringLiteral("GBP"), QStringLiteral("IRR")};
}

const AppLocalizations& WalletTransferState::texts(QWidget* page) const {
  return page ? AppLocalizations::of(page) : AppLocalizationScope::instance().current();
}

void WalletTransferState::say(const QString& text) {
  if (message) message(text);
}

QCoro::Task<> WalletTransferState::loadAllowed() {
  QPointer<WalletTransferState> self(this);
  const QString country = WalletFormat::deviceCountry();
  const QStringList offered = co_await BillingService::availableCurrencies(country);
  if (self) applyAllowed(offered);
}

void WalletTransferState::applyAllowed(const QStringList& offered) {
  m_allowed = offered;
  if (!m_allowed.contains(m_currency)) m_currency = m_allowed.isEmpty() ? QStringLiteral("GBP") : m_allowed.first();
  Q_EMIT changed();
}

QString WalletTransferState::currency() const {
  if (m_allowed.contains(m_currency) || m_allowed.isEmpty()) return m_currency;
  return m_allowed.first();
}

void WalletTransferState::setCurrency(const QString& code) {
  if (m_sending || code == m_currency) return;
  m_currency = code;
  Q_EMIT changed();
}

void WalletTransferState::setByEmail(bool byEmail) {
  if (m_sending || byEmail == m_byEmail) return;
  m_byEmail = byEmail;
  Q_EMIT changed();
}

QString WalletTransferState::keyFor(const Intent& intent) {
  if (!m_intent || !(*m_intent == intent) || m_key.isEmpty()) {
    m_intent = intent;
    m_key = Util::newUuid();
  }
  return m_key;
}

QCoro::Task<> WalletTransferState::send(QWidget* context, WalletTransferForm form) {
  if (m_sending) co_return;
  QPointer<WalletTransferState> self(this);
  const QPointer<QWidget> page(context);
  const QString recipient = form.recipient.trimmed();
  if (recipient.isEmpty()) {
    say(texts(page).text(tx::walletTransferEnterRecipient));
    co_return;
  }
  const QString code = currency();
  const AppLocalizations& t = texts(page);
  const MoneyParse parsed = Money::parse(form.amount, code, t.localeName());
  if (!parsed.ok() || parsed.value->minor <= 0) {
    if (amountError)
      amountError(parsed.ok() ? t.text(tx::walletTransferEnterValidAmount) : WalletFormat::refusal(t, parsed.error, code));
    say(t.text(tx::walletTransferEnterValidAmount));
    co_return;
  }
  if (amountError) amountError(std::nullopt);
  // What the user approves is what is sent: the form is read once and locked.
  const Intent intent{recipient, m_byEmail, *parsed.value, form.note.trimmed()};
  m_sending = true;
  Q_EMIT changed();

  QWidget* shown = page;
  const FacePaymentResult approval = co_await FacePaymentAuth::confirm(shown);
  if (!self) co_return;
  if (!page) {
    m_sending = false;
    co_return;
  }
  std::optional<QString> text;
  switch (approval.outcome) {
    case FacePaymentOutcome::notMatched: text = texts(page).text(tx::walletTransferFaceNotMatched); break;
    case FacePaymentOutcome::unavailable: text = texts(page).text(tx::walletTransferFaceRequired); break;
    case FacePaymentOutcome::cancelled: text = texts(page).text(tx::walletTransferPaymentCancelled); break;
    case FacePaymentOutcome::matched: break;
  }
  if (text) {
    m_sending = false;
    say(*text);
    Q_EMIT changed();
    co_return;
  }

  const QString key = keyFor(intent);
  PaymentAuthorizationRequest authorization;
  authorization.currency = intent.amount.currency;
  authorization.amountMinor = intent.amount.minor;
  authorization.faceAttestationNonce = approval.nonce.value_or(QString());
  (intent.byEmail ? authorization.recipientEmail : authorization.recipientUsername) = intent.recipient;
  const QString token = co_await BillingService::requestPaymentAuthorization(authorization);
  if (!self) co_return;

  Posted posted = Posted::refused;
  QJsonObject answer;
  QString failure;
  if (token.isEmpty()) {
    // Only a token the backend issued authorises a transfer: nothing is posted.
    failure = texts(page).text(tx::walletTransferNotAuthorised);
  } else {
    WalletTransfer transfer;
    transfer.currency = intent.amount.currency;
    transfer.amountMinor = intent.amount.minor;
    transfer.idempotencyKey = key;
    transfer.note = intent.note;
    transfer.paymentAuthToken = token;
    (intent.byEmail ? transfer.recipientEmail : transfer.recipientUsername) = intent.recipient;
    try {
      answer = co_await BillingService::transfer(transfer);
      posted = Posted::sent;
    } catch (const ApiException& e) {
      posted = transferOutcomeUnknown(e) ? Posted::unknown : Posted::refused;
      failure = texts(page).text(tx::walletTransferFailed, e.message().isEmpty() ? e.toString() : e.message());
    } catch (const std::exception& e) {
      qWarning().noquote() << QStringLiteral("[WalletTransfer] transfer ended unexpectedly: ") +
                                  QString::fromUtf8(e.what());
      posted = Posted::unknown;
    }
  }
  if (!self) co_return;
  m_sending = false;
  switch (posted) {
    case Posted::sent: {
      m_intent.reset();
      m_key.clear();
      QString name = answer.value(QStringLiteral("RecipientName")).toString();
      if (name.isEmpty()) name = answer.value(QStringLiteral("recipientName")).toString();
      if (name.isEmpty()) name = intent.recipient;
      if (page) {
        const AppLocalizations& t = texts(page);
        say(t.text(tx::walletTransferSentSuccess, WalletFormat::number(intent.amount.minor, intent.amount.currency, t.localeName()),
                                        intent.amount.currency, name));
        if (clearFields) clearFields();
      }
      break;
    }
    case Posted::unknown:
      // The key stays: a second press of the unchanged form is the same transfer.
      if (page) say(texts(page).text(tx::walletTransferOutcomeUnknown));
      break;
    case Posted::refused:
      if (!token.isEmpty()) {
        m_intent.reset();
        m_key.clear();
      }
      if (page) say(failure);
      break;
  }
  Q_EMIT changed();
}
