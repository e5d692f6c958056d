/*
 * Builds the confirmation page of a finished top-up, once and entirely in the constructor. Amount,
 * currency and transaction id come from the map in the route's argument, each with its own way of
 * handling a missing entry, while the status and the date are supplied here. The two buttons leave
 * through the WalletTopupResult helpers, to the wallet above the dashboard or to the dashboard
 * alone.
 */
#include "features/wallet/presentation/screens/wallet_topup_success_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/i18n/message_format.h"
#include "core/runtime/clock.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/utils/clock_text.h"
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

namespace {

// Makes one line of the details panel. Label and value have equal stretch, so each gets half the
// width and the values line up from row to row; `name` goes to the value label, not to the row.
QWidget* successRow(const QString& label, const QString& value, const QColor& text, const QColor& valueColor,
                    const char* name) {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 6, 0, 6);
  line->addWidget(walletText(label, text, 12, 500), 1);
  auto* v = walletText(value, valueColor, 12, 700, name);
  // Trailing rather than right, so the value moves to the left edge in a right-to-left layout.
  v->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
  line->addWidget(v, 1);
  return row;
}

}  // namespace

void WalletTopupSuccessScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("WalletTopupSuccessScreen"), [](const RouteTarget& target, Route&) -> QWidget* {
    return new WalletTopupSuccessScreen(target.settings.arguments);
  });
}

WalletTopupSuccessScreen::WalletTopupSuccessScreen(const QVariant& argument, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("wallet-topup-success-screen"));
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // A missing argument or one that is not a map gives an empty map, so the page still opens, with
  // the fallbacks below.
  const QVariantMap args = argument.toMap();
  // The fallbacks depend on the key being absent, not on the value being empty. A map with only
  // "amount" set to "25.00" shows 25.00 with GBP, no map at all shows N/A with GBP, and an
  // "amount" that is present but empty stays empty.
  const QString amount = args.contains("amount") ? args.value("amount").toString() : QStringLiteral("N/A");
  const QString currency = args.contains("currency") ? args.value("currency").toString() : QStringLiteral("GBP");
  const QString transaction = args.value("transactionId").toString();

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(14);
  column->addWidget(WalletTopupResult::statusMark("assets/icons/check.svg", c.success), 0, Qt::AlignHCenter);
  auto* heading = walletText(t.text(tx::walletTopUpSuccessHeading), c.text, 20, 700);
  heading->setAlignment(Qt::AlignCenter);
  column->addWidget(heading);
  auto* body = walletText(t.text(tx::walletTopUpSuccessBody), c.textMuted, 12);
  body->setAlignment(Qt::AlignCenter);
  column->addWidget(body);

  auto* details = new QWidget;
  auto* rows = new QVBoxLayout(details);
  rows->setContentsMargins(0, 0, 0, 0);
  // The message takes the currency first and the amount second; swapping them would still compile,
  // as both are strings.
  rows->addWidget(successRow(t.text(tx::walletAmountLabel), t.text(tx::walletTopUpSuccessAmountValue, currency, amount), c.text, c.text,
                             "wallet-topup-success-amount"));
  // The status is a fixed translated text and is not read from the argument.
  rows->addWidget(successRow(t.text(tx::walletTopUpSuccessStatusLabel), t.text(tx::walletTopUpSuccessStatusCompleted), c.text, c.success,
                             "wallet-topup-success-status"));
  // Ids longer than 64 characters are cut for display, which keeps one long unbroken value from
  // widening the panel.
  if (!transaction.isEmpty())
    rows->addWidget(successRow(t.text(tx::walletTopUpSuccessTransactionIdLabel), transaction.left(64), c.text, c.text,
                               "wallet-topup-success-transaction"));
  // The moment this page is built, in UTC, as the argument carries no time. It is computed once
  // and does not change while the page is open.
  const QString now = ClockText::dateTimeWithSeconds(Clock::instance().nowUtc());
  // The date is wrapped as left-to-right text so its digits and separators keep their order in a
  // right-to-left language.
  rows->addWidget(successRow(t.text(tx::walletTopUpSuccessDateLabel), MessageFormat::leftToRight(now), c.text, c.text,
                             "wallet-topup-success-date"));
  auto* panel = new HvSurface(details);
  panel->setPadding(QMargins(16, 10, 16, 10));
  column->addWidget(panel);

  auto* note = new QWidget;
  auto* noteLine = new QHBoxLayout(note);
  noteLine->setContentsMargins(12, 10, 12, 10);
  auto* icon = new QLabel;
  icon->setPixmap(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/info.svg"), 18, c.info, 2.0));
  noteLine->addWidget(icon);
  noteLine->addWidget(walletText(t.text(tx::walletTopUpSuccessCreditsAdded), c.text, 11), 1);
  QColor tint = c.info;
  tint.setAlphaF(0.10);
  // The name has to equal the selector in the style sheet below. The selector limits the
  // background and rounded corners to this box; without it the rule would also apply to the icon
  // and text inside.
  note->setObjectName(QStringLiteral("wallet-topup-success-note"));
  note->setAttribute(Qt::WA_StyledBackground);
  // HexArgb writes the alpha into the colour, so the 10 percent tint survives; the default form of
  // name() would give the solid info colour.
  note->setStyleSheet(QStringLiteral("#wallet-topup-success-note { background: %1; border-radius: 10px; }")
                          .arg(tint.name(QColor::HexArgb)));
  column->addWidget(note);

  QPointer<WalletTopupSuccessScreen> self(this);
  auto* view = new HalvixButton(t.text(tx::walletTopUpSuccessViewWalletButton), [self] {
    // This page is removed along with the others above the dashboard, so going back from the
    // wallet does not return to the confirmation.
    if (self) WalletTopupResult::openAboveDashboard(self, QStringLiteral("/dashboard/wallet"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::lg);
  view->setObjectName(QStringLiteral("wallet-topup-view-wallet"));
  view->setFullWidth(true);
  column->addWidget(view);
  auto* home = new HalvixButton(t.text(tx::walletBackToDashboardButton), [self] {
    if (self) WalletTopupResult::backToDashboard(self);
  }, HalvixButtonVariant::ghost, HalvixButtonSize::md);
  home->setObjectName(QStringLiteral("wallet-topup-back-dashboard"));
  home->setFullWidth(true);
  column->addWidget(home);
  column->addStretch(1);

  DashboardScaffoldOptions options;
  options.titleText = tx::walletTopUpSuccessTitle;
  options.currentRoute = QStringLiteral("/dashboard/wallet/topup/success");
  options.body = clearScrollArea(content);
  auto* scaffold = new DashboardScaffold(std::move(options), this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scaffold);
}
