/*
 * Draws the billing page as a view of BillingState. The constructor fills in the ports the caller
 * left out, hands them to the state and places a fading body inside the dashboard scaffold. A
 * state change, a theme change or a language change runs render(), which puts up one page:
 * spinner, failure, empty notice or list. Pages are built anew rather than updated, so widgets
 * hold no data that must be kept in step. Buttons only start work on the state or push a route.
 */
#include "features/wallet/presentation/screens/billing_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/widgets/clear_scroll_area.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/billing/domain/subscription_text.h"
#include "core/shared/widgets/subscription_manage.h"
#include "features/wallet/presentation/widgets/wallet_page_parts.h"
#include "l10n/keys/billing.h"
#include "l10n/keys/common.h"
#include "l10n/keys/wallet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The colour is drawn into the picture, so an icon fits just the theme it was made under; render()
// makes new ones after a theme change. The asset path is read as Latin-1.
QIcon billingIcon(const char* asset, const QColor& color) {
  return QIcon(HalvixGlyphs::cachedSvg(QString::fromLatin1(asset), 40, color, 2.0));
}

}  // namespace

void BillingScreen::registerRoute() {
  // The route's target is ignored: the page takes no arguments, uses the default ports and loads
  // at once. It is made without a parent, so the caller takes it over.
  AppRoutes::setScreenBuilder(QStringLiteral("BillingScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new BillingScreen; });
}

BillingScreen::BillingScreen(BillingPorts ports, bool loadNow, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("billing-screen"));
  // Turns null when the page is destroyed. The callbacks below hold this instead of `this` because
  // they can run after the page has closed.
  QPointer<BillingScreen> self(this);
  // A port given by the caller is kept; only an empty one gets the page's own dialog or snack bar.
  // This has to come before the ports are moved into the state.
  if (!ports.confirmCancellation)
    ports.confirmCancellation = [self](CancellationQuote quote, QString name) -> QCoro::Task<CancelChoice> {
      // With the page gone there is nobody to ask, so the answer is `keep`. After the wait only
      // the local `choice` is used, because a coroutine lambda's captures live in the lambda
      // object and not in the coroutine's frame.
      if (!self) co_return CancelChoice::keep;
      const CancelChoice choice = co_await confirmCancellation(self, quote, name);
      co_return choice;
    };
  if (!ports.showMessage)
    ports.showMessage = [self](QString text) {
      if (self) HalvixSnackbar::show(self, text);
    };
  m_state = new BillingState(std::move(ports), this);
  m_body = new WalletFade;
  DashboardScaffoldOptions options;
  options.titleText = tx::billingTitle;
  options.currentRoute = QString::fromLatin1(route);
  options.body = m_body;
  m_scaffold = new DashboardScaffold(std::move(options), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_scaffold);
  // Connected before the first load, so that no change is missed. Theme and language need the same
  // full render, as colours and texts are fixed in the widgets when they are built.
  connect(m_state, &BillingState::changed, this, [this] { render(); });
  HalvixContext::onThemeChanged(this, [this] { render(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { render(); });
  // Needs both m_state and m_body. It draws the state as it stands, so the page is not blank
  // before the load reports; with `loadNow` false this stays until the state next changes.
  render();
  if (loadNow) fireAndForget(m_state->load(), QStringLiteral("billing.load"));
}

// The order of the checks decides what wins: loading hides an earlier failure, and a failure hides
// an empty list. "No history" is therefore shown only when the state is neither loading nor
// failed.
void BillingScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  QPointer<BillingScreen> self(this);
  if (m_state->isLoading()) {
    m_body->showPage(walletCentered({new HalvixSpinner(28)}));
    return;
  }
  if (m_state->failed()) {
    auto* retry = new HalvixButton(t.text(tx::walletRetryButton), [self] {
      if (self) fireAndForget(self->m_state->load(), QStringLiteral("billing.retry"));
    }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
    retry->setObjectName(QStringLiteral("billing-retry"));
    // Being offline is told apart from other failures in title, message, icon, colour and object
    // name: muted for offline, alert for the rest. Both offer the same Retry.
    const bool offline = m_state->offline();
    auto* empty = new HalvixEmptyState(offline ? t.text(tx::billingOfflineTitle) : t.text(tx::billingLoadErrorTitle),
                                       offline ? t.text(tx::billingOfflineMessage) : t.text(tx::billingLoadErrorMessage),
                                       billingIcon(offline ? "assets/icons/wifi-off.svg" : "assets/icons/error.svg",
                                                   offline ? c.textMuted : c.alert),
                                       retry);
    empty->setObjectName(offline ? QStringLiteral("billing-offline") : QStringLiteral("billing-error"));
    m_body->showPage(walletCentered({empty}));
    return;
  }
  if (m_state->subscriptions().isEmpty()) {
    auto* explore = new HalvixButton(t.text(tx::billingExploreProducts), [self] {
      // The navigator is looked up at the moment of the tap; without a page or a navigator the tap
      // does nothing.
      if (auto* nav = self ? Navigator::of(self) : nullptr) nav->pushNamed(QStringLiteral("/dashboard/products"));
    }, HalvixButtonVariant::primary, HalvixButtonSize::md);
    explore->setObjectName(QStringLiteral("billing-explore"));
    auto* empty = new HalvixEmptyState(t.text(tx::billingNoHistoryTitle), t.text(tx::billingNoHistoryMessage),
                                       billingIcon("assets/icons/wallet.svg", c.textMuted), explore);
    empty->setObjectName(QStringLiteral("billing-empty"));
    m_body->showPage(walletCentered({empty}));
    return;
  }
  m_body->showPage(buildList());
}

QWidget* BillingScreen::buildList() {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("billing-list"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 24);
  column->setSpacing(10);
  int i = 0;
  // The index counts from 0 in the state's order and ends up in the object names: billing-line-0,
  // billing-line-1 and so on. The stretch after the loop keeps a short list at the top.
  for (const Subscription& s : m_state->subscriptions()) column->addWidget(subscriptionLine(s, i++));
  column->addStretch(1);
  return clearScrollArea(content);
}

// `s` refers to an element of the state's list, which a reload may replace. Whatever runs later
// must hold a copy, as the cancel button does with `s` and the tap with `args`.
QWidget* BillingScreen::subscriptionLine(const Subscription& s, int index) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  QPointer<BillingScreen> self(this);
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  const QString title = BillingState::titleOf(s);
  texts->addWidget(walletText(title, c.text, 13, 700, "billing-line-title"));
  texts->addWidget(walletText(SubscriptionText::kind(t, s.subscriptionType) + QStringLiteral(" • ") +
                                  SubscriptionText::period(s.startDate, s.endDate),
                              c.textMuted, 11, 400, "billing-line-period"));
  const QList<AiModelDto> models = m_state->modelsOf(s.productId);
  // A product without models gets no chip row at all, which also avoids an empty gap under the
  // period.
  if (!models.isEmpty()) {
    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (const AiModelDto& m : models) {
      const QString version = m.version.value_or(QString());
      // Name "Abc" with version "2" gives "Abc v2", and without a version just "Abc". Trimming
      // covers an empty name, where " v2" becomes "v2".
      const QString label = (m.modelName + (version.isEmpty() ? QString() : QStringLiteral(" v") + version)).trimmed();
      auto* chip = walletText(label, c.primary, 10.5, 600, "billing-model-chip");
      chip->setWordWrap(false);
      QColor fill = c.primary;
      fill.setAlphaF(0.12);
      // HexArgb keeps the alpha in the colour's name. The plain form would drop it and give a
      // solid fill in the very colour the label was given.
      chip->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px; padding: 2px 8px;").arg(fill.name(QColor::HexArgb)));
      chips->addWidget(chip);
    }
    chips->addStretch(1);
    texts->addLayout(chips);
  }
  line->addLayout(texts, 1);
  // Lines that cannot be cancelled have no button, rather than a disabled one. The tap on cancel
  // only starts the state's cancel(), which has the ports for the question and the message.
  if (BillingState::canCancel(s)) {
    auto* cancel = new HalvixButton(t.text(tx::commonCancel), [self, s] {
      if (self) fireAndForget(self->m_state->cancel(s), QStringLiteral("billing.cancel"));
    }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
    cancel->setObjectName(QStringLiteral("billing-cancel"));
    line->addWidget(cancel);
  }
  auto* surface = new HvSurface(row);
  surface->setObjectName(QStringLiteral("billing-line-%1").arg(index));
  surface->setPadding(QMargins(14, 12, 14, 12));
  // A snapshot for the product page, taken when the line is built; `title` is the same text the
  // line shows.
  const QVariantMap args{{QStringLiteral("productId"), s.productId},     {QStringLiteral("title"), title},
                         {QStringLiteral("subscriptionType"), s.subscriptionType},
                         {QStringLiteral("startDate"), s.startDate},     {QStringLiteral("endDate"), s.endDate},
                         {QStringLiteral("isActive"), s.isActive}};
  surface->setOnTap([self, args] {
    if (auto* nav = self ? Navigator::of(self) : nullptr) nav->pushNamed(QStringLiteral("/dashboard/product"), args);
  });
  return surface;
}
