/*
 * Builds the top-up form and rebuilds it whole whenever WalletTopupState, the theme or the
 * language changes. The state decides what is offered, whether a payment is being processed and
 * whether there is a checkout address to show, and it reports back through its `changed` signal
 * and two callbacks for messages and field errors. The typed amount and its error do not live in
 * the state, so render() carries them from the old field to the new one. Button callbacks go
 * through a guarded pointer to the screen and look up the current field when clicked.
 */
#include "features/wallet/presentation/screens/wallet_topup_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/utils/money.h"
#include "core/shared/widgets/clear_scroll_area.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/billing/services/billing_service.h"
#include "features/wallet/presentation/widgets/wallet_page_parts.h"
#include "l10n/keys/common.h"
#include "l10n/keys/wallet.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The match is exact and in upper case. Any other code is returned as it came, so "CAD" serves as
// its own name and its dropdown label ends in "CAD (CAD)".
QString topupCurrencyName(const AppLocalizations& t, const QString& code) {
  if (code == u"GBP") return t.text(tx::walletCurrencyNameGbp);
  if (code == u"USD") return t.text(tx::walletCurrencyNameUsd);
  if (code == u"EUR") return t.text(tx::walletCurrencyNameEur);
  if (code == u"IRR") return t.text(tx::walletCurrencyNameIrr);
  return code;
}

// Empties a layout for reuse, nested layouts included. takeAt() hands over the item but not its
// widget, so both have to be disposed of here.
void topupClear(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Deletion is put off because render() can run inside a signal of one of these very widgets,
      // such as the dropdown changing the currency. They are hidden now, as they would otherwise
      // stay visible over the new form until the event loop deletes them.
      w->hide();
      w->deleteLater();
    }
    // The amount row and the quick amounts are nested layouts. Deleting a layout leaves its
    // widgets alive, so they are cleared first; `delete item` then removes the emptied layout
    // itself.
    if (QLayout* inner = item->layout()) topupClear(inner);
    delete item;
  }
}

}  // namespace

void WalletTopupScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("WalletTopupScreen"), [](const RouteTarget& target, Route&) -> QWidget* {
    return new WalletTopupScreen(target.settings.arguments);
  });
}

