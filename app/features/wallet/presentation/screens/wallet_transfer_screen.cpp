/*
 * Builds the transfer form and rebuilds all its controls whenever the WalletTransferState, the
 * theme or the language changes. The constructor gives the state three callbacks, lays out the
 * page around an empty column and calls render(), which fills that column and carries the typed
 * texts and the amount error from the old fields to the new ones. Mode and currency choices go
 * into m_state and are read back at the next render. A press of the send button packs the field
 * texts into a WalletTransferForm for m_state, and a render that finds isSending() true disables
 * every control.
 */
#include "features/wallet/presentation/screens/wallet_transfer_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/widgets/clear_scroll_area.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/wallet/presentation/widgets/wallet_page_parts.h"
#include "l10n/keys/common.h"
#include "l10n/keys/wallet.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Empties a layout, nested layouts included, so that render() can fill it again. The widgets go
// through deleteLater() because one of them may still be running the callback that led here.
void transferClear(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    // Hidden at once: until it goes, a part taken out of the layout would
    // still be drawn where it stood.
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    // Deleting a layout does not delete the widgets it arranged, so the amount row's field and
    // dropdown are dealt with first. For a nested layout `item` is that layout itself, so the
    // delete below frees it and must come last.
    if (QLayout* inner = item->layout()) transferClear(inner);
    delete item;
  }
}

QIcon transferIcon(const char* asset, const QColor& color) {
  return QIcon(HalvixGlyphs::cachedSvg(QString::fromLatin1(asset), 18, color, 2.0));
}

}  // namespace

// The name must match the one WalletModule gives the route. The target and route are ignored,
// since the page takes no argument, and a screen made here loads its currencies at once.
void WalletTransferScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("WalletTransferScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new WalletTransferScreen; });
}

