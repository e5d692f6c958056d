/*
 * Turns a products snapshot into JSON and back, and stores it per user through AppDataCache.
 * write() builds the object with toJson() and the map helpers, while read() passes the stored
 * object to fromJson(), which leaves the single objects to the fromMap functions of their types.
 * The keys written here therefore have to stay the ones those functions read. Failures to parse
 * end as an absent snapshot, so the caller needs no handling for a damaged entry.
 */
#include "features/products/data/products_cache.h"

#include "core/shared/services/app_data_cache.h"

#include <QJsonArray>
#include <QJsonValue>

#include <exception>
#include <functional>

namespace {

// An absent text is written as null and a present but empty one as "", so the two stay distinct in
// the JSON.
QJsonValue cacheText(const std::optional<QString>& text) { return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null); }

// Null keeps "no count given" apart from a count of 0.
QJsonValue cacheCount(const std::optional<qint64>& count) {
  return count ? QJsonValue(*count) : QJsonValue(QJsonValue::Null);
}

// The objects of one member; false when the member is there but not a list,
// or an object of it does not read.
template <typename T>
bool cacheListOf(const QJsonObject& json, const char* member, QList<T>& out,
                 const std::function<T(const QJsonObject&)>& read) {
  const QJsonValue value = json.value(QLatin1String(member));
  // A missing member leaves the list empty and is no failure, so an empty object reads as an empty
  // snapshot. A member that is null does fail, because null is neither undefined nor an array.
  if (value.isUndefined()) return true;
  if (!value.isArray()) return false;
  for (const QJsonValue& element : value.toArray()) {
    if (!element.isObject()) continue;
    // An object that can't be read makes `read` throw. The exception passes through here to
    // fromJson(), with the elements before it already appended to `out`.
    out.append(read(element.toObject()));
  }
  return true;
}

}  // namespace

QJsonObject ProductsCache::productToMap(const ProductDto& p) {
  return QJsonObject{{"id", p.id},
                     {"serviceKey", p.serviceKey},
                     {"name", p.name},
                     {"description", cacheText(p.description)},
                     {"pictureUrl", cacheText(p.pictureUrl)},
                     {"type", p.type},
                     {"isActive", p.isActive}};
}

// Price and currency are stored as they are, with the price in minor units and without any
// formatting.
QJsonObject ProductsCache::planToMap(const ProductPlanDto& p) {
  return QJsonObject{{"id", p.id},
                     {"productId", p.productId},
                     {"name", p.name},
                     {"description", cacheText(p.description)},
                     {"pictureUrl", cacheText(p.pictureUrl)},
                     {"durationMonths", cacheCount(p.durationMonths)},
                     {"currencyISO", p.currencyISO},
                     {"priceMinor", p.priceMinor},
                     {"tokensIncluded", cacheCount(p.tokensIncluded)},
                     {"isActive", p.isActive}};
}

// The three totals are plain numbers, while the other counts are optional and go through
// cacheCount(). A count added to UserEntitlementTokens has to be added here as well, or it is lost
// on the next visit.
QJsonObject ProductsCache::tokensToMap(const UserEntitlementTokens& t) {
  return QJsonObject{{"totalTokensGranted", t.totalTokensGranted},
                     {"totalTokensUsed", t.totalTokensUsed},
                     {"remainingTokens", t.remainingTokens},
                     {"sentTokensIncluded", cacheCount(t.sentTokensIncluded)},
                     {"receivedTokensIncluded", cacheCount(t.receivedTokensIncluded)},
                     {"sentTokensUsed", cacheCount(t.sentTokensUsed)},
                     {"receivedTokensUsed", cacheCount(t.receivedTokensUsed)},
                     {"sentTokensRemaining", cacheCount(t.sentTokensRemaining)},
                     {"receivedTokensRemaining", cacheCount(t.receivedTokensRemaining)},
                     {"pureSentTokenCount", cacheCount(t.pureSentTokenCount)},
                     {"pureReceivedTokenCount", cacheCount(t.pureReceivedTokenCount)},
                     {"pureTotalTokenCount", cacheCount(t.pureTotalTokenCount)},
                     {"chatRoomPureSentTokensUsed", cacheCount(t.chatRoomPureSentTokensUsed)},
                     {"chatRoomPureReceivedTokensUsed", cacheCount(t.chatRoomPureReceivedTokensUsed)},
                     {"wholeSentTokensUsed", cacheCount(t.wholeSentTokensUsed)},
                     {"wholeReceivedTokensUsed", cacheCount(t.wholeReceivedTokensUsed)},
                     {"apiPromptTokenCount", cacheCount(t.apiPromptTokenCount)},
                     {"apiCompletionTokenCount", cacheCount(t.apiCompletionTokenCount)},
                     {"apiTotalTokenCount", cacheCount(t.apiTotalTokenCount)}};
}

