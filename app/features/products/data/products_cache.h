#pragma once

// The products page's last answers, kept per user in the app's data cache
// under "products:" and the user id, so a second visit shows them before
// the network answers. An entry that cannot be read, whole or in part,
// counts as absent: the page loads as on a first visit and the next write
// replaces it.

#include "features/billing/services/billing_service.h"
#include "features/billing/services/products_service.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

struct ProductsSnapshot {
  QList<ProductWithPlansDto> catalog;
  QList<UserEntitlement> entitlements;
  QList<Subscription> subscriptions;

  bool isEmpty() const { return catalog.isEmpty() && entitlements.isEmpty() && subscriptions.isEmpty(); }
};

class ProductsCache {
public:
  static QString keyFor(const QString& userId) { return QStringLiteral("products:") + userId; }

  static QJsonObject toJson(const ProductsSnapshot& snapshot);
  // Absent when a member is not a list or one of its objects does not read;
  // elements that are not objects are skipped.
  static std::optional<ProductsSnapshot> fromJson(const QJsonObject& json);

  // An empty user id has no cache.
  static QCoro::Task<std::optional<ProductsSnapshot>> read(QString userId);
  static QCoro::Task<bool> write(QString userId, ProductsSnapshot snapshot);

  static QJsonObject productToMap(const ProductDto& product);
  static QJsonObject planToMap(const ProductPlanDto& plan);
  static QJsonObject tokensToMap(const UserEntitlementTokens& tokens);
  static QJsonObject entitlementToMap(const UserEntitlement& entitlement);
};
