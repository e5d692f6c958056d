/*
 * Draws one product's page from the state of a ProductDetailController. The frame, made of the
 * scaffold and a body column, is built once; the page inside it is thrown away and made again on a
 * controller, theme or language change. That rebuild picks a spinner, an error text or the
 * content, and the content stacks panels that are left out when they have nothing to say. Widgets
 * read the controller while they are being built and keep no link to its data, so a change shows
 * up only through another rebuild.
 */
#include "features/products/presentation/screens/product_detail_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_texts.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/frame_callbacks.h"
#include "core/shared/navigation/route.h"
#include "core/shared/utils/clock_text.h"
#include "core/shared/widgets/clear_scroll_area.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/billing/domain/subscription_text.h"
#include "features/products/presentation/screens/products_screens.h"
#include "features/products/presentation/widgets/product_net_image.h"
#include "features/products/presentation/widgets/product_page_parts.h"
#include "l10n/keys/ext.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The equal stretches above and below share the spare height and so keep the child in the middle.
// The layout makes the child part of the returned page, which the caller must place.
QWidget* detailCentred(QWidget* child) {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(24, 24, 24, 24);
  column->addStretch(1);
  column->addWidget(child, 0, Qt::AlignHCenter);
  column->addStretch(1);
  return page;
}

HvSurface* detailPanel(QWidget* child, const char* name) {
  auto* panel = new HvSurface(child);
  panel->setObjectName(QLatin1String(name));
  return panel;
}

// Installs the layout on `holder`, which must not have one yet. Spacing is zero, so the panels put
// in their gaps by hand, next to the part that needs them; an absent part then leaves no gap
// behind.
QVBoxLayout* detailColumn(QWidget* holder) {
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  return column;
}

}  // namespace

void ProductDetailScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("ProductDetailScreen"), [](const RouteTarget&, Route& route) -> QWidget* {
    return new ProductDetailScreen(route.arguments());
  });
}

// The controller is a child of the screen and goes with it. The callback therefore holds it
// through a QPointer and starts no load if the page was closed before its first frame.
ProductDetailScreen::ProductDetailScreen(const QVariant& arguments, QWidget* parent)
    : QWidget(parent), m_controller(new ProductDetailController(arguments, this)) {
  build();
  QPointer<ProductDetailController> controller(m_controller);
  FrameCallbacks::instance().addPostFrameCallback(this, [controller] {
    if (controller) fireAndForget(controller->load(), QStringLiteral("products.detail.load"));
  });
}

// The controller is neither reparented nor guarded here: whoever passes it in must keep it alive
// as long as the screen, because refresh() and the panels read it directly.
ProductDetailScreen::ProductDetailScreen(ProductDetailController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
  build();
}

