/*
 * Shows three cards for two-step verification by authenticator app, email and SMS, each with the
 * control that fits its current step. The state lives in TwoFactorController: buttons start its
 * coroutines, its changed signal schedules a rebuild, and render() then draws everything anew from
 * its getters. The code fields are the exception, because they are kept between renders so that
 * typed digits survive. For this, render() moves them out of the old view before deleting it, and
 * takeField() hands them to the new cards.
 */
#include "features/settings/presentation/screens/two_factor_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/widgets/qr_code_image.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/pages/centred_scroll.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "features/settings/presentation/controller/two_factor_controller.h"
#include "features/settings/presentation/widgets/account_ui.h"
#include "l10n/keys/common.h"
#include "l10n/keys/settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Used both for rendering the code and for the label's fixed size, so the image fits its label
// without being cut.
constexpr int kQrSize = 200;

// The chip at a card's end: green when the method is on, grey when off.
QLabel* twoFactorChip(const QString& text, bool on, const HalvixColors& c) {
  auto* chip = new QLabel(text);
  // Plain text keeps Qt from guessing the format and reading a translated string as markup.
  chip->setTextFormat(Qt::PlainText);
  QColor back = on ? c.success : c.textMuted;
  // Only the background is thinned to 0.18; the text uses the same colour at its own opacity, so
  // it stays readable on top.
  back.setAlphaF(0.18);
  chip->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 10px; padding: 2px 10px;")
                          .arg((on ? c.success : c.textMuted).name(QColor::HexArgb), back.name(QColor::HexArgb)));
  return chip;
}

}  // namespace

void TwoFactorScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QString::fromLatin1(routeName),
                              [](const RouteTarget&, Route&) -> QWidget* { return new TwoFactorScreen; });
}

// Passes empty ports, so the main constructor fills in its own snack bar and dialogs.
TwoFactorScreen::TwoFactorScreen(QWidget* parent) : TwoFactorScreen(TwoFactorPorts(), parent) {}

// Ports the caller supplies are kept and only the missing ones get a default. This must happen
// before the controller is created, since the ports are moved into it.
TwoFactorScreen::TwoFactorScreen(TwoFactorPorts ports, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("two-factor-screen"));
  // The default ports are held by the controller and may be called late, so they reach the screen
  // through a guarded pointer.
  QPointer<TwoFactorScreen> self(this);
  if (!ports.toast)
    ports.toast = [self](const QString& text) {
      if (self) HalvixSnackbar::show(self, text);
    };
  // Returns no value when the dialog is cancelled or closed without an answer, or when the field
  // has gone. A confirmed but blank field gives an empty string, which is not the same as
  // cancelling.
  if (!ports.promptCode)
    ports.promptCode = [self](QString prompt) -> QCoro::Task<std::optional<QString>> {
      if (!self) co_return std::nullopt;
      HalvixTextFieldOptions options;
      options.keyboardType = Qt::ImhDigitsOnly;
      options.autocorrect = false;
      auto* field = new HalvixTextField(options);
      field->setObjectName(QStringLiteral("two-factor-prompt-code"));
      // The dialog takes the field over and may have destroyed it by the time the wait ends, so
      // the text is read through a guarded pointer.
      QPointer<HalvixTextField> typed(field);
      HalvixDialogOptions dialog;
      dialog.cancelLabel = AppLocalizations::of(self).text(tx::commonCancel);
      const QString confirm = AppLocalizations::of(self).text(tx::commonOk);
      const std::optional<bool> ok = co_await HalvixDialog::show<bool>(self, prompt, field, confirm, dialog);
      if (!ok.value_or(false) || !typed) co_return std::nullopt;
      co_return typed->text().trimmed();
    };
  // Asks before a step that is hard to take back, with the confirming button in the danger style.
  // Closing the dialog without an answer counts as no.
  if (!ports.confirm)
    ports.confirm = [self](QString title, QString body, QString label) -> QCoro::Task<bool> {
      if (!self) co_return false;
      auto* text = AccountUi::label(body, hv(self).textMuted, 14);
      HalvixDialogOptions dialog;
      dialog.confirmVariant = HalvixButtonVariant::danger;
      dialog.cancelLabel = AppLocalizations::of(self).text(tx::commonCancel);
      const std::optional<bool> yes = co_await HalvixDialog::show<bool>(self, title, text, label, dialog);
      co_return yes.value_or(false);
    };
  // A child of the screen, so it goes when the screen goes. The button handlers still guard their
  // pointer to it.
  m_controller = new TwoFactorController(std::move(ports), this);

  auto* body = new QWidget;
  m_bodyLayout = new QVBoxLayout(body);
  m_bodyLayout->setContentsMargins(0, 0, 0, 0);
  DashboardScaffoldOptions options;
  options.titleText = tx::settingsTwoStepVerification;
  options.body = body;
  options.showBack = true;
  options.hideDrawer = true;
  options.hideBottomNav = true;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new DashboardScaffold(std::move(options)));

  // Created before the connections below, whose handlers use it.
  m_rebuild = new QueuedRebuild(this, [this] { render(); });
  connect(m_controller, &TwoFactorController::changed, this, [this] { m_rebuild->schedule(); });
  connect(m_controller, &TwoFactorController::codeAccepted, this, [this](const QString& method) {
    // The fields outlive a render, so an accepted code would still be there the next time its card
    // asks for one. A method other than totp or email means SMS, and a field that was never needed
    // is null.
    HalvixTextField* field = method == u"totp" ? m_totpCode : method == u"email" ? m_emailCode : m_smsCode;
    if (field) field->setText(QString());
  });
  HalvixContext::onThemeChanged(this, [this] { m_rebuild->schedule(); });
  // Draws once directly so that the body is not empty while the load is still on its way.
  render();
  fireAndForget(m_controller->load(), QStringLiteral("two_factor.load"));
}

