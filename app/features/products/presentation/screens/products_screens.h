#pragma once

// The products the user holds, as cards that open the product's page, shown
// at once from the last visit's answers while the backend is asked again,
// with the coming-soon panel where a shop would be; and the buy page, which
// shows only that panel.

#include "features/products/presentation/controller/products_controller.h"

#include <QWidget>

class DashboardScaffold;
class QVBoxLayout;

// "Coming soon": the products are not on sale yet.
class ProductsComingSoonPanel final : public QWidget {
public:
  explicit ProductsComingSoonPanel(QWidget* parent = nullptr);
};

class ProductsScreen final : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* route = "/dashboard/products";

  // The products page, the buy page and the forwarding page.
  static void registerRoutes();

  // Starts the first load.
  explicit ProductsScreen(QWidget* parent = nullptr);
  // Shows `controller`'s state as it stands; loads only when asked.
  explicit ProductsScreen(ProductsController* controller, QWidget* parent = nullptr);

  ProductsController* controller() const { return m_controller; }
  DashboardScaffold* scaffold() const { return m_scaffold; }
  // "loading", "error" or "content".
  QString shownState() const { return m_shown; }

private:
  void build();
  void refresh();
  QWidget* content();
  QWidget* card(const ProductCard& card);

  ProductsController* m_controller;
  DashboardScaffold* m_scaffold = nullptr;
  QWidget* m_body = nullptr;
  QVBoxLayout* m_bodyColumn = nullptr;
  QWidget* m_page = nullptr;
  QString m_shown;
};

class BuyProductsScreen final : public QWidget {
public:
  static constexpr const char* route = "/dashboard/products/buy";
  explicit BuyProductsScreen(QWidget* parent = nullptr);
};
