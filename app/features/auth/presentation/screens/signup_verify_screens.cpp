/*
 * Builds the sign-up form and the code form on a shared page base and registers both with the
 * route table. Each screen creates its controller first, connects to its changed signal and then
 * calls build(), which makes the widgets, wires their edits and clicks to the controller and ends
 * in render(). After that, input flows to the controller and render() brings its flags and texts
 * back to the widgets. Values that sign-up receives from its route are applied on show, when the
 * screen can find that route.
 */
#include "features/auth/presentation/screens/signup_verify_screens.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_phone_field.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/frame_callbacks.h"
#include "core/shared/navigation/route.h"
#include "core/shared/services/message_service.h"
#include "features/auth/presentation/controller/signup_verify_controllers.h"
#include "features/auth/presentation/social_login_controller.h"
#include "features/auth/presentation/widgets/password_eye_icon.h"
#include "features/auth/presentation/widgets/social_auth_buttons.h"
#include "l10n/keys/a11y.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/common.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Takes the options by value, so a set shared by two fields, as with the passwords, is not changed
// by the label put in here. The text goes in before the callback is attached, so the starting
// value is not sent back as an edit through it.
HalvixTextField* signupField(QWidget* parent, const QString& label, const QString& name, const QString& value,
                             std::function<void(const QString&)> onChanged, HalvixTextFieldOptions options = {}) {
  options.label = label;
  auto* field = new HalvixTextField(options, parent);
  field->setObjectName(name);
  field->setText(value);
  field->setOnChanged(std::move(onChanged));
  return field;
}

// The verify screen's map of texts: its route input ("/verify"), else the
// route's own arguments (the user id from sign-up).
QVariantMap verifyArguments(const RouteTarget& target, const Route& route) {
  // The route's arguments are used only when there is no input at all. An input that is present
  // but not a map, such as a plain string, gives an empty result and does not fall back.
  const QVariant source = target.input.value_or(route.arguments());
  QVariantMap texts;
  if (source.typeId() != QMetaType::QVariantMap) return texts;
  const QVariantMap map = source.toMap();
  // Each value becomes text: the number 42 turns into "42", and a null value keeps its key with an
  // empty string.
  for (auto it = map.begin(); it != map.end(); ++it)
    texts.insert(it.key(), it.value().isNull() ? QString() : it.value().toString());
  return texts;
}
}  // namespace

