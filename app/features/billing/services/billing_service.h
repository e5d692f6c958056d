#pragma once

// The backend's wallet and payment side: the user's balance per currency,
// one wallet's transactions, the currencies and payment methods offered for
// a country, transfers to another user with an optional face-based payment
// authorisation, and the user's active subscriptions with their
// cancellation. Amounts are integers in minor units of the currency. Ids
// reach the path as one segment each: an empty one, "." or ".." throws
// before anything is sent.

#include "core/shared/services/api/api_response.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

struct WalletBalance {
  QString currencyIso;
  qint64 amountMinor = 0;  // in minor units (cents)

  // "CurrencyIso" then "currencyIso"; "AmountMinor" then "amountMinor", a
  // number truncated and a text read as the integer it spells (else 0).
  static WalletBalance fromJson(const QJsonObject& json);
};

struct WalletTransaction {
  qint64 type = 0;  // the server's code of the kind of transaction
  qint64 amountMinor = 0;
  QString createdAt;
  std::optional<QString> idempotencyKey;

  // Throws ApiException when the type is present but not an integer number.
  static WalletTransaction fromJson(const QJsonObject& json);
};

class AppLocalizations;

struct PaymentOptions {
  QStringList currencies;  // upper case
  QStringList methods;     // lower case

  QStringList methodLabels() const;
  // The display label of a payment method key; an unknown key is its own.
  static QString labelFor(const QString& method);
  // The same in the reader's words.
  static QString labelFor(const QString& method, const AppLocalizations& t);
  static QStringList fallbackCurrencies();
};

struct Subscription {
  std::optional<QString> id;
  std::optional<QString> userId;
  QString productId;
  std::optional<QString> productName;
  QString subscriptionType;
  QString startDate;
  QString endDate;
  std::optional<qint64> tokensUsed;
  std::optional<QString> deviceId;
  bool isActive = false;
  // The entitlement's service; not part of the cached form.
  QString serviceKey;

  // The managed AI's plan, the one subscription the lifecycle API cancels.
  bool isAiPlan() const { return serviceKey.compare(QLatin1String(aiPlanServiceKey), Qt::CaseInsensitive) == 0; }
  static constexpr const char* aiPlanServiceKey = "ai_plan";

  // The products screen's cache form: exactly these ten camel keys, absent
  // values written as null.
  static Subscription fromMap(const QJsonObject& json);
  QJsonObject toJson() const;
};

struct WalletTransfer {
  QString currency;
  qint64 amountMinor = 0;
  // Made by the caller, the same for every retry of one transfer.
  QString idempotencyKey;
  QString note;
  // A secret: it leaves with the request and nowhere else.
  QString paymentAuthToken;
  QString recipientEmail;
  QString recipientUsername;
};

struct PaymentAuthorizationRequest {
  QString currency;
  qint64 amountMinor = 0;
  QString faceAttestationNonce;
  QString recipientEmail;
  QString recipientUsername;
};

class BillingService {
public:
  // GET "/wallet/<user id>", never answered from the offline copies; REST
  // failures are raised as ApiException.
  static QCoro::Task<QList<WalletBalance>> listWallets(QString userId);
  // GET "/wallet/<user id>/<currency>/transactions"; REST failures and a
  // transaction of a type that is not an integer raise ApiException.
  static QCoro::Task<QList<WalletTransaction>> listTransactions(QString userId, QString currency);
  // The transactions of one answer (the wallet screen reads them on the UI
  // thread); throws as listTransactions does.
  static QList<WalletTransaction> transactionsOf(const ApiResponse& answer);
  // Asked without the bearer token. Never fails: without an answer, the
  // fallback currencies (no "IRR" for Iran) and card payments.
  static QCoro::Task<PaymentOptions> paymentOptions(QString country = QString());
  static QCoro::Task<QStringList> availableCurrencies(QString country = QString());
  // The answer's data; REST failures are raised, their messages without
  // the payment authorisation.
  static QCoro::Task<QJsonObject> transfer(WalletTransfer transfer);
  // The payment authorisation token, empty on any failure.
  static QCoro::Task<QString> requestPaymentAuthorization(PaymentAuthorizationRequest request);
  // The active subscriptions among the entitlements; empty on any failure.
  static QCoro::Task<QList<Subscription>> listActive();
  // The same, with the failure raised (ApiException) for pages that tell it.
  static QCoro::Task<QList<Subscription>> loadActive();
  // Cancels at the end of the period; false on any failure.
  static QCoro::Task<bool> cancel();
};