WalletTransferScreen::WalletTransferScreen(bool loadNow, QWidget* parent)
    : QWidget(parent), m_state(new WalletTransferState(this)) {
  setObjectName(QStringLiteral("wallet-transfer-screen"));
  // The callbacks hold a QPointer rather than a bare `this`, so one that runs after the screen is
  // gone does nothing.
  QPointer<WalletTransferScreen> self(this);
  m_state->message = [self](QString text) {
    if (self) HalvixSnackbar::show(self, text);
  };
  // The error is stored as well as shown, because the next render() makes a new amount field that
  // has to be given it again. An empty optional clears both.
  m_state->amountError = [self](std::optional<QString> error) {
    if (!self) return;
    self->m_amountError = error;
    if (self->m_amount) self->m_amount->setErrorText(error);
  };
  // Emptying the live fields is enough: render() reads its texts from them, so the blanks carry
  // over to their successors.
  m_state->clearFields = [self] {
    if (!self) return;
    for (HalvixTextField* field : {self->m_recipient, self->m_amount, self->m_note})
      if (field) field->setText(QString());
  };
  m_content = new QWidget;
  m_content->setObjectName(QStringLiteral("wallet-transfer-content"));
  m_column = new QVBoxLayout(m_content);
  m_column->setContentsMargins(16, 16, 16, 24);
  m_column->setSpacing(12);
  m_content->setMaximumWidth(720);
  auto* page = new QWidget;
  // On a narrow window the content takes nearly all the width (100 parts of 102). Once it reaches
  // its 720 maximum the two stretches share the rest: a page 1000 wide leaves 140 on each side.
  auto* centre = new QHBoxLayout(page);
  centre->setContentsMargins(0, 0, 0, 0);
  centre->addStretch(1);
  centre->addWidget(m_content, 100);
  centre->addStretch(1);
  QScrollArea* scroll = clearScrollArea(page);

  DashboardScaffoldOptions options;
  options.titleText = tx::walletTransferTitle;
  options.currentRoute = QString::fromLatin1(route);
  options.body = scroll;
  m_scaffold = new DashboardScaffold(std::move(options), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_scaffold);
  // State, theme and language changes all lead to the same full rebuild, so render() must stay
  // correct when run at any moment, also with half-typed fields.
  connect(m_state, &WalletTransferState::changed, this, [this] { render(); });
  HalvixContext::onThemeChanged(this, [this] { render(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { render(); });
  // The first render uses the currencies the state already holds, so the form stands before any
  // load has answered. The load starts last, when the callbacks and the connection to changed()
  // that its outcome needs are in place.
  render();
  if (loadNow) fireAndForget(m_state->loadAllowed(), QStringLiteral("wallet.transfer.currencies"));
}

// Copies the texts out before the state starts working, since a render during the send replaces
// the fields. The amount is handed over as typed, without being parsed here.
void WalletTransferScreen::send() {
  WalletTransferForm form;
  form.recipient = m_recipient ? m_recipient->text() : QString();
  form.amount = m_amount ? m_amount->text() : QString();
  form.note = m_note ? m_note->text() : QString();
  fireAndForget(m_state->send(this, std::move(form)), QStringLiteral("wallet.transfer.send"));
}

// Rebuilds the column from m_state and the texts now in the fields. Those texts must be read
// before transferClear(), as the new fields start empty; on the first run the field pointers are
// still null and the texts stay empty.
void WalletTransferScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  QPointer<WalletTransferScreen> self(this);
  const QString recipient = m_recipient ? m_recipient->text() : QString();
  const QString amount = m_amount ? m_amount->text() : QString();
  const QString note = m_note ? m_note->text() : QString();
  transferClear(m_column);
  // Read once, so that all controls of one pass agree on the lock and on the kind of recipient.
  const bool busy = m_state->isSending();
  const bool byEmail = m_state->byEmail();

  m_column->addWidget(walletText(t.text(tx::walletTransferHeading), c.text, 17, 700, "wallet-transfer-heading"));

  // The selected segment comes from the state and not from the old control. Its callback only
  // changes the state; label, icon and keyboard follow at the next render.
  m_mode = new HalvixSegmented(byEmail ? QStringLiteral("email") : QStringLiteral("username"),
                               {{QStringLiteral("email"), t.text(tx::walletTransferEmailSegment)},
                                {QStringLiteral("username"), t.text(tx::walletTransferUsernameSegment)}},
                               [self](const QString& key) {
                                 if (self) self->m_state->setByEmail(key == u"email");
                               });
  m_mode->setObjectName(QStringLiteral("wallet-transfer-mode"));
  m_mode->setEnabled(!busy);
  m_column->addWidget(m_mode, 0, Qt::AlignLeft);

  HalvixTextField::Options to;
  to.label = byEmail ? t.text(tx::walletTransferRecipientEmailLabel) : t.text(tx::walletTransferRecipientUsernameLabel);
  to.prefixIcon = transferIcon(byEmail ? "assets/icons/mail.svg" : "assets/icons/person.svg", c.textMuted);
  to.keyboardType = byEmail ? Qt::ImhEmailCharactersOnly : Qt::ImhNone;
  // A recipient has to arrive exactly as typed, so the keyboard must not rewrite an address or
  // user name.
  to.autocorrect = false;
  to.enableSuggestions = false;
  m_recipient = new HalvixTextField(to);
  m_recipient->setObjectName(QStringLiteral("wallet-transfer-recipient"));
  m_recipient->setText(recipient);
  m_recipient->setEnabled(!busy);
  m_column->addWidget(m_recipient);

  auto* amountRow = new QHBoxLayout;
  amountRow->setSpacing(10);
  HalvixTextField::Options money;
  money.label = t.text(tx::walletAmountLabel);
  money.prefixIcon = transferIcon("assets/icons/wallet.svg", c.textMuted);
  money.keyboardType = Qt::ImhFormattedNumbersOnly;
  m_amount = new HalvixTextField(money);
  m_amount->setObjectName(QStringLiteral("wallet-transfer-amount"));
  m_amount->setText(amount);
  m_amount->setErrorText(m_amountError);
  m_amount->setEnabled(!busy);
  amountRow->addWidget(m_amount, 1);
  const QStringList codes = m_state->allowed();
  const QString shown = m_state->currency();
  // indexOf() gives -1 for a currency that is not offered, and the dropdown then starts without a
  // selection. With EUR and USD offered, USD selects index 1 and GBP selects nothing.
  const qsizetype at = codes.indexOf(shown);
  // The callback keeps its own copy of the codes, so an index still means the entry this dropdown
  // showed even if the state's list has changed since.
  m_currency = new HalvixDropdown(codes, at >= 0 ? std::optional<int>(int(at)) : std::nullopt, [self, codes](int i) {
    if (self && i >= 0 && i < codes.size()) self->m_state->setCurrency(codes[i]);
  });
  m_currency->setObjectName(QStringLiteral("wallet-transfer-currency"));
  m_currency->setFixedWidth(120);
  m_currency->setEnabled(!busy);
  amountRow->addWidget(m_currency, 0, Qt::AlignBottom);
  m_column->addLayout(amountRow);

  HalvixTextField::Options remark;
  remark.label = t.text(tx::walletTransferNoteLabel);
  m_note = new HalvixTextField(remark);
  m_note->setObjectName(QStringLiteral("wallet-transfer-note"));
  m_note->setText(note);
  m_note->setEnabled(!busy);
  m_column->addWidget(m_note);

  m_column->addSpacing(6);
  m_send = new HalvixButton(t.text(tx::walletTransferSendButton), [self] {
    if (self) self->send();
  }, HalvixButtonVariant::primary, HalvixButtonSize::lg);
  m_send->setObjectName(QStringLiteral("wallet-transfer-send"));
  m_send->setIcon(transferIcon("assets/icons/send.svg", c.onPrimary));
  m_send->setFullWidth(true);
  // Loading and disabled go together: the button shows the work under way, and a second press
  // cannot start another transfer meanwhile.
  m_send->setLoading(busy);
  m_send->setEnabled(!busy);
  m_column->addWidget(m_send);
  m_cancel = new HalvixButton(t.text(tx::commonCancel), [self] {
    // Without a navigator around the screen the press does nothing.
    if (auto* nav = self ? Navigator::of(self) : nullptr) nav->pop();
  }, HalvixButtonVariant::ghost, HalvixButtonSize::md);
  m_cancel->setObjectName(QStringLiteral("wallet-transfer-cancel"));
  m_cancel->setEnabled(!busy);
  m_column->addWidget(m_cancel, 0, Qt::AlignHCenter);
  // Takes up the spare height, keeping the form at the top of a tall window.
  m_column->addStretch(1);
}
