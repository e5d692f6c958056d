#include "features/billing/services/billing_service.h"

#include "core/services/ai_platform/ai_platform_credits_api.h"
#include "features/billing/data/subscription_lifecycle.h"
#include "core/services/ai_platform/ai_secret_request.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_id_segment.h"
#include "core/shared/utils/json_read.h"
#include "core/shared/utils/ordered_json.h"
#include "features/billing/services/products_service.h"
#include "l10n/keys/wallet.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>
#include <exception>
#include <initializer_list>
#include <utility>

namespace {

QJsonArray billingList(const ApiResponse& answer, std::initializer_list<const char*> keys) {
  if (!answer.data) return {};
  for (const char* key : keys) {
    const QJsonValue v = answer.data->value(QLatin1String(key));
    if (!v.isUndefined()) return v.toArray();
  }
  return {};
}

// The first of `keys` that is present.
QJsonValue billingFirst(const QJsonObject& json, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const QJsonValue v = json.value(QLatin1String(key));
    if (!v.isUndefined()) return v;
  }
  return QJsonValue(QJsonValue::Undefined);
}

// A number truncated; a text (or anything else) as the integer it spells.
qint64 minorUnits(const QJsonValue& v) {
  if (v.isDouble()) {
    const double d = v.toDouble();
    return std::isfinite(d) && std::fabs(d) < 9.0e15 ? static_cast<qint64>(std::trunc(d)) : 0;
  }
  bool ok = false;
  const qint64 n = JsonRead::optString(v).value_or(QString()).trimmed().toLongLong(&ok);
  return ok ? n : 0;
}

qint64 amountOf(const QJsonObject& json) { return minorUnits(billingFirst(json, {"AmountMinor", "amountMinor"})); }

QString textOf(const QJsonObject& json, std::initializer_list<const char*> keys) {
  return JsonRead::optString(billingFirst(json, keys)).value_or(QString());
}

std::optional<QString> optTextOf(const QJsonObject& json, const char* key) {
  const QJsonValue v = json.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  return JsonRead::optString(v);
}

QJsonValue orNull(const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); }

PaymentOptions fallbackOptions(const QString& country) {
  PaymentOptions options;
  options.currencies = PaymentOptions::fallbackCurrencies();
  if (country.toUpper() == u"IR") options.currencies.removeAll(QStringLiteral("IRR"));
  options.methods = {QStringLiteral("stripe")};
  return options;
}

// Balances and histories are read live: offline they fail rather than show
// an old copy as if it were current.
ApiRequestOptions walletReadOptions() {
  ApiRequestOptions options;
  options.cacheOffline = false;
  return options;
}

void putIfGiven(OrderedJson& body, const char* key, const QString& value) {
  if (!value.isEmpty()) body[key] = OrderedJsonIo::fromQString(value);
}

}  // namespace

WalletBalance WalletBalance::fromJson(const QJsonObject& json) {
  return WalletBalance{textOf(json, {"CurrencyIso", "currencyIso"}), amountOf(json)};
}

WalletTransaction WalletTransaction::fromJson(const QJsonObject& json) {
  WalletTransaction t;
  const QJsonValue type = billingFirst(json, {"Type", "type"});
  if (!type.isUndefined()) {
    const double d = type.toDouble(std::nan(""));
    if (!type.isDouble() || !std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 9.0e15)
      throw ApiException(std::nullopt, QStringLiteral("A transaction's type is not a whole number"));
    t.type = static_cast<qint64>(d);
  }
  t.amountMinor = amountOf(json);
  t.createdAt = textOf(json, {"CreatedAt", "createdAt"});
  const QJsonValue key = billingFirst(json, {"IdempotencyKey", "idempotencyKey"});
  if (!key.isUndefined()) t.idempotencyKey = JsonRead::optString(key);
  return t;
}

QString PaymentOptions::labelFor(const QString& method) {
  const QString key = method.toLower();
  // A card is paid on the provider's page in the browser, whose wallets are
  // the browser's to offer.
  if (key == u"stripe") return QStringLiteral("Card");
  if (key == u"pay_by_bank") return QStringLiteral("Pay by Bank");
  if (key == u"gocardless") return QStringLiteral("Direct Debit (SEPA/BACS)");
  if (key == u"openbanking") return QStringLiteral("Open Banking");
  if (key == u"starling") return QStringLiteral("Bank transfer");
  if (key == u"ach") return QStringLiteral("ACH bank debit");
  return method;
}