TwoFactorScreen::~TwoFactorScreen() = default;

// Creates the field on first use and stores it through the reference in the caller's member, so
// later calls return the same widget with its text. The field comes back without a parent, and the
// caller must put it into a layout at once so that it has an owner again.
HalvixTextField* TwoFactorScreen::takeField(HalvixTextField*& field, const char* name, const QString& hint) {
  if (!field) {
    HalvixTextFieldOptions options;
    options.hint = hint;
    options.keyboardType = Qt::ImhDigitsOnly;
    options.autocorrect = false;
    options.enableSuggestions = false;
    field = new HalvixTextField(options, this);
    field->setObjectName(QString::fromLatin1(name));
  }
  // Changing the parent also hides a widget in Qt, which is one reason render() shows the fields
  // again at its end.
  field->setParent(nullptr);
  return field;
}

// The common frame of the three cards: title and status chip on top, the given content below. The
// chip's object name comes from the card's, so "two-factor-sms" gives "two-factor-sms-status".
QWidget* TwoFactorScreen::card(const char* name, const QString& title, bool enabled, QWidget* content) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* inner = new QWidget;
  auto* box = new QVBoxLayout(inner);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(10);
  auto* head = new QHBoxLayout;
  head->addWidget(AccountUi::label(title, c.text, 16, true), 1);
  auto* chip = twoFactorChip(enabled ? t.text(tx::settingsStatusEnabled) : t.text(tx::settingsStatusDisabled), enabled, c);
  chip->setObjectName(QString::fromLatin1(name) + QStringLiteral("-status"));
  head->addWidget(chip, 0, Qt::AlignVCenter);
  box->addLayout(head);
  box->addWidget(content);
  auto* surface = new HvSurface(inner);
  surface->setObjectName(QString::fromLatin1(name));
  return surface;
}

