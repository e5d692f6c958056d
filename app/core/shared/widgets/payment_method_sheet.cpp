/*
 * Builds the sheet's widgets in a callback, waits for the sheet to close, and turns the QVariant
 * it closed with into a choice or none. Amounts stay integers in minor units and become text only
 * for display. The tiles and buttons just close the sheet with a value; the coroutine that opened
 * it decides what that value means. Top-up closes the sheet exactly as cancel does, so a flag
 * shared by the button and the coroutine tells the two apart.
 */
#include "core/shared/widgets/payment_method_sheet.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/shared/utils/money.h"
#include "l10n/keys/common.h"
#include "l10n/keys/wallet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace {

// Plain text format keeps a title or subtitle containing angle brackets from being read as markup.
// The label has no parent until the layout it joins belongs to a widget.
HalvixTextLabel* sheetText(const QString& text, const QColor& color, bool bold = false) {
  auto* label = new HalvixTextLabel(text);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, color);
  label->setPalette(p);
  QFont f = label->font();
  f.setBold(bold);
  label->setFont(f);
  return label;
}

QLabel* sheetIcon(const char* asset, const QColor& color) {
  auto* mark = new QLabel;
  mark->setPixmap(HalvixGlyphs::cachedSvg(QString::fromLatin1(asset), 22, color, 2.0));
  mark->setFixedSize(22, 22);
  return mark;
}

// One way to pay: icon, title and subtitle; taps only when enabled.
QWidget* choiceTile(const char* name, const char* icon, const QString& title, const QString& subtitle, bool enabled,
                    std::function<void()> onTap, const QWidget* context) {
  const HalvixColors c = hv(context);
  auto* inner = new QWidget;
  auto* row = new QHBoxLayout(inner);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  row->addWidget(sheetIcon(icon, enabled ? c.primary : c.textMuted));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(sheetText(title, enabled ? c.text : c.textMuted, true));
  texts->addWidget(sheetText(subtitle, c.textMuted));
  row->addLayout(texts, 1);
  auto* tile = new HvSurface(inner);
  tile->setObjectName(QString::fromLatin1(name));
  tile->setPadding(QMargins(12, 10, 12, 10));
  tile->setBorderColor(c.border);
  tile->setEnabled(enabled);
  // A disabled tile gets no handler at all, so its muted colours and its behaviour follow the same
  // flag.
  if (enabled) tile->setOnTap(std::move(onTap));
  return tile;
}

}  // namespace

QString paymentAmountText(qint64 minor, int minorUnits) {
  if (minorUnits <= 1) return QString::number(minor);
  const bool negative = minor < 0;
  // Negating the smallest qint64 would overflow, so one is added before the sign flips and again
  // once the value is unsigned: -5 becomes 4, then 5.
  const quint64 magnitude = negative ? quint64(-(minor + 1)) + 1 : quint64(minor);
  const quint64 whole = magnitude / quint64(minorUnits);
  // Two decimals of the fraction, as the minor unit count allows.
  const quint64 cents = (magnitude % quint64(minorUnits)) * 100 / quint64(minorUnits);
  // The sign is written on its own because the whole part can be zero: -5 with 100 units has whole
  // 0 and cents 5, padded to "-0.05".
  return QStringLiteral("%1%2.%3").arg(negative ? QStringLiteral("-") : QString()).arg(whole).arg(cents, 2, 10, QLatin1Char('0'));
}

// The caller's minor unit count is not used: every wallet page takes the
// currency's decimals from Money's one table.
bool paymentWalletCovers(qint64 balanceMinor, qint64 priceMinor) { return balanceMinor >= priceMinor; }

QString paymentSheetAmount(qint64 minor, const QString& currency, const QString& localeName) {
  const QString digits = Money(minor, currency).formatNumber(localeName);
  return minor < 0 ? QStringLiteral("-") + digits : digits;
}

