#pragma once

// The state of the products page: the catalogue, the user's entitlements
// and active subscriptions, shown at once from the per-user cache and then
// replaced by the backend's answers, and the cards made from them.

#include "features/products/data/products_cache.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>

class AppLocalizations;

struct ProductCard {
  enum class Kind { entitlement, subscription };
  Kind kind = Kind::entitlement;
  QString productId;
  QString title;
  QString subtitle;
  // The picture's address (entitlement cards whose product has one).
  std::optional<QString> pictureUrl;
  // What the detail page is opened with.
  QVariantMap arguments;
};

class ProductsController final : public QObject {
  Q_OBJECT
public:
  static constexpr const char* detailRoute = "/dashboard/product";

  explicit ProductsController(QObject* parent = nullptr);

  // The cache first, then the catalogue, the entitlements and (with a user)
  // the subscriptions, one after the other; the answers replace the lists
  // together and are written back to the cache without waiting.
  QCoro::Task<> load();

  bool loading() const { return m_loading; }
  const std::optional<QString>& error() const { return m_error; }
  const QList<ProductWithPlansDto>& catalog() const { return m_snapshot.catalog; }
  const QList<UserEntitlement>& entitlements() const { return m_snapshot.entitlements; }
  const QList<Subscription>& subscriptions() const { return m_snapshot.subscriptions; }
  bool isEmpty() const { return m_snapshot.isEmpty(); }

  // Entitlements newest first (unreadable starts last), those without a
  // product left out, then the subscriptions of products not yet shown.
  QList<ProductCard> cards(const AppLocalizations& t) const;
  // The catalogue entry of `productId`, the first if several.
  const ProductWithPlansDto* productFor(const QString& productId) const;
  std::optional<QString> pictureFor(const UserEntitlement& entitlement) const;

  // A picture address on the loopback host moved to the API endpoint's
  // scheme, host and (when it names one) port; anything else as trimmed.
  // Empty text gives none.
  static std::optional<QString> normalizeMediaUrl(const QString& url);
  static std::optional<QString> normalizeMediaUrl(const QString& url, const QUrl& endpoint);

  // Puts the lists in place as a load would, without asking anyone.
  void show(ProductsSnapshot snapshot);

Q_SIGNALS:
  void changed();

private:
  void applyRestored(const ProductsSnapshot& restored);

  bool m_loading = true;
  std::optional<QString> m_error;
  ProductsSnapshot m_snapshot;
  int m_loadNumber = 0;
};
