/*
 * Declares the products routes, the hook that registers their screens and the service that holds
 * their process state, all on the module passed in.
 */
#include "features/products/products_module.h"

#include "core/shared/navigation/route_names.h"
#include "features/products/presentation/screens/products_screens.h"
#include "features/products/products_process_state.h"

#include <QVariantMap>

void ProductsModule::install(AppModules::Module& app) {
  using E = RouteEntrance;
  app.route("/dashboard/products", "ProductsScreen", {E::menu()});
  app.route("/dashboard/product", "ProductDetailScreen", {E::screen("/dashboard/products")});
  // Links open the shop and the old product page, which leads to the products.
  app.route("/dashboard/products/buy", "BuyProductsScreen", {E::outside()});
  app.route("/products", "ProductsScreen", {});
  app.route("/my-product", "MyProductScreen", {E::outside()});
  // Takes the id from the path: for "/dashboard/products/42" the page keeps that name and gets the
  // id as "productId", replacing any arguments that came with the route. Without an id the rule
  // gives no target.
  app.rule("/dashboard/products/<id>", "ProductDetailScreen", {},
           [](const RouteSettings& settings) -> std::optional<RouteTarget> {
        const auto id = RouteNames::dashboardId(settings.name, "products");
        if (!id) return std::nullopt;
        return RouteNames::page("ProductDetailScreen", RouteSettings{settings.name, QVariantMap{{"productId", *id}}});
      });
  app.screens([] {
    ProductsScreen::registerRoutes();
  });
  // ProductsProcessState::instance() looks the service up in the app root, so it has to be listed
  // here.
  app.processService<ProductsProcessState>(AppRanks::areaState);
}