// Picks one of three steps. When the method is on, it offers to disable it; without setup data it
// offers to begin; with setup data it shows the QR code, the key and the code field. The enabled
// test comes first, so leftover setup data cannot bring the QR code back once the method is on.
QWidget* TwoFactorScreen::authenticatorCard() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const TwoFactorController& s = *m_controller;
  // The busy flag is kept per method, so a request for the app does not lock the buttons of the
  // email and SMS cards.
  const bool busy = s.isBusy(QStringLiteral("totp"));
  auto* content = new QWidget;
  auto* box = new QVBoxLayout(content);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(8);
  // Handlers capture this guarded pointer and not the reference s, which is only meant for
  // building the card.
  QPointer<TwoFactorController> controller(m_controller);
  if (s.totpEnabled()) {
    auto* disable = new HalvixButton(t.text(tx::settingsDisable), [controller] {
      if (controller) fireAndForget(controller->disableTotp(), QStringLiteral("two_factor.totp_disable"));
    }, HalvixButtonVariant::danger, HalvixButtonSize::sm);
    disable->setObjectName(QStringLiteral("two-factor-totp-disable"));
    disable->setEnabled(!busy);
    box->addWidget(disable, 0, Qt::AlignLeading);
  } else if (!s.setupData()) {
    auto* setup = new HalvixButton(t.text(tx::settingsTwoFactorSetUp), [controller] {
      if (controller) fireAndForget(controller->setUpTotp(), QStringLiteral("two_factor.totp_setup"));
    }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
    setup->setObjectName(QStringLiteral("two-factor-totp-setup"));
    setup->setEnabled(!busy);
    setup->setLoading(busy);
    box->addWidget(setup, 0, Qt::AlignLeading);
  } else {
    box->addWidget(AccountUi::label(t.text(tx::settingsTwoFactorScanStep), c.text, 14));
    auto* qr = new QLabel;
    qr->setObjectName(QStringLiteral("two-factor-qr"));
    // The image carries the otpauth address that an authenticator app reads with its camera.
    const QImage code = QrCodeImage::render(s.otpauthUri(), kQrSize);
    qr->setPixmap(QPixmap::fromImage(code));
    qr->setFixedSize(kQrSize, kQrSize);
    box->addWidget(qr, 0, Qt::AlignHCenter);
    auto* key = AccountUi::label(t.text(tx::settingsTwoFactorOrKey, s.setupSecret()), c.textMuted, 12);
    key->setObjectName(QStringLiteral("two-factor-secret"));
    // The key can be selected and copied, for those who type it into the app instead of scanning.
    key->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->addWidget(key);
    box->addWidget(AccountUi::label(t.text(tx::settingsTwoFactorEnterCodeStep), c.text, 14));
    auto* row = new QHBoxLayout;
    HalvixTextField* field = takeField(m_totpCode, "two-factor-totp-code", t.text(tx::settingsTwoFactorCodeHint));
    row->addWidget(field, 1);
    // The text is read at the click, not now, so the handler needs the field itself and a guard in
    // case it has gone.
    QPointer<HalvixTextField> typed(field);
    auto* enable = new HalvixButton(t.text(tx::settingsEnable), [controller, typed] {
      if (controller && typed) fireAndForget(controller->enableTotp(typed->text()), QStringLiteral("two_factor.totp_enable"));
    }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
    enable->setObjectName(QStringLiteral("two-factor-totp-enable"));
    enable->setEnabled(!busy);
    // Aligned to the bottom so that the button lines up with the lower edge of the field, which
    // may be taller.
    row->addWidget(enable, 0, Qt::AlignBottom);
    box->addLayout(row);
  }
  return card("two-factor-totp", t.text(tx::settingsTwoFactorAuthenticatorApp), s.totpEnabled(), content);
}

// Follows the same three steps as the app card, with a sent code in place of the setup data:
// disable, send a code, or enter it.
QWidget* TwoFactorScreen::emailCard() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const TwoFactorController& s = *m_controller;
  const bool busy = s.isBusy(QStringLiteral("email"));
  auto* content = new QWidget;
  auto* box = new QVBoxLayout(content);
  box->setContentsMargins(0, 0, 0, 0);
  QPointer<TwoFactorController> controller(m_controller);
  if (s.emailEnabled()) {
    auto* disable = new HalvixButton(t.text(tx::settingsDisable), [controller] {
      if (controller) fireAndForget(controller->disableEmail(), QStringLiteral("two_factor.email_disable"));
    }, HalvixButtonVariant::danger, HalvixButtonSize::sm);
    disable->setObjectName(QStringLiteral("two-factor-email-disable"));
    disable->setEnabled(!busy);
    box->addWidget(disable, 0, Qt::AlignLeading);
  } else if (!s.emailCodeSent()) {
    auto* send = new HalvixButton(t.text(tx::settingsTwoFactorSendCode), [controller] {
      if (controller) fireAndForget(controller->sendEmailCode(), QStringLiteral("two_factor.email_send"));
    }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
    send->setObjectName(QStringLiteral("two-factor-email-send"));
    send->setEnabled(!busy);
    send->setLoading(busy);
    box->addWidget(send, 0, Qt::AlignLeading);
  } else {
    auto* row = new QHBoxLayout;
    // Asked for only in this step. In the other two the field, if it exists, stays parked on the
    // screen, hidden.
    HalvixTextField* field = takeField(m_emailCode, "two-factor-email-code", t.text(tx::settingsTwoFactorCodeFromEmail));
    row->addWidget(field, 1);
    QPointer<HalvixTextField> typed(field);
    auto* enable = new HalvixButton(t.text(tx::settingsEnable), [controller, typed] {
      if (controller && typed) fireAndForget(controller->enableEmail(typed->text()), QStringLiteral("two_factor.email_enable"));
    }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
    enable->setObjectName(QStringLiteral("two-factor-email-enable"));
    enable->setEnabled(!busy);
    row->addWidget(enable, 0, Qt::AlignBottom);
    box->addLayout(row);
  }
  return card("two-factor-email", t.text(tx::settingsTwoFactorEmailVerification), s.emailEnabled(), content);
}

// Works like the email card, with one more condition: a code can be sent only to a verified phone.
QWidget* TwoFactorScreen::smsCard() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const TwoFactorController& s = *m_controller;
  const bool busy = s.isBusy(QStringLiteral("sms"));
  auto* content = new QWidget;
  auto* box = new QVBoxLayout(content);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(8);
  // Added before the step is chosen, so the requirement is shown in all three.
  box->addWidget(AccountUi::label(t.text(tx::settingsTwoFactorSmsRequires), c.textMuted, 12));
  QPointer<TwoFactorController> controller(m_controller);
  if (s.smsEnabled()) {
    auto* disable = new HalvixButton(t.text(tx::settingsDisable), [controller] {
      if (controller) fireAndForget(controller->disableSms(), QStringLiteral("two_factor.sms_disable"));
    }, HalvixButtonVariant::danger, HalvixButtonSize::sm);
    disable->setObjectName(QStringLiteral("two-factor-sms-disable"));
    disable->setEnabled(!busy);
    box->addWidget(disable, 0, Qt::AlignLeading);
  } else if (!s.smsCodeSent()) {
    auto* send = new HalvixButton(t.text(tx::settingsTwoFactorTextCode), [controller] {
      if (controller) fireAndForget(controller->sendSmsCode(), QStringLiteral("two_factor.sms_send"));
    }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
    send->setObjectName(QStringLiteral("two-factor-sms-send"));
    // With an unverified phone the button is disabled even when nothing is running, while the
    // loading mark follows the busy flag alone.
    send->setEnabled(!busy && s.phoneVerified());
    send->setLoading(busy);
    box->addWidget(send, 0, Qt::AlignLeading);
  } else {
    auto* row = new QHBoxLayout;
    HalvixTextField* field = takeField(m_smsCode, "two-factor-sms-code", t.text(tx::settingsTwoFactorCodeFromSms));
    row->addWidget(field, 1);
    QPointer<HalvixTextField> typed(field);
    // The code goes to the controller as typed; no trimming or length check happens here.
    auto* enable = new HalvixButton(t.text(tx::settingsEnable), [controller, typed] {
      if (controller && typed) fireAndForget(controller->enableSms(typed->text()), QStringLiteral("two_factor.sms_enable"));
    }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
    enable->setObjectName(QStringLiteral("two-factor-sms-enable"));
    enable->setEnabled(!busy);
    row->addWidget(enable, 0, Qt::AlignBottom);
    box->addLayout(row);
  }
  return card("two-factor-sms", t.text(tx::settingsTwoFactorSmsTitle), s.smsEnabled(), content);
}

// Rebuilds the whole body in a fixed order: park the code fields, drop the old view, then build
// either the loading state or the three cards. It can run at any time after the constructor has
// set up the controller and the body layout.
void TwoFactorScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // The kept fields leave the old view before it goes.
  for (HalvixTextField* field : {m_totpCode, m_emailCode, m_smsCode})
    if (field) {
      // Deleting a widget deletes its children. A field left in the old view would go with it and
      // leave its member pointing at freed memory, so it is parked on the screen first.
      field->hide();
      field->setParent(this);
    }
  if (m_view) {
    m_view->hide();
    // Deferred, so a button of the old view that is still handling its click is not destroyed
    // under it.
    m_view->deleteLater();
  }
  if (m_controller->isLoading()) {
    m_view = new HalvixLoadingState(t.text(tx::settingsLoading));
    m_view->setObjectName(QStringLiteral("two-factor-loading"));
    m_bodyLayout->addWidget(m_view);
    // While loading, the fields stay parked and hidden on the screen and keep their text for the
    // next full render.
    return;
  }
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  auto* intro = AccountUi::label(t.text(tx::settingsTwoFactorIntro), c.textMuted, 14);
  intro->setObjectName(QStringLiteral("two-factor-intro"));
  column->addWidget(intro);
  // The cards take the parked fields they need through takeField(), which moves them into the new
  // content.
  column->addWidget(authenticatorCard());
  column->addWidget(emailCard());
  column->addWidget(smsCard());
  column->addStretch(1);
  // A field whose parent is no longer the screen was taken by a card and must be shown again,
  // because it was hidden explicitly above. With the app enabled and an email code sent, the email
  // field appears while an app field from an earlier step stays hidden.
  for (HalvixTextField* field : {m_totpCode, m_emailCode, m_smsCode})
    if (field && field->parentWidget() != this) field->show();
  QScrollArea* scroll = CentredScroll::make(QStringLiteral("two-factor-list"), content, 680);
  // Remembered so that the next render can remove it, just as it does with the loading state.
  m_view = scroll;
  m_bodyLayout->addWidget(scroll);
}