QCoro::Task<std::optional<PaymentMethodChoice>> showPaymentMethodSheet(QWidget* context, QString currency,
                                                                      int /*minorUnits*/, std::function<void()> onTopUp,
                                                                      qint64 priceMinor, QString title,
                                                                      qint64 balanceMinor,
                                                                      std::optional<QString> subtitle) {
  const QString code = currency.toUpper();
  const bool canPayFromWallet = paymentWalletCovers(balanceMinor, priceMinor);
  auto toppingUp = std::make_shared<bool>(false);
  // The builder holds the widget through a QPointer, which turns null instead of dangling if the
  // widget is destroyed first.
  const QPointer<QWidget> anchor(context);
  HalvixBottomSheet::ContentBuilder build = [=](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    const AppLocalizations& t = AppLocalizations::of(anchor);
    const HalvixColors c = hv(anchor);
    const QString balanceText = paymentSheetAmount(balanceMinor, code, t.localeName());
    const QString priceText = paymentSheetAmount(priceMinor, code, t.localeName());
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("payment-method-sheet"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(12);
    // A subtitle from the caller replaces the standard question, including the price it mentions.
    column->addWidget(sheetText(subtitle.value_or(t.text(tx::walletPaymentChooseHowToPay, priceText, code)), c.secondary));
    // With a short balance the wallet tile stays visible but disabled, so the balance can still be
    // read. A balance of 500 against a price of 1000 disables it and adds the warning row below;
    // 1000 against 1000 leaves it tappable.
    column->addWidget(choiceTile("payment-method-wallet", "assets/icons/wallet.svg", t.text(tx::walletPaymentPayWithWallet),
                                 t.text(tx::walletPaymentBalanceLabel, balanceText, code), canPayFromWallet,
                                 [close] { close(QVariant(int(PaymentMethodChoice::wallet))); }, anchor));
    if (!canPayFromWallet) {
      auto* warning = new QWidget;
      auto* line = new QHBoxLayout(warning);
      line->setContentsMargins(0, 0, 0, 0);
      line->setSpacing(8);
      line->addWidget(sheetIcon("assets/icons/info.svg", c.warning));
      line->addWidget(sheetText(t.text(tx::walletPaymentNotEnoughBalance, balanceText, priceText, code), c.warning), 1);
      // The flag has to be set before close, because closing lets the waiting coroutine continue
      // and the flag is the first thing it reads.
      auto* topUp = new HalvixButton(t.text(tx::walletTopUpAction), [close, toppingUp] {
        *toppingUp = true;
        close(QVariant());
      }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
      topUp->setObjectName(QStringLiteral("payment-method-top-up"));
      line->addWidget(topUp);
      column->addWidget(warning);
    }
    column->addWidget(choiceTile("payment-method-direct", "assets/icons/app-window.svg", t.text(tx::walletPaymentDirectBuy),
                                 t.text(tx::walletPaymentDirectBuyDesktopSubtitle), true,
                                 [close] { close(QVariant(int(PaymentMethodChoice::direct))); }, anchor));
    auto* cancel = new HalvixButton(t.text(tx::commonCancel), [close] { close(QVariant()); }, HalvixButtonVariant::ghost,
                                    HalvixButtonSize::sm);
    cancel->setObjectName(QStringLiteral("payment-method-cancel"));
    cancel->setFullWidth(true);
    column->addWidget(cancel);
    return content;
  };
  const std::optional<QVariant> answer = co_await HalvixBottomSheet::show<QVariant>(context, std::move(build), title, true);
  // Tested before the answer, since top-up also closes with an invalid QVariant and would
  // otherwise end as a plain dismissal. The callback runs after the sheet has closed; an empty
  // std::function is skipped because calling it would throw.
  if (*toppingUp) {
    if (onTopUp) onTopUp();
    co_return std::nullopt;
  }
  // An invalid QVariant converts to 0, which is also the value of PaymentMethodChoice::direct.
  // Without the isValid test, cancelling would count as choosing direct payment.
  if (!answer || !answer->isValid()) co_return std::nullopt;
  co_return answer->toInt() == int(PaymentMethodChoice::wallet) ? PaymentMethodChoice::wallet : PaymentMethodChoice::direct;
}
