#include "features/billing/services/products_service.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/utils/json_read.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>
#include <initializer_list>
#include <limits>

namespace {

QString productText(const QJsonObject& json, QStringView key) {
  return JsonRead::optString(json, key).value_or(QString());
}

bool productFlag(const QJsonObject& json, QStringView key) { return JsonRead::field(json, key) == QJsonValue(true); }

bool present(const QJsonValue& v) { return !v.isUndefined() && !v.isNull(); }

// A strict count: absent is none, an integer number is itself, anything
// else fails the call.
std::optional<qint64> planInteger(const QJsonObject& json, QStringView key) {
  const QJsonValue v = JsonRead::field(json, key);
  if (!present(v)) return std::nullopt;
  const double d = v.toDouble(std::numeric_limits<double>::quiet_NaN());
  if (!v.isDouble() || !std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 9.0e15)
    throw ApiException(std::nullopt, QStringLiteral("A plan's ") + key.toString() + QStringLiteral(" is not a whole number"));
  return static_cast<qint64>(d);
}

// A lenient count: a number truncated, a text that spells an integer.
std::optional<qint64> counter(const QJsonValue& v) {
  if (v.isDouble()) {
    const double d = v.toDouble();
    if (!std::isfinite(d) || std::fabs(d) > 9.0e15) return std::nullopt;
    return static_cast<qint64>(std::trunc(d));
  }
  if (v.isString()) {
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    if (ok) return n;
  }
  return std::nullopt;
}

// The first present of the key pairs (each camel, then Pascal).
std::optional<qint64> counterOf(const QJsonObject& json, std::initializer_list<QStringView> keys) {
  for (QStringView key : keys) {
    const QJsonValue v = JsonRead::field(json, key);
    if (!v.isUndefined()) return counter(v);
  }
  return std::nullopt;
}

QList<QJsonObject> productRows(const ApiResponse& answer) {
  QList<QJsonObject> rows;
  if (!answer.data) return rows;
  const QJsonValue list = answer.data->value(QLatin1String("value"));
  if (!list.isArray()) throw ApiException(answer.status, QStringLiteral("The products answer is not a list"));
  for (const QJsonValue& v : list.toArray())
    if (v.isObject()) rows.append(v.toObject());
  return rows;
}

}  // namespace

ProductDto ProductDto::fromMap(const QJsonObject& json) {
  ProductDto p;
  p.id = productText(json, u"id");
  p.serviceKey = productText(json, u"serviceKey");
  p.name = productText(json, u"name");
  p.description = JsonRead::optString(json, u"description");
  p.pictureUrl = JsonRead::optString(json, u"pictureUrl");
  p.type = productText(json, u"type");
  p.isActive = productFlag(json, u"isActive");
  return p;
}

ProductPlanDto ProductPlanDto::fromMap(const QJsonObject& json) {
  ProductPlanDto p;
  p.id = productText(json, u"id");
  p.productId = productText(json, u"productId");
  p.name = productText(json, u"name");
  p.description = JsonRead::optString(json, u"description");
  p.pictureUrl = JsonRead::optString(json, u"pictureUrl");
  p.durationMonths = planInteger(json, u"durationMonths");
  p.currencyISO = productText(json, u"currencyISO");
  p.priceMinor = planInteger(json, u"priceMinor").value_or(0);
  p.tokensIncluded = planInteger(json, u"tokensIncluded");
  p.isActive = productFlag(json, u"isActive");
  return p;
}

ProductWithPlansDto ProductWithPlansDto::fromMap(const QJsonObject& json) {
  ProductWithPlansDto out;
  const QJsonValue product = JsonRead::field(json, u"product");
  if (present(product) && !product.isObject())
    throw ApiException(std::nullopt, QStringLiteral("A product is not an object"));
  out.product = ProductDto::fromMap(product.toObject());
  for (const QJsonValue& v : JsonRead::field(json, u"plans").toArray())
    if (v.isObject()) out.plans.append(ProductPlanDto::fromMap(v.toObject()));
  return out;
}

