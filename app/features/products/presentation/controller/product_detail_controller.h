#pragma once

// The state of one product's page: the arguments it was opened with,
// completed from the catalogue, the user's entitlement of the product and
// the detector models offered for it.

#include "core/services/cameras/ai_model_dto.h"
#include "features/billing/services/products_service.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <optional>

class AppLocalizations;

struct ProductDetailArgs {
  QString productId;
  QString title;
  QString serviceKey;
  QString subscriptionType = QStringLiteral("Subscription");
  QString startDate;
  QString endDate;
  bool isActive = true;

  // Anything but a map reads as an empty one; "id" stands in for "productId".
  static ProductDetailArgs read(const QVariant& arguments);
};

struct ProductTokenRow {
  QString label;
  QString value;  // empty: the backend did not send the count
};

class ProductDetailController final : public QObject {
  Q_OBJECT
public:
  explicit ProductDetailController(const QVariant& arguments, QObject* parent = nullptr);

  // The catalogue, then the entitlements, then the product's models; the
  // first failure ends it. Nothing is asked without a product id.
  QCoro::Task<> load();

  bool loading() const { return m_loading; }
  const std::optional<QString>& error() const { return m_error; }
  const ProductDetailArgs& args() const { return m_args; }
  const std::optional<ProductWithPlansDto>& product() const { return m_product; }
  const std::optional<UserEntitlement>& entitlement() const { return m_entitlement; }
  const QList<AiModelDto>& models() const { return m_models; }

  // What the page shows, the loaded data over the arguments.
  QString title(const AppLocalizations& t) const;
  QString serviceKey() const;
  QString startDate() const;
  QString endDate() const;
  bool isActive() const;
  // Where the launch button goes; none for an inactive holding or a service
  // key that names no part of the app.
  std::optional<QString> launchPath() const;
  // Empty without a tokens part.
  QList<ProductTokenRow> tokenRows(const AppLocalizations& t) const;

  // 1234567 gives "1,234,567"; a minus sign stays in front.
  static QString formatInt(qint64 value);
  static std::optional<QString> resolveLaunchPath(const QString& serviceKey);

Q_SIGNALS:
  void changed();

private:
  ProductDetailArgs m_args;
  bool m_loading = true;
  std::optional<QString> m_error;
  std::optional<ProductWithPlansDto> m_product;
  std::optional<UserEntitlement> m_entitlement;
  QList<AiModelDto> m_models;
};