QJsonObject ProductsCache::entitlementToMap(const UserEntitlement& e) {
  // Starts as null and becomes an object only when the entitlement has a subscription. Inside that
  // object the two dates can still be null on their own.
  QJsonValue subscription(QJsonValue::Null);
  if (e.subscription)
    subscription = QJsonObject{{"startsAt", cacheText(e.subscription->startsAt)},
                               {"expiresAt", cacheText(e.subscription->expiresAt)},
                               {"isActive", e.subscription->isActive}};
  return QJsonObject{{"id", e.id},
                     {"productId", e.productId},
                     {"serviceKey", e.serviceKey},
                     {"name", e.name},
                     {"startsAt", e.startsAt},
                     {"expiresAt", e.expiresAt},
                     {"tokens", e.tokens ? QJsonValue(tokensToMap(*e.tokens)) : QJsonValue(QJsonValue::Null)},
                     {"subscription", subscription},
                     {"product", e.product ? QJsonValue(productToMap(*e.product)) : QJsonValue(QJsonValue::Null)}};
}

// The order of the lists is kept. Plans are nested beside their product as {"product": ...,
// "plans": [...]}, the shape ProductWithPlansDto::fromMap gets back in fromJson().
QJsonObject ProductsCache::toJson(const ProductsSnapshot& snapshot) {
  QJsonArray catalog;
  for (const ProductWithPlansDto& entry : snapshot.catalog) {
    QJsonArray plans;
    for (const ProductPlanDto& plan : entry.plans) plans.append(planToMap(plan));
    catalog.append(QJsonObject{{"product", productToMap(entry.product)}, {"plans", plans}});
  }
  QJsonArray entitlements;
  for (const UserEntitlement& e : snapshot.entitlements) entitlements.append(entitlementToMap(e));
  QJsonArray subscriptions;
  for (const Subscription& s : snapshot.subscriptions) subscriptions.append(s.toJson());
  return QJsonObject{{"catalog", catalog}, {"entitlements", entitlements}, {"subscriptions", subscriptions}};
}

std::optional<ProductsSnapshot> ProductsCache::fromJson(const QJsonObject& json) {
  // Filled step by step but returned only if all three lists read. With a good catalog and
  // "entitlements": 5, the catalog already read is dropped and the result is absent.
  ProductsSnapshot out;
  try {
    if (!cacheListOf<ProductWithPlansDto>(json, "catalog", out.catalog, &ProductWithPlansDto::fromMap) ||
        !cacheListOf<UserEntitlement>(json, "entitlements", out.entitlements, &UserEntitlement::fromMap) ||
        !cacheListOf<Subscription>(json, "subscriptions", out.subscriptions, &Subscription::fromMap))
      return std::nullopt;
  } catch (const std::exception&) {
    // A product that is not an object or a plan whose counts are not whole
    // numbers: the entry is one this version cannot use, and the next load
    // writes a fresh one.
    return std::nullopt;
  }
  return out;
}

// The id is taken by value, so the coroutine keeps its own copy while it is suspended.
QCoro::Task<std::optional<ProductsSnapshot>> ProductsCache::read(QString userId) {
  // Without this check, callers with no user id would all share the bare key "products:".
  if (userId.isEmpty()) co_return std::nullopt;
  std::optional<QJsonObject> stored;
  try {
    // Only the format error is caught here; another exception from the cache reaches the caller.
    stored = co_await AppDataCache::instance().readJson(keyFor(userId));
  } catch (const AppDataCacheFormatError&) {
    // Text that is not JSON counts as no entry; the load's write replaces it.
    co_return std::nullopt;
  }
  if (!stored) co_return std::nullopt;
  std::optional<ProductsSnapshot> snapshot = fromJson(*stored);
  co_return snapshot;
}

// The snapshot is a copy too, so the caller may change or drop its own while the write is pending.
// False means that there was no user id or that writeJson() returned false.
QCoro::Task<bool> ProductsCache::write(QString userId, ProductsSnapshot snapshot) {
  if (userId.isEmpty()) co_return false;
  const bool stored = co_await AppDataCache::instance().writeJson(keyFor(userId), toJson(snapshot));
  co_return stored;
}