QString PaymentOptions::labelFor(const QString& method, const AppLocalizations& t) {
  const QString key = method.toLower();
  if (key == u"stripe") return t.text(tx::walletMethodCard);
  if (key == u"pay_by_bank") return t.text(tx::walletMethodPayByBank);
  if (key == u"gocardless") return t.text(tx::walletMethodDirectDebit);
  if (key == u"openbanking") return t.text(tx::walletMethodOpenBanking);
  if (key == u"starling") return t.text(tx::walletMethodBankTransfer);
  if (key == u"ach") return t.text(tx::walletMethodAchDebit);
  return method;
}

QStringList PaymentOptions::methodLabels() const {
  QStringList labels;
  for (const QString& m : methods) labels.append(labelFor(m));
  return labels;
}

QStringList PaymentOptions::fallbackCurrencies() {
  return {QStringLiteral("GBP"), QStringLiteral("USD"), QStringLiteral("EUR"), QStringLiteral("IRR")};
}

Subscription Subscription::fromMap(const QJsonObject& json) {
  Subscription s;
  s.id = optTextOf(json, "id");
  s.userId = optTextOf(json, "userId");
  s.productId = optTextOf(json, "productId").value_or(QString());
  s.productName = optTextOf(json, "productName");
  s.subscriptionType = optTextOf(json, "subscriptionType").value_or(QString());
  s.startDate = optTextOf(json, "startDate").value_or(QString());
  s.endDate = optTextOf(json, "endDate").value_or(QString());
  const QJsonValue used = json.value(QLatin1String("tokensUsed"));
  if (used.isDouble() && std::isfinite(used.toDouble()) && std::fabs(used.toDouble()) < 9.0e15)
    s.tokensUsed = static_cast<qint64>(std::trunc(used.toDouble()));
  s.deviceId = optTextOf(json, "deviceId");
  s.isActive = json.value(QLatin1String("isActive")) == QJsonValue(true);
  return s;
}

QJsonObject Subscription::toJson() const {
  return QJsonObject{{"id", orNull(id)},
                     {"userId", orNull(userId)},
                     {"productId", productId},
                     {"productName", orNull(productName)},
                     {"subscriptionType", subscriptionType},
                     {"startDate", startDate},
                     {"endDate", endDate},
                     {"tokensUsed", tokensUsed ? QJsonValue(*tokensUsed) : QJsonValue(QJsonValue::Null)},
                     {"deviceId", orNull(deviceId)},
                     {"isActive", isActive}};
}

QCoro::Task<QList<WalletBalance>> BillingService::listWallets(QString userId) {
  const QString path = QStringLiteral("/wallet/") + ApiPath::idSegment(userId);
  const ApiResponse answer = co_await ApiClient::request(path, walletReadOptions());
  QList<WalletBalance> wallets;
  for (const QJsonValue& v : billingList(answer, {"value", "UserWalletsResponse", "wallets", "Wallets"}))
    if (v.isObject()) wallets.append(WalletBalance::fromJson(v.toObject()));
  co_return wallets;
}

QCoro::Task<QList<WalletTransaction>> BillingService::listTransactions(QString userId, QString currency) {
  const QString path = QStringLiteral("/wallet/") + ApiPath::idSegment(userId) + u'/' + ApiPath::idSegment(currency) +
                       QStringLiteral("/transactions");
  const ApiResponse answer = co_await ApiClient::request(path, walletReadOptions());
  co_return transactionsOf(answer);
}

QList<WalletTransaction> BillingService::transactionsOf(const ApiResponse& answer) {
  const QJsonArray rows = billingList(answer, {"value", "transactions", "Items"});
  QList<WalletTransaction> out;
  out.reserve(rows.size());
  for (const QJsonValue& v : rows)
    if (v.isObject()) out.append(WalletTransaction::fromJson(v.toObject()));
  return out;
}

