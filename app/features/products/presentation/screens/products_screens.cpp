/*
 * Builds the products page and the purchase page and registers the product routes. The products
 * page follows its controller: a change, a new theme or a new language replaces the whole inner
 * page, while the scaffold around it stays. The cards come from the controller as plain data and
 * become widgets in steps as the list is scrolled; a tap carries a card's arguments on to the
 * detail page. The purchase page has no controller and renews just its one panel.
 */
#include "features/products/presentation/screens/products_screens.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/route.h"
#include "core/shared/widgets/clear_scroll_area.h"
#include "core/shared/widgets/lazy_rows.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/products/presentation/screens/my_product_screen.h"
#include "features/products/presentation/screens/product_detail_screen.h"
#include "features/products/presentation/widgets/product_net_image.h"
#include "features/products/presentation/widgets/product_page_parts.h"
#include "l10n/keys/ext.h"
#include "l10n/keys/products.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace {

// A window's height of cards and a little more: the rest are made as the
// list is scrolled towards them.
constexpr qsizetype kCardsPerStep = 16;

// The child becomes part of the returned page, which has no parent until the caller places it.
QWidget* productsCentred(QWidget* child) {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(24, 24, 24, 24);
  column->addStretch(1);
  column->addWidget(child, 0, Qt::AlignHCenter);
  column->addStretch(1);
  return page;
}

}  // namespace

// Texts and icon colour are read once, here, and the panel listens to no signal. Its owners make a
// new one when the theme or language changes.
ProductsComingSoonPanel::ProductsComingSoonPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("products-coming-soon"));
  const AppLocalizations& t = AppLocalizations::of(this);
  const QIcon icon(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/storefront.svg"), 40, hv(this).textMuted, 2.0));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new HalvixEmptyState(t.text(tx::productsSoonTitle), t.text(tx::productsSoonMessage), icon));
}