WalletTopupScreen::WalletTopupScreen(const QVariant& argument, bool loadNow, QWidget* parent)
    : QWidget(parent), m_state(new WalletTopupState(this)) {
  setObjectName(QStringLiteral("wallet-topup-screen"));
  // Has to come before the first render(), which asks the state whether the route fixed the
  // currency.
  m_state->readArgument(argument);
  QPointer<WalletTopupScreen> self(this);
  m_state->message = [self](QString text) {
    if (self) HalvixSnackbar::show(self, text);
  };
  // The error is stored as well as shown, because the next render() replaces the field and gives
  // the new one its error from `m_amountError`. An empty optional clears both.
  m_state->fieldError = [self](std::optional<QString> error) {
    if (!self) return;
    self->m_amountError = error;
    if (self->m_amount) self->m_amount->setErrorText(error);
  };
  m_content = new QWidget;
  m_content->setObjectName(QStringLiteral("wallet-topup-content"));
  m_column = new QVBoxLayout(m_content);
  m_column->setContentsMargins(16, 16, 16, 24);
  m_column->setSpacing(10);
  // A form reads best at a column's width, centred on a wide window.
  m_content->setMaximumWidth(720);
  auto* page = new QWidget;
  auto* centre = new QHBoxLayout(page);
  centre->setContentsMargins(0, 0, 0, 0);
  centre->addStretch(1);
  // With stretches of 1, 100 and 1 the form takes nearly all the width until it meets its maximum
  // of 720. In a page 1000 wide the remaining 280 are shared as 140 on each side, while at 400 the
  // form still gets about 392.
  centre->addWidget(m_content, 100);
  centre->addStretch(1);
  QScrollArea* scroll = clearScrollArea(page);

  DashboardScaffoldOptions options;
  options.titleText = tx::walletTopUpTitle;
  options.currentRoute = QStringLiteral("/dashboard/wallet/topup");
  options.body = scroll;
  m_scaffold = new DashboardScaffold(std::move(options), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_scaffold);
  connect(m_state, &WalletTopupState::changed, this, [this] { render(); });
  HalvixContext::onThemeChanged(this, [this] { render(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { render(); });
  // Puts up a usable form at once; the options arrive later and redraw it through `changed`.
  render();
  if (loadNow) fireAndForget(m_state->loadOptions(), QStringLiteral("wallet.topup.options"));
}

// Builds the panel for the checkout address. The address and the copy button appear whether or not
// the browser opened; only the sentence above and its colour differ.
QWidget* WalletTopupScreen::handoffPanel(const WalletTopupState::Handoff& handoff) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* box = new QWidget;
  auto* lines = new QVBoxLayout(box);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(8);
  QLabel* why = walletText(handoff.opened ? t.text(tx::walletTopUpBrowserOpened) : t.text(tx::walletTopUpNoBrowser),
                           handoff.opened ? c.text : c.alert, 12, 600, "wallet-topup-handoff-text");
  why->setWordWrap(true);
  lines->addWidget(why);
  // A long address breaks after its separators instead of running off the
  // page; Copy gives the address without those breaks.
  QString shown = handoff.address;
  // U+200B is a zero-width space: "a/b?c=1" looks the same but may now wrap after "/" and after
  // "?". The replacements work on the copy in `shown`, so `handoff.address` stays exact.
  for (const QChar separator : {QChar(u'?'), QChar(u'&'), QChar(u'/')})
    shown.replace(separator, QString(separator) + QChar(0x200B));
  QLabel* address = walletText(shown, c.textMuted, 11, 400, "wallet-topup-address");
  // Stops QLabel from guessing the format, so an address that resembles markup is shown literally.
  address->setTextFormat(Qt::PlainText);
  address->setWordWrap(true);
  address->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  lines->addWidget(address);
  QPointer<WalletTopupScreen> self(this);
  // The click comes after this method has returned, when the `handoff` reference may no longer be
  // valid, so the callback keeps its own copy of the exact address.
  const QString text = handoff.address;
  auto* copy = new HalvixButton(t.text(tx::walletTopUpCopyAddress), [self, text] {
    if (!self) return;
    QGuiApplication::clipboard()->setText(text);
    HalvixSnackbar::show(self, AppLocalizations::of(self).text(tx::walletTopUpAddressCopied));
  }, HalvixButtonVariant::secondary, HalvixButtonSize::sm);
  copy->setObjectName(QStringLiteral("wallet-topup-copy"));
  lines->addWidget(copy, 0, Qt::AlignLeading);
  auto* panel = new HvSurface(box);
  panel->setObjectName(QStringLiteral("wallet-topup-handoff"));
  panel->setPadding(QMargins(14, 12, 14, 12));
  return panel;
}

// Rebuilds every control in `m_column`. It runs on each state, theme or language change, so
// anything the user entered that is not in the state must be saved before the clearing and put
// back afterwards.
void WalletTopupScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  QPointer<WalletTopupScreen> self(this);
  // Read before topupClear() retires the old field. With "12.5" typed, a theme switch builds a new
  // field that again holds "12.5"; on the first render there is no field and the text is empty.
  const QString typed = m_amount ? m_amount->text() : QString();
  topupClear(m_column);
  // Read once, so that the dropdown, the amount, the quick amounts and both bottom buttons agree
  // on whether they are enabled during one build.
  const bool busy = m_state->isProcessing();
  const WalletCurrencyRow row = m_state->currentRow();

  m_column->addWidget(walletText(t.text(tx::walletTopUpAddCreditsHeading), c.text, 17, 700));
  QStringList methods;
  for (const QString& method : m_state->methods()) methods.append(PaymentOptions::labelFor(method, t));
  if (!methods.isEmpty())
    m_column->addWidget(walletText(t.text(tx::walletTopUpWeAccept, methods.join(QStringLiteral(" · "))), c.textMuted, 11,
                                   400, "wallet-topup-methods"));
  if (!m_state->currencyFromRoute()) {
    m_column->addWidget(walletText(t.text(tx::walletTopUpSelectCurrency), c.text, 12, 600));
    const QList<WalletCurrencyRow> rows = m_state->offeredRows();
    QStringList labels;
    // Stays empty when the state's currency is not among the offered rows; the dropdown then
    // starts without a selection.
    std::optional<int> selected;
    for (int i = 0; i < rows.size(); ++i) {
      labels << rows[i].symbol + u' ' + topupCurrencyName(t, rows[i].code) + QStringLiteral(" (") + rows[i].code + u')';
      if (rows[i].code == m_state->currency()) selected = i;
    }
    // The callback holds its own copy of `rows`, so an index refers to the list the labels were
    // made from even if the state has since changed its offer. The range test also covers an index
    // of -1.
    auto* choice = new HalvixDropdown(labels, selected, [self, rows](int i) {
      if (self && i >= 0 && i < rows.size()) self->m_state->setCurrency(rows[i].code);
    });
    choice->setObjectName(QStringLiteral("wallet-topup-currency"));
    choice->setEnabled(!busy);
    m_column->addWidget(choice);
  }
  m_column->addWidget(walletText(t.text(tx::walletTopUpEnterAmount), c.text, 12, 600));
  auto* amountRow = new QHBoxLayout;
  amountRow->setSpacing(8);
  auto* sign = walletText(row.symbol + u' ', c.text, 14, 600, "wallet-topup-symbol");
  sign->setWordWrap(false);
  amountRow->addWidget(sign);
  HalvixTextField::Options fieldOptions;
  fieldOptions.hint = QStringLiteral("0.00");
  fieldOptions.prefixIcon = QIcon(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/wallet.svg"), 18, c.textMuted, 2.0));
  fieldOptions.keyboardType = Qt::ImhFormattedNumbersOnly;
  fieldOptions.errorText = m_amountError;
  // From here `m_amount` is the new field. The callbacks below reach it through `self` at click
  // time rather than capturing it, so they never act on a retired one.
  m_amount = new HalvixTextField(fieldOptions);
  m_amount->setObjectName(QStringLiteral("wallet-topup-amount"));
  m_amount->setText(typed);
  m_amount->setEnabled(!busy);
  amountRow->addWidget(m_amount, 1);
  m_column->addLayout(amountRow);

  m_column->addWidget(walletText(t.text(tx::walletTopUpQuickAmounts), c.text, 12, 600));
  // The amounts go on to a second line where a language writes them wider
  // than the column.
  auto* quick = new HalvixFlowLayout(6, 6);
  for (int amount : WalletTopupState::quickAmounts()) {
    // The amount as the reader writes money, in their digits.
    const QString label = Money(qint64(amount) * Money::minorPerMajor(row.code), row.code).format(t.localeName(), true);
    auto* b = new HalvixButton(label, [self, amount] {
      // The field gets the plain number, such as "10", not the button's label with its currency
      // and local digits.
      if (self && self->m_amount) self->m_amount->setText(QString::number(amount));
    }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
    b->setObjectName(QStringLiteral("wallet-topup-quick-%1").arg(amount));
    b->setEnabled(!busy);
    quick->addWidget(b);
  }
  m_column->addLayout(quick);

  auto* info = new QWidget;
  auto* lines = new QVBoxLayout(info);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(4);
  auto* head = new QHBoxLayout;
  auto* icon = new QLabel;
  icon->setPixmap(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/info.svg"), 18, c.info, 2.0));
  head->addWidget(icon);
  head->addWidget(walletText(t.text(tx::walletTopUpPaymentInfoTitle), c.text, 12, 700), 1);
  lines->addLayout(head);
  for (const QString& line : {t.text(tx::walletTopUpInfoSecure), t.text(tx::walletTopUpInfoInstant), t.text(tx::walletTopUpInfoMethods),
                              t.text(tx::walletTopUpInfoHistory)})
    lines->addWidget(walletText(line, c.textMuted, 11));
  auto* panel = new HvSurface(info);
  panel->setPadding(QMargins(14, 12, 14, 12));
  m_column->addWidget(panel);

  auto* proceed = new HalvixButton(t.text(tx::walletTopUpProceedButton), [self] {
    // The text is read at the moment of the click and goes to the state as typed; the state
    // reports problems through `fieldError` or `message`.
    if (self && self->m_amount)
      fireAndForget(self->m_state->processTopup(self->m_amount->text()), QStringLiteral("wallet.topup.process"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::lg);
  proceed->setObjectName(QStringLiteral("wallet-topup-proceed"));
  proceed->setFullWidth(true);
  proceed->setLoading(busy);
  // Disabled as well as loading, so a second click cannot start another top-up while one is being
  // processed.
  proceed->setEnabled(!busy);
  m_column->addWidget(proceed);
  // Shown for as long as the state holds a handoff, so it survives redraws.
  if (const auto& handoff = m_state->handoff()) m_column->addWidget(handoffPanel(*handoff));
  auto* cancel = new HalvixButton(t.text(tx::commonCancel), [self] {
    if (auto* nav = self ? Navigator::of(self) : nullptr) nav->pop();
  }, HalvixButtonVariant::ghost, HalvixButtonSize::md);
  cancel->setObjectName(QStringLiteral("wallet-topup-cancel"));
  cancel->setFullWidth(true);
  cancel->setEnabled(!busy);
  m_column->addWidget(cancel);
  m_column->addStretch(1);
}