void ProductDetailScreen::build() {
  setObjectName(QStringLiteral("product-detail-screen"));
  m_body = new QWidget;
  m_bodyColumn = new QVBoxLayout(m_body);
  m_bodyColumn->setContentsMargins(0, 0, 0, 0);
  DashboardScaffoldOptions options;
  options.title = m_controller->title(AppLocalizations::of(this));
  options.currentRoute = QString::fromLatin1(ProductsScreen::route);
  options.body = m_body;
  m_scaffold = new DashboardScaffold(std::move(options), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_scaffold);
  // The connections come last because refresh() needs m_scaffold and m_bodyColumn, which must
  // exist before a signal can reach it.
  connect(m_controller, &ProductDetailController::changed, this, [this] { refresh(); });
  HalvixContext::onThemeChanged(this, [this] { refresh(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { refresh(); });
}

// The title is set again each time, since loaded data can replace the one from the arguments and
// the language may have changed.
void ProductDetailScreen::refresh() {
  const AppLocalizations& t = AppLocalizations::of(this);
  m_scaffold->setTitle(m_controller->title(t));
  QWidget* page = nullptr;
  // Loading is tested before the error and the content, so a reload shows the spinner in place of
  // what was there.
  if (m_controller->loading()) {
    m_shown = QStringLiteral("loading");
    page = detailCentred(new HalvixSpinner(28));
  } else if (const std::optional<QString>& error = m_controller->error()) {
    m_shown = QStringLiteral("error");
    QLabel* label = ProductParts::text(*error, hv(this).alert, 14, 400, "product-error");
    label->setAlignment(Qt::AlignCenter);
    page = detailCentred(label);
  } else {
    m_shown = QStringLiteral("content");
    page = content();
  }
  // Hiding takes the old page out of the layout at once, so the two pages don't share the column
  // until the event loop deletes it. Deletion is put off because the call may come from a handler
  // inside that page.
  if (m_page) {
    m_page->hide();
    m_page->deleteLater();
  }
  m_page = page;
  m_bodyColumn->addWidget(page);
}

QWidget* ProductDetailScreen::content() {
  auto* list = new QWidget;
  list->setObjectName(QStringLiteral("product-panels"));
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(8);
  column->addWidget(productPanel());
  column->addWidget(detailsPanel());
  // These two panels are null without token rows or models, and a null widget must not reach the
  // layout.
  if (QWidget* tokens = tokensPanel()) column->addWidget(tokens);
  if (QWidget* models = modelsPanel()) column->addWidget(models);
  column->addStretch(1);
  return clearScrollArea(list);
}

QWidget* ProductDetailScreen::productPanel() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* holder = new QWidget;
  QVBoxLayout* column = detailColumn(holder);
  const std::optional<ProductWithPlansDto>& product = m_controller->product();
  const QString picture = product ? product->product.pictureUrl.value_or(QString()).trimmed() : QString();
  if (!picture.isEmpty()) {
    // The catalogue's address is raw, so a loopback host is moved to the API endpoint here as it
    // is for the cards. The text is trimmed and not empty at this point, so the call gives a value
    // and the fallback merely satisfies the type.
    const QString address = ProductsController::normalizeMediaUrl(picture).value_or(picture);
    ProductNetImage* image = productNetImage(address, new QWidget, Qt::KeepAspectRatioByExpanding, std::nullopt, 160);
    image->setCornerRadius(10);
    column->addWidget(image);
    column->addSpacing(10);
  }
  column->addWidget(ProductParts::text(m_controller->title(t), c.text, 16, 700, "product-title"));
  // The service key names the product for the code; the title names it here.
  if (product && !product->product.type.isEmpty()) {
    column->addSpacing(4);
    column->addWidget(
        ProductParts::text(SubscriptionText::kind(t, product->product.type), c.textMuted, 13, 400, "product-type"));
  }
  const QString description = product ? product->product.description.value_or(QString()) : QString();
  if (!description.isEmpty()) {
    column->addSpacing(8);
    column->addWidget(ProductParts::text(description, c.text, 14, 400, "product-description"));
  }
  // Without a path there is no button at all, rather than a disabled one. The path is copied for
  // the handler, because the optional ends with this block while the button lives on.
  if (const std::optional<QString> path = m_controller->launchPath()) {
    column->addSpacing(12);
    QPointer<ProductDetailScreen> self(this);
    const QString target = *path;
    auto* launch = new HalvixButton(t.text(tx::extProductsLaunchProduct), [self, target] {
      if (self) ProductParts::open(self, target);
    }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
    launch->setObjectName(QStringLiteral("product-launch"));
    launch->setIcon(QIcon(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/open-in-new.svg"), 16, c.onPrimary, 2.0)));
    column->addWidget(launch, 0, Qt::AlignLeading);
  }
  return detailPanel(holder, "product-panel");
}

QWidget* ProductDetailScreen::detailsPanel() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* holder = new QWidget;
  QVBoxLayout* column = detailColumn(holder);
  column->addWidget(ProductParts::text(t.text(tx::extProductsSubscriptionDetails), c.text, 15, 700));
  column->addSpacing(8);
  // Rows that infoRow() refuses are dropped here, so a date whose text comes out blank leaves
  // neither a label nor a gap. The capture by reference is sound because the lambda does not leave
  // this method.
  const auto add = [&](const QString& label, const QString& value, const char* name) {
    if (QWidget* row = infoRow(label, value, QString::fromLatin1(name))) column->addWidget(row);
  };
  add(t.text(tx::extProductsStatusLabel), m_controller->isActive() ? t.text(tx::extProductsActive) : t.text(tx::extProductsInactive),
      "product-status");
  // The type is taken from the opening arguments alone, while status, start and end go through
  // controller methods that put loaded data over those arguments.
  add(t.text(tx::extProductsTypeLabel), SubscriptionText::kind(t, m_controller->args().subscriptionType),
      "product-subscription-type");
  add(t.text(tx::extProductsStartLabel), ClockText::backendDay(m_controller->startDate()), "product-start");
  add(t.text(tx::extProductsEndLabel), ClockText::backendDay(m_controller->endDate()), "product-end");
  // The product's catalogue id is the backend's key: the page's title already names the product.
  return detailPanel(holder, "product-details-panel");
}

QWidget* ProductDetailScreen::tokensPanel() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const QList<ProductTokenRow> rows = m_controller->tokenRows(t);
  if (rows.isEmpty()) return nullptr;
  auto* holder = new QWidget;
  QVBoxLayout* column = detailColumn(holder);
  column->addWidget(ProductParts::text(t.text(tx::extProductsTokenUsage), hv(this).text, 15, 700));
  column->addSpacing(8);
  for (qsizetype i = 0; i < rows.size(); ++i) {
    // A count that was not sent stays empty and infoRow() drops its row, but the index still moves
    // on: of three rows with the middle one empty, product-token-0 and product-token-2 remain.
    const QString value = rows.at(i).value.isEmpty() ? QString() : HalvixTexts::digits(rows.at(i).value);
    if (QWidget* row = infoRow(rows.at(i).label, value, QStringLiteral("product-token-%1").arg(i))) column->addWidget(row);
  }
  return detailPanel(holder, "product-tokens-panel");
}

QWidget* ProductDetailScreen::modelsPanel() {
  // The reference is good for this call only, as a later load can change the list; the button
  // handlers below capture nothing from it.
  const QList<AiModelDto>& models = m_controller->models();
  if (models.isEmpty()) return nullptr;
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* holder = new QWidget;
  QVBoxLayout* column = detailColumn(holder);
  column->addWidget(ProductParts::text(t.text(tx::extProductsAiModels), c.text, 15, 700));
  column->addSpacing(8);
  QPointer<ProductDetailScreen> self(this);
  for (qsizetype i = 0; i < models.size(); ++i) {
    const AiModelDto& m = models.at(i);
    // The column has no spacing of its own, so the first model stands 20 pixels below the heading
    // (8 + 12) and the following ones 12 below their predecessor.
    column->addSpacing(12);
    const QString version = m.version.value_or(QString());
    // Model "Gate" with version "2" reads "Gate v2", and without a version just "Gate". Trimming
    // removes the leading space when the model name is empty, leaving "v2".
    const QString name = (m.modelName + (version.isEmpty() ? QString() : QStringLiteral(" v") + version)).trimmed();
    column->addWidget(ProductParts::text(name, c.text, 14, 600, "product-model-name"));
    // The buttons share one target and pass no model along; the index in the object name is what
    // tells them apart.
    auto* open = new HalvixButton(t.text(tx::extProductsOpenInEdgeAi), [self] {
      if (self) ProductParts::open(self, QStringLiteral("/dashboard/edge-ai"));
    }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
    open->setObjectName(QStringLiteral("product-model-open-%1").arg(i));
    open->setIcon(QIcon(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/play.svg"), 16, c.onPrimary, 2.0)));
    column->addSpacing(6);
    column->addWidget(open, 0, Qt::AlignLeading);
    const QString type = m.modelType.value_or(QString());
    if (!type.isEmpty()) {
      column->addSpacing(4);
      column->addWidget(ProductParts::text(t.text(tx::extProductsModelType, type), c.textMuted, 13, 400, "product-model-type"));
    }
  }
  return detailPanel(holder, "product-models-panel");
}

// The returned row has no parent until the caller adds it to a layout. An empty `name` leaves the
// object name unset.
QWidget* ProductDetailScreen::infoRow(const QString& label, const QString& value, const QString& name) {
  if (value.trimmed().isEmpty()) return nullptr;
  const HalvixColors c = hv(this);
  auto* row = new QWidget;
  if (!name.isEmpty()) row->setObjectName(name);
  auto* line = new QHBoxLayout(row);
  // The bottom margin of 6 is the gap between rows, as the columns that hold them have none.
  line->setContentsMargins(0, 0, 0, 6);
  line->setSpacing(0);
  QLabel* key = ProductParts::text(label, c.textMuted, 13, 400, "product-row-label");
  // The fixed label width lines the values up across rows; the value takes the remaining width.
  key->setFixedWidth(180);
  line->addWidget(key);
  line->addWidget(ProductParts::oneLine(value, c.text, 13, 500, "product-row-value"), 1);
  return row;
}