QCoro::Task<PaymentOptions> BillingService::paymentOptions(QString country) {
  try {
    ApiRequestOptions options;
    options.authenticated = false;
    options.cacheOffline = false;
    if (!country.isEmpty()) options.query = {{QStringLiteral("country"), country}};
    const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/payments/currencies"), std::move(options));
    const QJsonObject data = answer.data.value_or(QJsonObject());
    PaymentOptions out;
    for (const QJsonValue& v : billingFirst(data, {"currencies", "Currencies", "value"}).toArray())
      if (auto code = JsonRead::optString(v)) out.currencies.append(code->toUpper());
    for (const QJsonValue& v : billingFirst(data, {"methods", "Methods"}).toArray())
      if (auto method = JsonRead::optString(v)) out.methods.append(method->toLower());
    if (out.currencies.isEmpty()) out.currencies = PaymentOptions::fallbackCurrencies();
    if (out.methods.isEmpty()) out.methods = {QStringLiteral("stripe")};
    co_return out;
  } catch (...) {
    // The REST client has reported the failure; the built-in options let the user pay anyway.
    co_return fallbackOptions(country);
  }
}

QCoro::Task<QStringList> BillingService::availableCurrencies(QString country) {
  const PaymentOptions options = co_await paymentOptions(std::move(country));
  co_return options.currencies;
}

QCoro::Task<QJsonObject> BillingService::transfer(WalletTransfer t) {
  OrderedJson body = OrderedJson::object();
  body["currencyISO"] = OrderedJsonIo::fromQString(t.currency);
  body["amountMinor"] = t.amountMinor;
  body["idempotencyKey"] = OrderedJsonIo::fromQString(t.idempotencyKey);
  putIfGiven(body, "recipientEmail", t.recipientEmail);
  putIfGiven(body, "recipientUsername", t.recipientUsername);
  putIfGiven(body, "note", t.note);
  putIfGiven(body, "paymentAuthToken", t.paymentAuthToken);
  const QString secret = std::exchange(t.paymentAuthToken, QString());
  ApiRequestOptions options = AiSecretRequest::options(QStringLiteral("POST"), ApiBody(body));
  body = OrderedJson();
  try {
    const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/wallet/transfer"), std::move(options));
    co_return answer.data.value_or(QJsonObject());
  } catch (const ApiException& e) {
    throw AiSecretRequest::reported(e, QStringLiteral("BillingService.transfer"), {secret});
  }
}

QCoro::Task<QString> BillingService::requestPaymentAuthorization(PaymentAuthorizationRequest r) {
  OrderedJson body = OrderedJson::object();
  body["currencyISO"] = OrderedJsonIo::fromQString(r.currency);
  body["amountMinor"] = r.amountMinor;
  body["faceAttestationNonce"] = OrderedJsonIo::fromQString(r.faceAttestationNonce);
  body["method"] = "face";
  putIfGiven(body, "recipientEmail", r.recipientEmail);
  putIfGiven(body, "recipientUsername", r.recipientUsername);
  try {
    const ApiResponse answer = co_await ApiClient::request(
        QStringLiteral("/payments/authorize"), AiSecretRequest::options(QStringLiteral("POST"), ApiBody(body)));
    const QJsonObject data = answer.data.value_or(QJsonObject());
    co_return textOf(data, {"paymentAuthToken", "PaymentAuthToken", "token", "Token"});
  } catch (...) {
    // A failed authorization says nothing more than no token: its request carries a secret, so
    // the failure is not reported where its text could be kept.
    co_return QString();
  }
}

QCoro::Task<QList<Subscription>> BillingService::loadActive() {
  const QList<UserEntitlement> entitlements = co_await ProductsService::getMyEntitlements();
  QList<Subscription> out;
  for (const UserEntitlement& e : entitlements) {
    if (!e.subscription || !e.subscription->isActive) continue;
    Subscription s;
    s.productId = e.productId;
    s.productName = e.name;
    s.serviceKey = e.serviceKey;
    s.subscriptionType = QStringLiteral("Subscription");
    s.startDate = e.subscription->startsAt.value_or(e.startsAt);
    s.endDate = e.subscription->expiresAt.value_or(e.expiresAt);
    s.isActive = true;
    out.append(s);
  }
  co_return out;
}

QCoro::Task<QList<Subscription>> BillingService::listActive() {
  try {
    const QList<Subscription> active = co_await loadActive();
    co_return active;
  } catch (...) {
    // The REST client has reported the failure; no list is shown rather than part of one.
    co_return QList<Subscription>();
  }
}

QCoro::Task<bool> BillingService::cancel() {
  try {
    const LifecycleResult result = co_await SubscriptionLifecycleApi::cancel(false);
    co_return result.ok;
  } catch (...) {
    // The lifecycle client has reported the failure; the caller shows that nothing was cancelled.
    co_return false;
  }
}
