/*
 * Shows the balance and transactions of the currency named by the route argument, read through a
 * WalletLedgerState with a time limit. The constructor only tells an empty code from a given one;
 * the code is then kept by the state, and buildContent() reads it back from there. Changes of
 * state, theme or language run render(), which replaces the body with the no-wallet notice, a
 * spinner, an error with Retry or the content. Work started by buttons is guarded, since the page
 * may close first.
 */
#include "features/wallet/presentation/screens/wallet_detail_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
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

void WalletDetailScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("WalletDetailScreen"), [](const RouteTarget& target, Route&) -> QWidget* {
    return new WalletDetailScreen(target.settings.arguments);
  });
}

// `readLimit` bounds the state's backend reads, so a silent backend ends in the error page with
// Retry instead of an endless spinner.
WalletDetailScreen::WalletDetailScreen(const QVariant& argument, bool loadNow, QWidget* parent)
    : QWidget(parent), m_state(new WalletLedgerState(WalletLedgerState::readLimit, this)) {
  setObjectName(QStringLiteral("wallet-detail-screen"));
  // " usd " becomes "USD". An argument that is missing, blank or not a QString becomes an empty
  // code, which is the no-wallet case; the form of the code is not checked here.
  const QString code = argument.typeId() == QMetaType::QString ? argument.toString().trimmed().toUpper() : QString();
  m_noWallet = code.isEmpty();
  const AppLocalizations& t = AppLocalizations::of(this);
  m_body = new WalletFade;
  DashboardScaffoldOptions options;
  options.title = code.isEmpty() ? t.text(tx::walletTitle) : t.text(tx::walletCurrencyTitle, code);
  // Lower case here, while the title and the state use upper case: "USD" gives
  // "/dashboard/wallet/usd".
  options.currentRoute = QStringLiteral("/dashboard/wallet/") + code.toLower();
  options.body = m_body;
  m_scaffold = new DashboardScaffold(std::move(options), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_scaffold);
  connect(m_state, &WalletLedgerState::changed, this, [this] { render(); });
  HalvixContext::onThemeChanged(this, [this] { render(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { render(); });
  render();
  // Last, so that the first render has drawn the page and the connections catch what this call
  // changes. Without a code the state is left alone.
  if (loadNow && !code.isEmpty()) m_state->setCurrency(code);
}

void WalletDetailScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  QPointer<WalletDetailScreen> self(this);
  // Cleared before the early returns, so list() never hands out the list of a page that is being
  // replaced.
  m_list = nullptr;
  // Fixed at construction, so no later state change leads out of this notice; the button is the
  // way on.
  if (m_noWallet) {
    auto* go = new HalvixButton(t.text(tx::walletDetailGoToWallet), [self] {
      if (auto* nav = self ? Navigator::of(self) : nullptr)
        fireAndForget([](QPointer<Navigator> n) -> QCoro::Task<> {
          // Replaces this page instead of stacking the wallet on top of it, so going back does not
          // return to the notice.
          if (n) co_await n->pushReplacement(QStringLiteral("/dashboard/wallet"));
        }(QPointer<Navigator>(nav)), QStringLiteral("wallet.detail.toWallet"));
    }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
    go->setObjectName(QStringLiteral("wallet-detail-go-to-wallet"));
    m_body->showPage(walletCentered({walletText(t.text(tx::walletDetailNoWalletSelected), c.text, 14, 600, "wallet-detail-no-wallet"),
                                     walletText(t.text(tx::walletDetailNoWalletHint), c.textMuted, 12), go}));
    return;
  }
  if (m_state->isLoading()) {
    m_body->showPage(walletCentered({new HalvixSpinner(28)}));
    return;
  }
  // Only the presence of an error matters: the page shows one general translated text, not the
  // state's own message. Retry calls load() without a code, so it relies on the currency the state
  // already has.
  if (m_state->error()) {
    auto* retry = new HalvixButton(t.text(tx::walletRetryButton), [self] {
      if (self) fireAndForget(self->m_state->load(), QStringLiteral("wallet.detail.retry"));
    }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
    retry->setObjectName(QStringLiteral("wallet-detail-retry"));
    m_body->showPage(walletCentered({walletText(t.text(tx::walletDetailLoadError), c.alert, 13, 400, "wallet-detail-error"), retry}));
    return;
  }
  m_body->showPage(buildContent());
}

QWidget* WalletDetailScreen::buildContent() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // Taken from the state, so the balance, its number format, the rows and the top-up argument all
  // go by the same currency.
  const QString code = m_state->currency();
  QPointer<WalletDetailScreen> self(this);
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("wallet-detail-content"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  // The number is put into a translated sentence, so the wording around it can differ by language;
  // no symbol or sign is added here as on the currency page.
  column->addWidget(walletText(t.text(tx::walletDetailBalance, WalletFormat::number(m_state->balanceMinor(), code, t.localeName())),
                               c.text, 16, 700, "wallet-detail-balance"));
  auto* topUp = new HalvixButton(t.text(tx::walletTopUpAction), [self, code] {
    if (auto* nav = self ? Navigator::of(self) : nullptr) nav->pushNamedWith(QStringLiteral("/dashboard/wallet/topup"), QVariant(code));
  }, HalvixButtonVariant::primary, HalvixButtonSize::md);
  topUp->setObjectName(QStringLiteral("wallet-detail-topup"));
  // The alignment keeps the button at its own width on the leading side, which is the right in
  // right-to-left languages; without it the layout would stretch it across the column.
  column->addWidget(topUp, 0, Qt::AlignLeading);
  column->addWidget(walletText(t.text(tx::walletDetailTransactionsHeading), c.text, 13, 700));
  // m_list stays null in the empty case, so callers of list() must check it. The label and the
  // list both take the remaining height.
  if (m_state->transactions().isEmpty()) {
    auto* none = walletText(t.text(tx::walletDetailNoTransactions), c.textMuted, 12, 400, "wallet-detail-no-transactions");
    none->setAlignment(Qt::AlignCenter);
    column->addWidget(none, 1);
  } else {
    m_list = new WalletTransactionList(false);
    m_list->setObjectName(QStringLiteral("wallet-detail-transactions"));
    m_list->rowsModel()->setTransactions(m_state->transactions(), code, t);
    column->addWidget(m_list, 1);
  }
  return page;
}