UserEntitlementTokens UserEntitlementTokens::fromMap(const QJsonObject& json) {
  UserEntitlementTokens t;
  t.totalTokensGranted = counterOf(json, {u"totalTokensGranted"}).value_or(0);
  t.totalTokensUsed = counterOf(json, {u"totalTokensUsed"}).value_or(0);
  t.remainingTokens = counterOf(json, {u"remainingTokens"}).value_or(0);
  t.sentTokensIncluded = counterOf(json, {u"sentTokensIncluded"});
  t.receivedTokensIncluded = counterOf(json, {u"receivedTokensIncluded"});
  t.sentTokensUsed = counterOf(json, {u"sentTokensUsed"});
  t.receivedTokensUsed = counterOf(json, {u"receivedTokensUsed"});
  t.sentTokensRemaining = counterOf(json, {u"sentTokensRemaining"});
  t.receivedTokensRemaining = counterOf(json, {u"receivedTokensRemaining"});
  t.pureSentTokenCount = counterOf(json, {u"pureSentTokenCount", u"peurSentTokensUsed"});
  t.pureReceivedTokenCount = counterOf(json, {u"pureReceivedTokenCount", u"peurReceivedTokensUsed"});
  t.pureTotalTokenCount = counterOf(json, {u"pureTotalTokenCount"});
  t.chatRoomPureSentTokensUsed = counterOf(json, {u"chatRoomPureSentTokensUsed", u"chatRoomPeurSentTokensUsed"});
  t.chatRoomPureReceivedTokensUsed =
      counterOf(json, {u"chatRoomPureReceivedTokensUsed", u"chatRoomPeurReceivedTokensUsed"});
  t.wholeSentTokensUsed = counterOf(json, {u"wholeSentTokensUsed"});
  t.wholeReceivedTokensUsed = counterOf(json, {u"wholeReceivedTokensUsed"});
  t.apiPromptTokenCount = counterOf(json, {u"apiPromptTokenCount"});
  t.apiCompletionTokenCount = counterOf(json, {u"apiCompletionTokenCount"});
  t.apiTotalTokenCount = counterOf(json, {u"apiTotalTokenCount"});
  return t;
}

UserEntitlementSubscription UserEntitlementSubscription::fromMap(const QJsonObject& json) {
  UserEntitlementSubscription s;
  s.startsAt = JsonRead::optString(json, u"startsAt");
  s.expiresAt = JsonRead::optString(json, u"expiresAt");
  s.isActive = productFlag(json, u"isActive");
  return s;
}

UserEntitlement UserEntitlement::fromMap(const QJsonObject& json) {
  UserEntitlement e;
  e.id = productText(json, u"id");
  e.productId = productText(json, u"productId");
  e.serviceKey = productText(json, u"serviceKey");
  e.name = productText(json, u"name");
  e.startsAt = productText(json, u"startsAt");
  e.expiresAt = productText(json, u"expiresAt");
  const QJsonValue tokens = JsonRead::field(json, u"tokens");
  if (tokens.isObject()) e.tokens = UserEntitlementTokens::fromMap(tokens.toObject());
  const QJsonValue subscription = JsonRead::field(json, u"subscription");
  if (subscription.isObject()) e.subscription = UserEntitlementSubscription::fromMap(subscription.toObject());
  const QJsonValue product = JsonRead::field(json, u"product");
  if (product.isObject()) e.product = ProductDto::fromMap(product.toObject());
  return e;
}

QCoro::Task<QList<ProductWithPlansDto>> ProductsService::getCatalog() {
  const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/products"));
  QList<ProductWithPlansDto> out;
  for (const QJsonObject& row : productRows(answer)) out.append(ProductWithPlansDto::fromMap(row));
  co_return out;
}

QCoro::Task<QList<UserEntitlement>> ProductsService::getMyEntitlements() {
  const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/entitlements/me"));
  QList<UserEntitlement> out;
  for (const QJsonObject& row : productRows(answer)) out.append(UserEntitlement::fromMap(row));
  co_return out;
}