void SignupScreen::registerRoutes() {
  AppRoutes::setScreenBuilder(QStringLiteral("SignupScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new SignupScreen; });
  AppRoutes::setScreenBuilder(QStringLiteral("VerifyCodeScreen"), [](const RouteTarget& target, Route& route) -> QWidget* {
    return new VerifyCodeScreen(verifyArguments(target, route));
  });
}

// ---- Sign-up ----

SignupScreen::SignupScreen(QWidget* parent) : AuthFormPage(QStringLiteral("signup-screen"), parent) {
  // Comes before build(), which reads the controller's values and captures its pointer in the
  // callbacks.
  m_controller = new SignupController(ports(), this);
  // The browser sign-in and its session poll live as long as the screen.
  QPointer<SocialLoginController> social(new SocialLoginController(this));
  m_controller->setSocialStarter([social](const QString& provider, std::function<void(bool)> setBusy) {
    if (social) social->open(provider, std::move(setBusy));
  });
  connect(m_controller, &SignupController::changed, this, [this] { render(); });
  // render() does not write into the text fields, so values the controller fills in by itself need
  // this separate path. The fields are looked up when the signal arrives, not when it is
  // connected.
  connect(m_controller, &SignupController::fieldsFilled, this, [this] {
    m_firstName->setText(m_controller->firstName());
    m_lastName->setText(m_controller->lastName());
    m_email->setText(m_controller->email());
  });
  build();
}

// The constructor is too early for the prefill, because the screen does not stand in a route yet.
// A widget can be shown more than once, so the controller's answer decides whether the values were
// applied this time.
void SignupScreen::showEvent(QShowEvent* event) {
  AuthFormPage::showEvent(event);
  applyPrefill();
}

// Without a route nothing is consumed, and a later show can try again. A false from the controller
// ends it without a notice.
void SignupScreen::applyPrefill() {
  const Route* route = Route::of(this);
  if (!route) return;
  if (!m_controller->applyPrefill(route->arguments())) return;
  QPointer<SignupScreen> self(this);
  // The notice waits until the frame is done. The screen may have been closed or taken out of its
  // route by then, so both are checked again.
  FrameCallbacks::instance().addPostFrameCallback(this, [self] {
    if (self && Route::of(self)) MessageService::show(AppLocalizations::of(self).text(tx::commAuthSocialAlmostThere));
  });
}

// The fields start from the controller's values and not from blanks, so building the page anew,
// for example in another language, shows what the controller holds.
void SignupScreen::build() {
  const AppLocalizations& t = AppLocalizations::of(this);
  QVBoxLayout* column = resetColumn(t.text(tx::commAuthSignUpTitle), QStringLiteral("signup-app-bar"));
  QWidget* parent = content();
  SignupController* c = m_controller;

  m_firstName = signupField(parent, t.text(tx::commAuthFirstName), QStringLiteral("signup-first-name"), c->firstName(),
                            [c](const QString& v) { c->setFirstName(v); });
  column->addWidget(m_firstName);
  m_lastName = signupField(parent, t.text(tx::commAuthLastName), QStringLiteral("signup-last-name"), c->lastName(),
                           [c](const QString& v) { c->setLastName(v); });
  column->addWidget(m_lastName);

  HalvixPhoneField::Options phone;
  phone.label = t.text(tx::commAuthPhone);
  phone.mobileRequired = true;
  // This callback reports just whether the number is valid; the number itself is tied to the field
  // through c->phone(), passed in below.
  phone.onValidityChanged = [c](bool valid) { c->setPhoneValid(valid); };
  m_phone = new HalvixPhoneField(c->phone(), phone, parent);
  m_phone->setObjectName(QStringLiteral("signup-phone"));
  column->addWidget(m_phone);

  HalvixTextFieldOptions email;
  email.keyboardType = Qt::ImhEmailCharactersOnly;
  email.autofillHints = {QStringLiteral("email")};
  // Correction and suggestions are off because an address is not a dictionary word and a keyboard
  // could silently alter it.
  email.autocorrect = false;
  email.enableSuggestions = false;
  m_email = signupField(parent, t.text(tx::commAuthEmail), QStringLiteral("signup-email"), c->email(),
                        [c](const QString& v) { c->setEmail(v); }, email);
  column->addWidget(m_email);

  HalvixTextFieldOptions secret;
  secret.obscure = true;
  secret.keyboardType = Qt::ImhHiddenText;
  m_password = signupField(parent, t.text(tx::commAuthPassword), QStringLiteral("signup-password"), c->password(),
                           [c](const QString& v) { c->setPassword(v); }, secret);
  m_passwordEye = addEye(m_password, QStringLiteral("signup-password-toggle"));
  // The click changes the controller only. Masking, icon and tooltip are all set from its flag in
  // render(), which keeps them in step.
  connect(m_passwordEye, &QToolButton::clicked, this, [c] { c->toggleShowPassword(); });
  column->addWidget(m_password);
  m_confirm = signupField(parent, t.text(tx::commAuthConfirmPassword), QStringLiteral("signup-confirm-password"),
                          c->confirmPassword(), [c](const QString& v) { c->setConfirmPassword(v); }, secret);
  m_confirmEye = addEye(m_confirm, QStringLiteral("signup-confirm-toggle"));
  connect(m_confirmEye, &QToolButton::clicked, this, [c] { c->toggleShowConfirm(); });
  column->addWidget(m_confirm);

  m_submit = new HalvixButton(t.text(tx::commAuthCreateAccount), [c] {
    fireAndForget(c->submit(), QStringLiteral("signup.submit"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::md, parent);
  m_submit->setObjectName(QStringLiteral("signup-submit"));
  m_submit->setFullWidth(true);
  column->addWidget(m_submit);

  // The social sign-in buttons start through the controller's social
  // starter with the busy flag.
  m_socialSlot = new QWidget(parent);
  m_socialSlot->setObjectName(QStringLiteral("signup-social-slot"));
  auto* social = new QVBoxLayout(m_socialSlot);
  social->setContentsMargins(0, 0, 0, 0);
  m_social = new SocialAuthButtons(m_socialSlot);
  connect(m_social, &SocialAuthButtons::providerChosen, this, [c](const QString& provider) { c->social(provider); });
  social->addWidget(m_social);
  column->addWidget(m_socialSlot);
  column->addStretch(1);
  // The eye icons, the masking and the button states have not been set so far; this first pass
  // sets them.
  render();
}

void SignupScreen::render() {
  // The button is null until build() has made it, so a change signalled before then is ignored;
  // build() renders at its end anyway.
  if (!m_submit) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  const QColor muted = hv(this).textMuted;
  const bool busy = m_controller->isBusy();
  showText(m_password, m_controller->isPasswordShown());
  showText(m_confirm, m_controller->isConfirmShown());
  m_passwordEye->setIcon(passwordEyeIcon(muted, m_controller->isPasswordShown()));
  m_passwordEye->setToolTip(m_controller->isPasswordShown() ? t.text(tx::commonHidePassword) : t.text(tx::commonShowPassword));
  m_passwordEye->setAccessibleName(m_passwordEye->toolTip());
  m_confirmEye->setIcon(passwordEyeIcon(muted, m_controller->isConfirmShown()));
  m_confirmEye->setToolTip(m_controller->isConfirmShown() ? t.text(tx::commonHidePassword) : t.text(tx::commonShowPassword));
  // Which field each shows.
  m_confirmEye->setAccessibleName(t.text(tx::a11yControlFor, m_confirmEye->toolTip(), t.text(tx::commAuthConfirmPassword)));
  // Two separate questions: the loading look follows the busy flag, while canSubmit() decides
  // whether the button can be pressed. It can thus be disabled without showing progress.
  m_submit->setLoading(busy);
  m_submit->setEnabled(m_controller->canSubmit());
  m_social->setBusy(busy);
}

// ---- Code verification ----

VerifyCodeScreen::VerifyCodeScreen(QVariantMap arguments, QWidget* parent)
    : AuthFormPage(QStringLiteral("verify-code-screen"), parent) {
  m_controller = new VerifyCodeController(std::move(arguments), ports(), this);
  connect(m_controller, &VerifyCodeController::changed, this, [this] { render(); });
  build();
  // Started after build(), so that the labels exist when the countdown's changes reach render().
  m_controller->startCountdown();
  // Some arguments let the code be sent without a tap. The submit waits for the first frame, and
  // the busy test prevents a second request if the user has already pressed the button.
  if (m_controller->submitsOnOpen()) {
    QPointer<VerifyCodeController> c(m_controller);
    FrameCallbacks::instance().addPostFrameCallback(this, [c] {
      if (c && !c->isBusy()) fireAndForget(c->submit(), QStringLiteral("verify.auto_submit"));
    });
  }
}

void VerifyCodeScreen::build() {
  const AppLocalizations& t = AppLocalizations::of(this);
  QVBoxLayout* column = resetColumn(t.text(tx::commAuthVerifyCodeTitle), QStringLiteral("verify-app-bar"));
  QWidget* parent = content();
  VerifyCodeController* c = m_controller;

  m_timeLeft = new QLabel(parent);
  m_timeLeft->setObjectName(QStringLiteral("verify-time-left"));
  // Qt would otherwise guess the format, and a text containing tags would be shown as rich text.
  // The message label below is set the same way.
  m_timeLeft->setTextFormat(Qt::PlainText);
  column->addWidget(m_timeLeft);

  HalvixTextFieldOptions code;
  code.label = t.text(tx::commAuthSixDigitCode);
  // An input method hint, which picks the on-screen keyboard; the text goes to setCode() as the
  // field reports it.
  code.keyboardType = Qt::ImhDigitsOnly;
  code.autocorrect = false;
  m_code = new HalvixTextField(code, parent);
  m_code->setObjectName(QStringLiteral("verify-code"));
  m_code->setText(c->code());
  m_code->setOnChanged([c](const QString& v) { c->setCode(v); });
  column->addWidget(m_code);

  m_submit = new HalvixButton(t.text(tx::commAuthVerify), [c] {
    fireAndForget(c->submit(), QStringLiteral("verify.submit"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::md, parent);
  m_submit->setObjectName(QStringLiteral("verify-submit"));
  m_submit->setFullWidth(true);
  column->addWidget(m_submit);

  m_message = new QLabel(parent);
  m_message->setObjectName(QStringLiteral("verify-message"));
  m_message->setTextFormat(Qt::PlainText);
  m_message->setWordWrap(true);
  column->addWidget(m_message);
  column->addStretch(1);
  // The lambda reads both members when it runs, so it styles the labels of the latest build.
  HalvixContext::onThemeChanged(m_timeLeft, [this] {
    HalvixPaint::styleLabel(m_timeLeft, HalvixContext::textTheme().bodyMedium.font(), hv(this).textMuted);
    HalvixPaint::styleLabel(m_message, HalvixContext::textTheme().bodyMedium.font(), hv(this).text);
  });
  render();
}

// The code field is left out on purpose of this pass: the countdown renders again and again, and
// rewriting the text would disturb the typing.
void VerifyCodeScreen::render() {
  if (!m_submit) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  m_timeLeft->setText(t.text(tx::commAuthTimeRemaining, m_controller->timeLeftText()));
  const bool busy = m_controller->isBusy();
  m_submit->setLoading(busy);
  // An empty or short code does not disable the button here; only a running request does.
  m_submit->setEnabled(!busy);
  const auto message = m_controller->message();
  // Without a message the label is hidden and takes no room in the column. A message that is
  // present but empty would still show it.
  m_message->setVisible(message.has_value());
  m_message->setText(message.value_or(QString()));
}
