/*
 * Builds the account deletion page once and then keeps its widgets in step with a
 * DeleteAccountController. User actions go to the controller through guarded callbacks, and its
 * changed signal brings control back to render(), which copies the controller's state into the
 * existing widgets. The step, the busy state and the error text are all read from the controller;
 * the screen itself remembers just which code generation its code field was made for. The
 * controller has to exist before build(), and build() has to finish before the first render(),
 * since render() uses both without null checks.
 */
#include "features/privacy/presentation/screens/delete_account_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/design_system/widgets/halvix_otp_field.h"
#include "core/design_system/widgets/halvix_secret_edit.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/pages/centred_scroll.h"
#include "features/privacy/presentation/controller/delete_account_controller.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/common.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Plain text format makes Qt show markup characters in a translated or controller-supplied string
// as they are. The colour is written with its alpha, so half-transparent red (alpha 128) becomes
// "#80ff0000"; the default name() would drop the alpha and draw it solid.
QLabel* deletionLabel(const QString& text, const QColor& color, qreal points, bool bold = false) {
  auto* l = new QLabel(text);
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  QFont f = l->font();
  f.setPointSizeF(points);
  f.setBold(bold);
  l->setFont(f);
  l->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
  return l;
}

// Replaces the label's whole style sheet, which is enough because deletionLabel() puts nothing but
// the colour there; font size and weight are set through QFont and stay.
void deletionColor(QLabel* label, const QColor& color) {
  label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
}

}  // namespace

// The builder ignores the route target and its arguments, so a screen opened by route takes the
// default ports and has no parent at first.
void DeleteAccountScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QString::fromLatin1(routeName),
                              [](const RouteTarget&, Route&) -> QWidget* { return new DeleteAccountScreen; });
}

// Empty ports reach the main constructor, which fills in the save dialog as the export target
// picker.
DeleteAccountScreen::DeleteAccountScreen(QWidget* parent) : DeleteAccountScreen(DeleteAccountPorts(), parent) {}

// The order matters: the picker is filled in before the ports are moved into the controller, and
// build() copies m_controller into the guards of its callbacks, so building first would leave them
// null and the buttons without effect. The last render() gives the widgets their first state,
// since build() leaves some labels empty and the three step groups unhidden.
DeleteAccountScreen::DeleteAccountScreen(DeleteAccountPorts ports, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("delete-account-screen"));
  QPointer<DeleteAccountScreen> self(this);
  // A picker supplied by the caller is kept, which lets other code choose the path without a
  // dialog.
  if (!ports.pickExportTarget)
    ports.pickExportTarget = [self](QString suggested) -> QCoro::Task<std::optional<QString>> {
      // The closure lives in the controller's ports and may be called late, so the screen is
      // checked before it serves as dialog parent and as source of the translation.
      if (!self) co_return std::nullopt;
      const QString path = QFileDialog::getSaveFileName(self, AppLocalizations::of(self).text(tx::commPrivacyExportSaveTitle),
                                                        suggested, QStringLiteral("JSON (*.json)"));
      // Qt returns an empty path when the dialog is cancelled; it becomes nullopt here, so the
      // controller can tell "no file chosen" from a path.
      if (path.isEmpty()) co_return std::nullopt;
      co_return path;
    };
  m_controller = new DeleteAccountController(std::move(ports), this);
  build();
  connect(m_controller, &DeleteAccountController::changed, this, [this] { render(); });
  HalvixContext::onThemeChanged(this, [this] { render(); });
  render();
}

DeleteAccountScreen::~DeleteAccountScreen() = default;

