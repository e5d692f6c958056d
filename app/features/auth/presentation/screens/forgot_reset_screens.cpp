/*
 * Builds the two password-recovery forms and ties each to its own controller. Typed text goes
 * straight into the controller, and the submit button (on the first form also the Return key)
 * starts the controller's submit() without waiting for it. The controller answers through its
 * changed signal, on which render() copies errors and the busy state back into the widgets. The
 * controller must therefore exist before build(), which reads its texts and ends with a first
 * render().
 */
#include "features/auth/presentation/screens/forgot_reset_screens.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "features/auth/presentation/controller/forgot_reset_controllers.h"
#include "l10n/keys/comm.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace {
HalvixTextFieldOptions passwordEmailOptions(const QString& label) {
  HalvixTextFieldOptions options;
  options.label = label;
  options.keyboardType = Qt::ImhEmailCharactersOnly;
  options.autofillHints = {QStringLiteral("email")};
  options.autocorrect = false;
  options.enableSuggestions = false;
  return options;
}

// The label, action and object name vary between the two forms; variant, size and full width are
// fixed here so that both buttons look alike.
HalvixButton* passwordSubmit(QWidget* parent, const QString& label, const QString& name, std::function<void()> run) {
  auto* button = new HalvixButton(label, std::move(run), HalvixButtonVariant::primary, HalvixButtonSize::md, parent);
  button->setObjectName(name);
  button->setFullWidth(true);
  return button;
}
}  // namespace

// Both builders ignore the route they are given: neither form takes arguments, so a reset code is
// typed in rather than passed along.
void ForgotPasswordScreen::registerRoutes() {
  AppRoutes::setScreenBuilder(QStringLiteral("ForgotPasswordScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new ForgotPasswordScreen; });
  AppRoutes::setScreenBuilder(QStringLiteral("ResetPasswordScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new ResetPasswordScreen; });
}

// ---- Forgot password ----

ForgotPasswordScreen::ForgotPasswordScreen(QWidget* parent)
    : AuthFormPage(QStringLiteral("forgot-password-screen"), parent) {
  m_controller = new ForgotPasswordController(ports(), this);
  connect(m_controller, &ForgotPasswordController::changed, this, [this] { render(); });
  // A virtual call from a constructor reaches the version of the class being constructed, so the
  // controller made above is already in place for it.
  build();
}

void ForgotPasswordScreen::build() {
  const AppLocalizations& t = AppLocalizations::of(this);
  QVBoxLayout* column = resetColumn(t.text(tx::commAuthForgotPasswordTitle), QStringLiteral("forgot-password-app-bar"));
  ForgotPasswordController* c = m_controller;
  m_email = new HalvixTextField(passwordEmailOptions(t.text(tx::commAuthEmail)), content());
  m_email->setObjectName(QStringLiteral("forgot-password-email"));
  // Filled from the controller rather than left empty, so that building the form again would show
  // what was typed before.
  m_email->setText(c->email());
  m_email->setOnChanged([c](const QString& v) { c->setEmail(v); });
  // The cast gives null when the editor is no QLineEdit; the form then has no Return shortcut and
  // is sent with the button alone.
  if (auto* line = qobject_cast<QLineEdit*>(m_email->editor()))
    connect(line, &QLineEdit::returnPressed, this, [c] { fireAndForget(c->submit(), QStringLiteral("forgot.submit")); });
  column->addWidget(m_email);
  m_submit = passwordSubmit(content(), t.text(tx::commAuthSendResetCode), QStringLiteral("forgot-password-submit"),
                            [c] { fireAndForget(c->submit(), QStringLiteral("forgot.submit")); });
  column->addWidget(m_submit);
  column->addStretch(1);
  render();
}

void ForgotPasswordScreen::render() {
  // The button is made last in build(), so a non-null m_submit also tells that the e-mail field
  // exists. A changed signal that came earlier would find nothing to update.
  if (!m_submit) return;
  const bool busy = m_controller->isBusy();
  m_email->setErrorText(m_controller->error());
  m_submit->setLoading(busy);
  m_submit->setEnabled(!busy);
}

// ---- Reset password ----

ResetPasswordScreen::ResetPasswordScreen(QWidget* parent)
    : AuthFormPage(QStringLiteral("reset-password-screen"), parent) {
  m_controller = new ResetPasswordController(ports(), this);
  connect(m_controller, &ResetPasswordController::changed, this, [this] { render(); });
  build();
}

void ResetPasswordScreen::build() {
  using Field = ResetPasswordController::Field;
  const AppLocalizations& t = AppLocalizations::of(this);
  QVBoxLayout* column = resetColumn(t.text(tx::commAuthResetPasswordTitle), QStringLiteral("reset-password-app-bar"));
  ResetPasswordController* c = m_controller;
  HalvixTextFieldOptions code;
  code.label = t.text(tx::commAuthResetCodeLabel);
  code.autocorrect = false;
  HalvixTextFieldOptions secret;
  secret.obscure = true;
  secret.keyboardType = Qt::ImhHiddenText;
  // Copied after the shared settings and before the label is set, so both password fields are
  // obscured and hidden from input methods while each gets its own label.
  HalvixTextFieldOptions confirm = secret;
  secret.label = t.text(tx::commAuthNewPassword);
  confirm.label = t.text(tx::commAuthConfirmNewPassword);
  // The order of these rows is the order on the screen. The place in m_fields comes from the enum
  // value instead, so rows can be moved here without mixing up the errors.
  const struct {
    Field field;
    HalvixTextFieldOptions options;
    const char* name;
  } rows[] = {{Field::email, passwordEmailOptions(t.text(tx::commAuthEmail)), "reset-password-email"},
              {Field::code, code, "reset-password-code"},
              {Field::newPassword, secret, "reset-password-new"},
              {Field::confirm, confirm, "reset-password-confirm"}};
  for (const auto& row : rows) {
    auto* field = new HalvixTextField(row.options, content());
    field->setObjectName(QString::fromLatin1(row.name));
    field->setText(c->text(row.field));
    // The handler outlives this loop and the local array, so it captures a copy of the enum value
    // and not the row.
    const Field which = row.field;
    field->setOnChanged([c, which](const QString& v) { c->setText(which, v); });
    m_fields[static_cast<int>(row.field)] = field;
    column->addWidget(field);
  }
  m_submit = passwordSubmit(content(), t.text(tx::commAuthReset), QStringLiteral("reset-password-submit"),
                            [c] { fireAndForget(c->submit(), QStringLiteral("reset.submit")); });
  column->addWidget(m_submit);
  column->addStretch(1);
  render();
}

void ResetPasswordScreen::render() {
  if (!m_submit) return;
  const bool busy = m_controller->isBusy();
  // Relies on the Field values being exactly 0 to 3, as they index m_fields both here and in
  // build(). A fifth field needs a larger array, another row and a higher bound here.
  for (int i = 0; i < 4; ++i) m_fields[i]->setErrorText(m_controller->error(static_cast<ResetPasswordController::Field>(i)));
  m_submit->setLoading(busy);
  m_submit->setEnabled(!busy);
}
