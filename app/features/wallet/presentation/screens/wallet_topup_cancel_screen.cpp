/*
 * Builds the page for a top-up that did not go through, once and entirely in the constructor. The
 * route's argument supplies the reason, and the rest is fixed text in the language and colours
 * current at that moment, since nothing here redraws the page later. Its three buttons leave
 * through the WalletTopupResult helpers, which change the navigator's stack rather than just
 * adding a page to it.
 */
#include "features/wallet/presentation/screens/wallet_topup_cancel_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/widgets/clear_scroll_area.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/wallet/presentation/screens/wallet_topup_result_parts.h"
#include "features/wallet/presentation/widgets/wallet_page_parts.h"
#include "l10n/keys/wallet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

void WalletTopupCancelScreen::registerRoute() {
  // The route's arguments are passed on unchecked in form; the constructor copes with a missing or
  // differently typed one.
  AppRoutes::setScreenBuilder(QStringLiteral("WalletTopupCancelScreen"), [](const RouteTarget& target, Route&) -> QWidget* {
    return new WalletTopupCancelScreen(target.settings.arguments);
  });
}

WalletTopupCancelScreen::WalletTopupCancelScreen(const QVariant& argument, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("wallet-topup-cancel-screen"));
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // toMap() gives an empty map for a variant that holds no map, so an absent argument or a plain
  // string leads to an empty reason and from there to the default text.
  const QVariantMap args = argument.toMap();
  const QString reason = args.value("reason").toString();

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(14);
  column->addWidget(WalletTopupResult::statusMark("assets/icons/close.svg", c.warning), 0, Qt::AlignHCenter);
  auto* heading = walletText(t.text(tx::walletTopUpCancelTitle), c.text, 20, 700);
  heading->setAlignment(Qt::AlignCenter);
  column->addWidget(heading);
  // An empty reason is replaced by the default sentence, and a given one is cut to its first 200
  // characters, so a reason of 250 loses its last 50 and cannot stretch the page without limit.
  // The cut applies only to the passed reason, not to the translated default.
  auto* why = walletText(reason.isEmpty() ? t.text(tx::walletTopUpCancelDefaultReason) : reason.left(200), c.textMuted, 12, 400,
                         "wallet-topup-cancel-reason");
  why->setAlignment(Qt::AlignCenter);
  column->addWidget(why);

  auto* happened = new QWidget;
  auto* lines = new QVBoxLayout(happened);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(4);
  auto* head = new QHBoxLayout;
  auto* icon = new QLabel;
  icon->setPixmap(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/info.svg"), 18, c.info, 2.0));
  head->addWidget(icon);
  // The stretch of 1 gives the title the remaining width, which keeps the icon at its own size
  // beside it.
  head->addWidget(walletText(t.text(tx::walletTopUpCancelWhatHappened), c.text, 12, 700), 1);
  lines->addLayout(head);
  for (const QString& line : {t.text(tx::walletTopUpCancelNoCharges), t.text(tx::walletTopUpCancelBalanceUnchanged),
                              t.text(tx::walletTopUpCancelTryAnytime)})
    lines->addWidget(walletText(line, c.textMuted, 11));
  // The surface wraps the finished widget and supplies the padding, which is why the inner layout
  // has zero margins.
  auto* panel = new HvSurface(happened);
  panel->setPadding(QMargins(14, 12, 14, 12));
  column->addWidget(panel);

  auto* help = new QWidget;
  auto* helpLines = new QVBoxLayout(help);
  helpLines->setContentsMargins(0, 0, 0, 0);
  helpLines->addWidget(walletText(t.text(tx::walletTopUpCancelNeedHelp), c.text, 12, 600));
  helpLines->addWidget(walletText(t.text(tx::walletTopUpCancelHelpBody), c.textMuted, 10.5));
  auto* helpPanel = new HvSurface(help);
  helpPanel->setBackground(c.surfaceAlt);
  helpPanel->setPadding(QMargins(14, 12, 14, 12));
  column->addWidget(helpPanel);

  // The button callbacks share this guarded pointer, so a click delivered after the page is gone
  // does nothing.
  QPointer<WalletTopupCancelScreen> self(this);
  auto* again = new HalvixButton(t.text(tx::walletTopUpCancelTryAgainButton), [self] {
    // Only the route name is passed, with no currency, so the form opens with its currency picker
    // instead of the currency of the attempt that ended here.
    if (self) WalletTopupResult::openAboveDashboard(self, QStringLiteral("/dashboard/wallet/topup"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::lg);
  again->setObjectName(QStringLiteral("wallet-topup-try-again"));
  again->setFullWidth(true);
  column->addWidget(again);
  auto* wallet = new HalvixButton(t.text(tx::walletBackToWalletButton), [self] {
    if (self) WalletTopupResult::openAboveDashboard(self, QStringLiteral("/dashboard/wallet"));
  }, HalvixButtonVariant::ghost, HalvixButtonSize::md);
  wallet->setObjectName(QStringLiteral("wallet-topup-back-wallet"));
  wallet->setFullWidth(true);
  column->addWidget(wallet);
  auto* home = new HalvixButton(t.text(tx::walletBackToDashboardButton), [self] {
    if (self) WalletTopupResult::backToDashboard(self);
  }, HalvixButtonVariant::secondary, HalvixButtonSize::md);
  home->setObjectName(QStringLiteral("wallet-topup-back-dashboard"));
  home->setFullWidth(true);
  column->addWidget(home);
  // Takes up the spare height, so on a tall window the content stays together at the top.
  column->addStretch(1);

  DashboardScaffoldOptions options;
  options.titleText = tx::walletTopUpCancelTitle;
  // Written out here because this class, unlike WalletScreen, has no `route` constant; it has to
  // match the name under which the page is pushed.
  options.currentRoute = QStringLiteral("/dashboard/wallet/topup/cancel");
  options.body = clearScrollArea(content);
  auto* scaffold = new DashboardScaffold(std::move(options), this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scaffold);
}