// Creates the widgets of all steps at once and keeps pointers to the ones render() changes later.
// Callbacks hold a QPointer to the controller, which turns null when the controller is destroyed,
// so a late press does nothing.
void DeleteAccountScreen::build() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  QPointer<DeleteAccountController> controller(m_controller);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);

  // The export card.
  auto* exportInner = new QWidget;
  auto* exportRow = new QHBoxLayout(exportInner);
  exportRow->setContentsMargins(0, 0, 0, 0);
  exportRow->setSpacing(12);
  auto* download = new QLabel;
  download->setPixmap(HalvixGlyphs::pixmap(HalvixGlyph::systemUpdate, 24, c.primary, devicePixelRatioF()));
  exportRow->addWidget(download, 0, Qt::AlignTop);
  auto* exportWords = new QVBoxLayout;
  exportWords->addWidget(deletionLabel(t.text(tx::commPrivacyRequestExport), c.text, 15, true));
  // Left empty here: render() puts in either the default explanation or the controller's export
  // message.
  m_exportText = deletionLabel(QString(), c.textMuted, 13);
  m_exportText->setObjectName(QStringLiteral("delete-export-text"));
  m_exportText->setTextInteractionFlags(Qt::TextSelectableByMouse);
  exportWords->addWidget(m_exportText);
  exportRow->addLayout(exportWords, 1);
  // Spinner and button sit side by side in the row, and render() shows one or the other depending
  // on isExporting().
  m_exportSpinner = new HalvixSpinner(20);
  exportRow->addWidget(m_exportSpinner, 0, Qt::AlignVCenter);
  m_exportButton = new HalvixButton(t.text(tx::commPrivacyRequestButton), [controller] {
    if (controller) fireAndForget(controller->requestExport(), QStringLiteral("privacy.export"));
  }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
  m_exportButton->setObjectName(QStringLiteral("delete-export"));
  exportRow->addWidget(m_exportButton, 0, Qt::AlignVCenter);
  auto* exportCard = new HvSurface(exportInner);
  exportCard->setObjectName(QStringLiteral("delete-export-card"));
  column->addWidget(exportCard);

  auto* warning = new QLabel;
  warning->setPixmap(HalvixGlyphs::pixmap(HalvixGlyph::warning, 40, c.alert, devicePixelRatioF()));
  column->addWidget(warning);
  column->addWidget(deletionLabel(t.text(tx::commPrivacyDeleteHeading), c.text, 18, true));
  column->addWidget(deletionLabel(t.text(tx::commPrivacyDeleteBody), c.textMuted, 14));

  // Confirm step.
  m_confirmStep = new QWidget;
  auto* confirm = new QVBoxLayout(m_confirmStep);
  confirm->setContentsMargins(0, 0, 0, 0);
  confirm->addWidget(deletionLabel(t.text(tx::commPrivacyTypeDelete), c.text, 14));
  HalvixTextFieldOptions word;
  word.label = t.text(tx::commPrivacyConfirmationLabel);
  word.autocorrect = false;
  word.enableSuggestions = false;
  m_confirmation = new HalvixTextField(word);
  m_confirmation->setObjectName(QStringLiteral("delete-confirmation"));
  // Every edit is passed on, because render() asks the controller's canContinue() whether the
  // button may be pressed; the screen does not compare the word itself.
  m_confirmation->setOnChanged([controller](const QString& text) {
    if (controller) controller->setConfirmation(text);
  });
  confirm->addWidget(m_confirmation);
  m_continue = new HalvixButton(t.text(tx::commPrivacyContinue), [controller] {
    if (controller) fireAndForget(controller->continueToReauth(), QStringLiteral("privacy.delete_continue"));
  }, HalvixButtonVariant::danger, HalvixButtonSize::md);
  m_continue->setObjectName(QStringLiteral("delete-continue"));
  m_continue->setFullWidth(true);
  confirm->addWidget(m_continue);
  column->addWidget(m_confirmStep);

  // Password form.
  m_passwordForm = new QWidget;
  auto* passwordBox = new QVBoxLayout(m_passwordForm);
  passwordBox->setContentsMargins(0, 0, 0, 0);
  passwordBox->addWidget(deletionLabel(t.text(tx::commPrivacyEnterPassword), c.text, 14));
  HalvixTextFieldOptions pw;
  pw.label = t.text(tx::commPrivacyPasswordLabel);
  pw.obscure = true;
  pw.autocorrect = false;
  pw.enableSuggestions = false;
  m_password = new HalvixTextField(pw);
  m_password->setObjectName(QStringLiteral("delete-password"));
  m_password->setOnChanged([controller](const QString& text) {
    if (controller) controller->setPassword(text);
  });
  // The reveal button is added only if the field's editor really is a HalvixSecretEdit. With
  // another editor type the cast gives null and the field simply has no suffix.
  if (auto* secret = qobject_cast<HalvixSecretEdit*>(m_password->editor())) {
    QPointer<HalvixSecretEdit> edit(secret);
    HalvixIconButtonOptions eye;
    eye.icon = HalvixGlyphs::icon(HalvixGlyph::lockOpen);
    eye.size = 32;
    eye.tooltip = t.text(tx::commonShowPassword);
    // Flips the editor's current state instead of keeping a flag here, so the two cannot drift
    // apart.
    eye.onPressed = [edit] {
      if (edit) edit->setRevealed(!edit->isRevealed());
    };
    auto* toggle = new HalvixIconButton(eye);
    toggle->setObjectName(QStringLiteral("delete-password-toggle"));
    m_password->setSuffix(toggle);
  }
  passwordBox->addWidget(m_password);
  // The password is read from the field at the moment of the press, and nullopt in the second
  // argument marks that no code is given. The code button further down does the reverse and takes
  // the code from the controller.
  m_deleteWithPassword = new HalvixButton(t.text(tx::commPrivacyDeleteMyAccount), [this, controller] {
    if (controller)
      fireAndForget(controller->submit(m_password->text(), std::nullopt), QStringLiteral("privacy.delete_password"));
  }, HalvixButtonVariant::danger, HalvixButtonSize::md);
  m_deleteWithPassword->setObjectName(QStringLiteral("delete-submit-password"));
  m_deleteWithPassword->setFullWidth(true);
  passwordBox->addWidget(m_deleteWithPassword);
  column->addWidget(m_passwordForm);

  // Code form.
  m_codeForm = new QWidget;
  auto* codeBox = new QVBoxLayout(m_codeForm);
  codeBox->setContentsMargins(0, 0, 0, 0);
  codeBox->addWidget(deletionLabel(t.text(tx::commPrivacyEnterCode), c.text, 14));
  m_codeSentTo = deletionLabel(QString(), c.textMuted, 13);
  m_codeSentTo->setObjectName(QStringLiteral("delete-code-sent-to"));
  codeBox->addWidget(m_codeSentTo);
  // An empty slot that holds the place between the address line and the resend button.
  // replaceOtpField() fills it when a code is needed, so a new field appears in the same spot.
  m_otpSlot = new QVBoxLayout;
  codeBox->addLayout(m_otpSlot);
  // The label stays empty until render() sets it, as it depends on the seconds left.
  m_resend = new HalvixButton(QString(), [controller] {
    if (controller) fireAndForget(controller->resend(), QStringLiteral("privacy.delete_resend"));
  }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
  m_resend->setObjectName(QStringLiteral("delete-resend"));
  codeBox->addWidget(m_resend, 0, Qt::AlignLeading);
  m_deleteWithCode = new HalvixButton(t.text(tx::commPrivacyDeleteMyAccount), [controller] {
    if (controller) fireAndForget(controller->submit(std::nullopt, controller->enteredCode()), QStringLiteral("privacy.delete_code"));
  }, HalvixButtonVariant::danger, HalvixButtonSize::md);
  m_deleteWithCode->setObjectName(QStringLiteral("delete-submit-code"));
  m_deleteWithCode->setFullWidth(true);
  codeBox->addWidget(m_deleteWithCode);
  column->addWidget(m_codeForm);

  // One error label below all the steps serves each of them, so it is not part of any group that
  // render() hides.
  m_error = deletionLabel(QString(), c.alert, 13);
  m_error->setObjectName(QStringLiteral("delete-error"));
  column->addWidget(m_error);
  column->addStretch(1);

  QScrollArea* scroll = CentredScroll::make(QStringLiteral("delete-account-page"), content, 640);

  DashboardScaffoldOptions options;
  options.titleText = tx::commPrivacyDeleteTitle;
  options.body = scroll;
  options.showBack = true;
  options.hideDrawer = true;
  options.hideBottomNav = true;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new DashboardScaffold(std::move(options)));
}

