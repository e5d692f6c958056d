/*
 * Shows one currency's balance and history from a WalletLedgerState. The constructor settles the
 * code from the route argument once; an empty m_code marks it invalid and switches off both
 * loading and refreshing. Otherwise setCurrency() starts the work, and each change of state, theme
 * or language runs render(), which replaces the body with a notice, a spinner, an error or the
 * content. m_list follows the page on show and is null whenever that page has no transaction list.
 */
#include "features/wallet/presentation/screens/wallet_currency_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/wallet/domain/wallet_format.h"
#include "features/wallet/presentation/widgets/wallet_page_parts.h"
#include "features/wallet/presentation/widgets/wallet_transaction_list.h"
#include "l10n/keys/wallet.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

void WalletCurrencyScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("WalletCurrencyScreen"), [](const RouteTarget& target, Route&) -> QWidget* {
    return new WalletCurrencyScreen(target.settings.arguments);
  });
}

// The state is given no read limit here, unlike the detail page, and is a child of the page, so it
// goes when the page goes.
WalletCurrencyScreen::WalletCurrencyScreen(const QVariant& argument, bool loadNow, QWidget* parent)
    : QWidget(parent), m_state(new WalletLedgerState(std::nullopt, this)) {
  setObjectName(QStringLiteral("wallet-currency-screen"));
  // Only a variant that really holds a QString is read. A number would also convert with
  // toString(), so the type is checked first; a missing argument ends as an empty code too.
  m_code = argument.typeId() == QMetaType::QString ? WalletFormat::currencyCode(argument.toString()) : QString();
  const AppLocalizations& t = AppLocalizations::of(this);
  m_body = new WalletFade;
  QPointer<WalletCurrencyScreen> self(this);
  DashboardScaffoldOptions options;
  options.title = m_code.isEmpty() ? t.text(tx::walletTitle) : t.text(tx::walletCurrencyTitle, m_code);
  // Code "EUR" gives "/dashboard/wallet/EUR"; an invalid code gives "/dashboard/wallet/unknown".
  options.currentRoute = QStringLiteral("/dashboard/wallet/") + (m_code.isEmpty() ? QStringLiteral("unknown") : m_code);
  options.body = m_body;
  // An invalid code has nothing to reload, so the scaffold gets no refresh action. With a valid
  // one, a pull during a load is ignored and does not start a second load.
  if (!m_code.isEmpty())
    options.onRefresh = [self] {
      if (self && !self->m_state->isLoading()) fireAndForget(self->m_state->load(), QStringLiteral("wallet.currency.refresh"));
    };
  m_scaffold = new DashboardScaffold(std::move(options), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_scaffold);
  connect(m_state, &WalletLedgerState::changed, this, [this] { render(); });
  HalvixContext::onThemeChanged(this, [this] { render(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { render(); });
  render();
  // Comes after the connections, so the changes it causes are drawn. An invalid code is never
  // passed to the state.
  if (loadNow && !m_code.isEmpty()) m_state->setCurrency(m_code);
}

void WalletCurrencyScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // The old list belongs to the page about to be replaced, so the pointer is cleared before any
  // early return. Only buildContent() sets it again, and only when there are transactions.
  m_list = nullptr;
  // Checked first, because with an invalid code the state was never given a currency and its
  // answers would mean nothing here.
  if (m_code.isEmpty()) {
    m_body->showPage(walletCentered({walletText(t.text(tx::walletCurrencyInvalid), c.textMuted, 13, 400, "wallet-currency-invalid")}));
    return;
  }
  if (m_state->isLoading()) {
    m_body->showPage(walletCentered({new HalvixSpinner(28)}));
    return;
  }
  // The state's own error text is shown as it is. There is no Retry button on this page; pulling
  // to refresh loads again.
  if (const auto& error = m_state->error()) {
    m_body->showPage(walletCentered({walletText(*error, c.alert, 13, 400, "wallet-currency-error")}));
    return;
  }
  m_body->showPage(buildContent());
}

// Called by render() once the code is valid and the state is neither loading nor failed. It makes
// a complete new page each time, so the list's scroll position starts over after a render.
QWidget* WalletCurrencyScreen::buildContent() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const QString code = m_code;
  QPointer<WalletCurrencyScreen> self(this);
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("wallet-currency-content"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);

  auto* panel = new QWidget;
  auto* inner = new QVBoxLayout(panel);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->setSpacing(8);
  inner->addWidget(walletText(t.text(tx::walletCurrencyCurrentBalance), c.textMuted, 12));
  // The state's balance counts only if it is for this page's currency. Otherwise, as when
  // `loadNow` was false and no currency was set, 0 is shown instead of an amount under the wrong
  // symbol.
  const qint64 balance = m_state->currency() == code ? m_state->balanceMinor() : 0;
  const QString sign = balance < 0 ? QStringLiteral("-") : QString();
  // The minus goes after the symbol and the space, directly before the number; zero and positive
  // balances get no sign.
  inner->addWidget(walletText(WalletFormat::pageSymbol(code) + u' ' + sign + WalletFormat::number(balance, code, t.localeName()),
                              c.text, 22, 700, "wallet-currency-balance"));
  auto* topUp = new HalvixButton(t.text(tx::walletTopUpButton), [self, code] {
    // The code travels as the route's argument. It is captured by value, so the button does not
    // depend on the state's currency at the time of the tap.
    if (auto* nav = self ? Navigator::of(self) : nullptr) nav->pushNamedWith(QStringLiteral("/dashboard/wallet/topup"), QVariant(code));
  }, HalvixButtonVariant::primary, HalvixButtonSize::md);
  topUp->setObjectName(QStringLiteral("wallet-currency-topup"));
  topUp->setIcon(QIcon(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/plus.svg"), 18, c.onPrimary, 2.0)));
  topUp->setFullWidth(true);
  inner->addWidget(topUp);
  auto* surface = new HvSurface(panel);
  surface->setPadding(QMargins(16, 16, 16, 16));
  column->addWidget(surface);

  column->addWidget(walletText(t.text(tx::walletCurrencyTransactionHistory), c.text, 13, 700));
  // The notice and the list are both added with stretch 1, so either one fills the height left
  // below the heading and no closing stretch is needed.
  if (m_state->transactions().isEmpty()) {
    auto* empty = new HalvixEmptyState(t.text(tx::walletCurrencyNoTransactions), std::nullopt,
                                       QIcon(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/wallet.svg"), 32, c.textMuted, 2.0)));
    empty->setObjectName(QStringLiteral("wallet-currency-no-transactions"));
    column->addWidget(empty, 1);
  } else {
    m_list = new WalletTransactionList(true);
    m_list->setObjectName(QStringLiteral("wallet-currency-transactions"));
    // The rows get the localization in force now; a language change reaches them through a new
    // render, which builds a new list.
    m_list->rowsModel()->setTransactions(m_state->transactions(), code, t);
    column->addWidget(m_list, 1);
  }
  return page;
}