void ProductsScreen::registerRoutes() {
  AppRoutes::setScreenBuilder(QStringLiteral("ProductsScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new ProductsScreen; });
  AppRoutes::setScreenBuilder(QStringLiteral("BuyProductsScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new BuyProductsScreen; });
  AppRoutes::setScreenBuilder(QStringLiteral("MyProductScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new MyProductScreen; });
  // The detail page registers itself, as its builder passes on the route's arguments, which the
  // three builders above ignore.
  ProductDetailScreen::registerRoute();
}

ProductsScreen::ProductsScreen(QWidget* parent) : QWidget(parent), m_controller(new ProductsController(this)) {
  build();
  // The load must come after build(): it emits changed() before it first suspends, and the
  // connection made in build() turns that into the spinner.
  fireAndForget(m_controller->load(), QStringLiteral("products.load"));
}

// Nothing is loaded here, and the controller stays the caller's: it has to outlive the screen,
// which reads it through a plain pointer.
ProductsScreen::ProductsScreen(ProductsController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
  build();
}

void ProductsScreen::build() {
  setObjectName(QStringLiteral("products-screen"));
  m_body = new QWidget;
  m_bodyColumn = new QVBoxLayout(m_body);
  m_bodyColumn->setContentsMargins(0, 0, 0, 0);
  QPointer<ProductsScreen> self(this);
  DashboardScaffoldOptions options;
  options.titleText = tx::extProductsTitle;
  options.currentRoute = QString::fromLatin1(route);
  options.body = m_body;
  // Refreshing while a load is running is fine, since the controller lets the newer load win. The
  // guard covers a call that comes after the screen is gone.
  options.onRefresh = [self] {
    if (self) fireAndForget(self->m_controller->load(), QStringLiteral("products.refresh"));
  };
  m_scaffold = new DashboardScaffold(std::move(options), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_scaffold);
  connect(m_controller, &ProductsController::changed, this, [this] { refresh(); });
  HalvixContext::onThemeChanged(this, [this] { refresh(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { refresh(); });
}

void ProductsScreen::refresh() {
  const AppLocalizations& t = AppLocalizations::of(this);
  m_scaffold->setTitle(t.text(tx::extProductsTitle));
  QWidget* page = nullptr;
  // The spinner is for a page with nothing to show: during a refresh, or once the cache has been
  // read, the lists stay visible while loading goes on. An error, in contrast, takes the place of
  // lists that are still held.
  if (m_controller->loading() && m_controller->isEmpty()) {
    m_shown = QStringLiteral("loading");
    page = productsCentred(new HalvixSpinner(28));
  } else if (const std::optional<QString>& error = m_controller->error()) {
    m_shown = QStringLiteral("error");
    QLabel* label = ProductParts::text(*error, hv(this).alert, 14, 400, "products-error");
    label->setAlignment(Qt::AlignCenter);
    page = productsCentred(label);
  } else {
    m_shown = QStringLiteral("content");
    page = content();
  }
  // The old page leaves the layout now and is deleted from the event loop, since this may run
  // inside a handler of one of its own widgets. Until then its row builder can still be called.
  if (m_page) {
    m_page->hide();
    m_page->deleteLater();
  }
  m_page = page;
  m_bodyColumn->addWidget(page);
}

QWidget* ProductsScreen::content() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* list = new QWidget;
  list->setObjectName(QStringLiteral("products-list"));
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(8);

  auto* mine = new QWidget;
  auto* mineColumn = new QVBoxLayout(mine);
  mineColumn->setContentsMargins(0, 0, 0, 0);
  mineColumn->setSpacing(0);
  mineColumn->addWidget(ProductParts::text(t.text(tx::extProductsMyProducts), c.text, 15, 700, "products-heading"));
  mineColumn->addSpacing(8);
  const QList<ProductCard> cards = m_controller->cards(t);
  // The heading is in the column already, so this text stands under it and no row builder is set
  // up further down.
  if (cards.isEmpty())
    mineColumn->addWidget(ProductParts::text(t.text(tx::extProductsNoSubscriptions), c.textMuted, 13, 400, "products-none"));
  auto* panel = new HvSurface(mine);
  panel->setObjectName(QStringLiteral("products-mine"));
  panel->setPadding(QMargins(12, 12, 12, 12));
  column->addWidget(panel);
  column->addWidget(new ProductsComingSoonPanel);
  column->addStretch(1);
  QScrollArea* scroll = clearScrollArea(list);
  if (!cards.isEmpty()) {
    QPointer<ProductsScreen> self(this);
    QPointer<QVBoxLayout> rows(mineColumn);
    // The builder outlives this call, so it owns a copy of the cards: row indexes stay right even
    // if the controller's lists change before the remaining rows are made. `rows` turns null when
    // this page's layout is deleted, which ends the building.
    new LazyRows(scroll, cards.size(), [self, rows, cards](qsizetype i) -> QWidget* {
      if (!self || !rows) return nullptr;
      // Rows are appended, so they must be asked for in rising order; the index picks the card but
      // not the place. The first row needs no gap because the heading already left 8 below itself.
      if (i > 0) rows->addSpacing(8);
      QWidget* row = self->card(cards.at(i));
      rows->addWidget(row);
      return row;
    }, kCardsPerStep);
  }
  return scroll;
}

QWidget* ProductsScreen::card(const ProductCard& card) {
  const HalvixColors c = hv(this);
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(16, 10, 16, 10);
  line->setSpacing(16);
  if (card.pictureUrl) {
    ProductNetImage* picture = productNetImage(*card.pictureUrl, ProductParts::defaultAvatar(),
                                               Qt::KeepAspectRatioByExpanding, 32, 32);
    // A radius of 16 on a 32 by 32 picture makes a circle.
    picture->setCornerRadius(16);
    line->addWidget(picture, 0, Qt::AlignVCenter);
  } else {
    line->addWidget(ProductParts::defaultAvatar(), 0, Qt::AlignVCenter);
  }
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  // One line each, as a list row's texts are; the whole text is the tooltip.
  texts->addWidget(ProductParts::oneLine(card.title, c.text, 15, 500, "products-card-title"));
  texts->addWidget(ProductParts::oneLine(card.subtitle, c.textMuted, 13, 400, "products-card-subtitle"));
  line->addLayout(texts, 1);

  auto* surface = new HvSurface(row);
  surface->setObjectName(QStringLiteral("products-card-") + card.productId);
  // The row's own margins of 16 and 10 do the padding; more on the surface would add to them.
  surface->setPadding(QMargins());
  QPointer<ProductsScreen> self(this);
  // The map is copied so that the tap handler doesn't depend on how long the card passed in lives.
  const QVariantMap arguments = card.arguments;
  surface->setOnTap([self, arguments] {
    if (self) ProductParts::open(self, QString::fromLatin1(ProductsController::detailRoute), arguments);
  });
  return surface;
}

// The whole page is put together here; there is no state to load and no refresh action.
BuyProductsScreen::BuyProductsScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("products-buy-screen"));
  auto* body = new QWidget;
  auto* bodyColumn = new QVBoxLayout(body);
  bodyColumn->setContentsMargins(0, 0, 0, 0);
  DashboardScaffoldOptions options;
  options.titleText = tx::extProductsBuyTitle;
  options.currentRoute = QString::fromLatin1(route);
  options.body = body;
  auto* scaffold = new DashboardScaffold(std::move(options), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(scaffold);
  // The panel is made again in the new look or language.
  auto panel = std::make_shared<QPointer<QWidget>>();
  // The lambda is copied into both registrations below, so the current panel sits behind a shared
  // pointer: whichever copy runs sees the panel the other one made and replaces it instead of
  // adding a second. The plain pointers it captures belong to widgets and layouts inside this
  // screen.
  const auto restyle = [this, scaffold, bodyColumn, panel] {
    scaffold->setTitle(AppLocalizations::of(this).text(tx::extProductsBuyTitle));
    if (*panel) {
      (*panel)->hide();
      (*panel)->deleteLater();
    }
    *panel = new ProductsComingSoonPanel;
    bodyColumn->addWidget(*panel);
  };
  HalvixContext::onThemeChanged(this, restyle);
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, restyle);
}