// Swaps in an empty code field for the controller's current code generation, which drops digits
// typed for the previous one. render() calls it when the generations differ.
void DeleteAccountScreen::replaceOtpField() {
  if (m_otp) {
    // Deletion waits for the event loop, because this can be reached from a callback of the old
    // field while that is still running. Hiding it first keeps two fields from showing in the
    // meantime.
    m_otp->hide();
    m_otp->deleteLater();
  }
  QPointer<DeleteAccountController> controller(m_controller);
  m_otp = new HalvixOtpField(DeleteAccountController::codeLength, [controller](const QString& code) {
    if (controller) fireAndForget(controller->codeCompleted(code), QStringLiteral("privacy.delete_code_typed"));
  });
  // The generation is part of the name, so generation 2 gives "delete-otp-2" and the new field can
  // be told from an old one still waiting to be deleted.
  m_otp->setObjectName(QStringLiteral("delete-otp-") + QString::number(m_controller->codeGeneration()));
  // Without this record the next render() would see a difference again and throw away what the
  // user is typing.
  m_otpGeneration = m_controller->codeGeneration();
  m_otpSlot->addWidget(m_otp, 0, Qt::AlignHCenter);
}

// Can run any number of times, as it sets every value from the current state and adds no widget
// except through replaceOtpField(). It must not clear the input fields, because it also runs while
// the user types.
void DeleteAccountScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const DeleteAccountController& s = *m_controller;
  // Export card.
  const std::optional<QString> message = s.exportMessage();
  m_exportText->setText(message.value_or(t.text(tx::commPrivacyExportDefault)));
  // A message counts as an error unless the export is done: a message with exportDone() false is
  // drawn in the alert colour, while a success message and the default text are muted.
  deletionColor(m_exportText, message && !s.exportDone() ? c.alert : c.textMuted);
  m_exportSpinner->setVisible(s.isExporting());
  m_exportButton->setVisible(!s.isExporting());
  // After a finished export the button comes back, but disabled.
  m_exportButton->setEnabled(!s.exportDone());
  // Steps.
  const bool reauth = s.step() == DeleteAccountController::Step::reauth;
  // Exactly one of the three groups is visible: the confirm step before reauth, then the password
  // form or the code form depending on usesCode().
  m_confirmStep->setVisible(!reauth);
  m_continue->setLoading(s.isBusy());
  m_continue->setEnabled(s.canContinue());
  m_passwordForm->setVisible(reauth && !s.usesCode());
  m_deleteWithPassword->setLoading(s.isBusy());
  m_deleteWithPassword->setEnabled(s.canSubmitPassword());
  m_codeForm->setVisible(reauth && s.usesCode());
  // m_otpGeneration starts at -1, so the first showing of the code form creates the field for
  // generation 0 or higher. Later renders with the same number keep it and its digits; going from
  // 1 to 2 replaces it.
  if (reauth && s.usesCode() && m_otpGeneration != s.codeGeneration()) replaceOtpField();
  // The address can be missing in two ways, no code info at all or info without sentTo; both lead
  // to the generic sentence.
  const std::optional<QString> sentTo = s.codeInfo() ? s.codeInfo()->sentTo : std::nullopt;
  m_codeSentTo->setText(sentTo ? t.text(tx::commPrivacyCodeSentTo, *sentTo) : t.text(tx::commPrivacyCodeSentGeneric));
  const int seconds = s.resendSeconds();
  // With 30 seconds left the label carries the number 30; at 0 or below it is the plain resend
  // text. Whether the button can be pressed is a separate answer from canResend().
  m_resend->setLabel(seconds <= 0 ? t.text(tx::commPrivacyResendCode) : t.text(tx::commPrivacyResendCodeIn, seconds));
  m_resend->setEnabled(s.canResend());
  m_deleteWithCode->setLoading(s.isBusy());
  m_deleteWithCode->setEnabled(s.canSubmitCode());
  m_error->setVisible(s.error().has_value());
  m_error->setText(s.error().value_or(QString()));
}
