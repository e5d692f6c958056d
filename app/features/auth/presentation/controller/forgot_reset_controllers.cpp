/*
 * Runs the two password forms from the check of the fields to the step to the next screen. Each
 * submit stores its errors as codes and stops if there are any; otherwise it turns busy, awaits
 * passwordRequest, navigates on success and clears busy. passwordRequest posts the body, tells the
 * user the outcome and reduces a failed post to false. The screen may go during the wait, so both
 * submits look at a QPointer to themselves before touching members again.
 */
#include "features/auth/presentation/controller/forgot_reset_controllers.h"

#include "core/i18n/app_localization_scope.h"
#include "core/shared/services/api/api_json_post.h"
#include "core/shared/services/message_service.h"
#include "core/shared/utils/ordered_json.h"
#include "features/auth/presentation/auth_form_rules.h"
#include "l10n/keys/comm.h"

#include <QPointer>

namespace {
QString resetAddress(const QString& typed) { return typed.trimmed().toLower(); }

std::optional<PasswordFormError> resetEmailError(const QString& address) {
  if (address.isEmpty() || !isEmailLike(address)) return PasswordFormError::invalidEmail;
  return std::nullopt;
}

std::optional<QString> passwordErrorText(const AppLocalizations& t, std::optional<PasswordFormError> error) {
  if (!error) return std::nullopt;
  switch (*error) {
    case PasswordFormError::invalidEmail: return t.text(tx::commAuthEnterValidEmail);
    case PasswordFormError::missingCode: return t.text(tx::commAuthEnterResetCode);
    case PasswordFormError::missingPassword: return t.text(tx::commAuthEnterNewPassword);
    // Leaves the switch for the text below it, which also gives the function a return on every
    // path.
    case PasswordFormError::mismatch: break;
  }
  return t.text(tx::commAuthPasswordsDoNotMatch);
}

// Sends one request of the password screens without the bearer token and
// tells the user the outcome while `owner` lives; true when it succeeded.
QCoro::Task<bool> passwordRequest(QPointer<QObject> owner, QString path, OrderedJson body, QString doneText) {
  try {
    (void)co_await apiPostJson(path, std::move(body), false);
  } catch (...) {
    // The user is told why the request failed.
    if (owner) {
      // Looked up after the wait, so a failure is told in the language then in effect; `doneText`
      // was fixed before sending.
      const AppLocalizations& t = AppLocalizations::of(owner);
      MessageService::show(authRequestFailureMessage(t, std::current_exception(), t.text(tx::commAuthRequestFailed)));
    }
    co_return false;
  }
  // Without an owner only the message is dropped; the result is still true.
  if (owner) MessageService::show(doneText);
  co_return true;
}

// The enum's values 0 to 3 are the indexes into m_texts and m_errors, both of size 4. A further
// field needs both arrays enlarged.
int fieldIndex(ResetPasswordController::Field field) { return static_cast<int>(field); }
}  // namespace

// ---- Forgot password ----

ForgotPasswordController::ForgotPasswordController(AuthScreenPorts ports, QObject* parent)
    : AuthFormController(std::move(ports), parent) {}

std::optional<QString> ForgotPasswordController::error() const { return passwordErrorText(texts(), m_error); }

void ForgotPasswordController::setEmail(const QString& text) {
  m_email = text;
  // Signals only when an error goes away, so ordinary typing causes no update.
  if (m_error) {
    m_error.reset();
    Q_EMIT changed();
  }
}

QCoro::Task<> ForgotPasswordController::submit() {
  // A second press while a request is running is dropped, so no second code is asked for.
  if (isBusy()) co_return;
  const QString address = resetAddress(m_email);
  // Assigned even when the address is fine, which clears an older error; the signal from setBusy
  // then shows that.
  m_error = resetEmailError(address);
  if (m_error) {
    Q_EMIT changed();
    co_return;
  }
  // Taken before the wait, because afterwards `this` may already be deleted.
  QPointer<ForgotPasswordController> self(this);
  setBusy(true);
  OrderedJson body = OrderedJson::object();
  body["userName"] = OrderedJsonIo::fromQString(address);
  // The code always goes by e-mail.
  body["sendSms"] = false;
  // The same sentence whether or not the address exists.
  const bool sent = co_await passwordRequest(QPointer<QObject>(this), QStringLiteral("/Password/ForgetPassword"), std::move(body),
                                             texts().text(tx::commAuthResetCodeSent));
  // `self` is tested first, since shown() and ports() read members of this object.
  if (sent && self && shown() && ports().pushRoute) ports().pushRoute(QStringLiteral("/reset-password"));
  // Tested afresh, as the navigation just above may have taken the screen away.
  if (self && shown()) setBusy(false);
}

// ---- Reset password ----

ResetPasswordController::ResetPasswordController(AuthScreenPorts ports, QObject* parent)
    : AuthFormController(std::move(ports), parent) {}

QString ResetPasswordController::text(Field field) const { return m_texts[fieldIndex(field)]; }

std::optional<QString> ResetPasswordController::error(Field field) const {
  return passwordErrorText(texts(), m_errors[fieldIndex(field)]);
}

void ResetPasswordController::setText(Field field, const QString& text) {
  const int i = fieldIndex(field);
  m_texts[i] = text;
  if (m_errors[i]) {
    m_errors[i].reset();
    Q_EMIT changed();
  }
}

QCoro::Task<> ResetPasswordController::submit() {
  if (isBusy()) co_return;
  const QString address = resetAddress(text(Field::email));
  const QString code = text(Field::code).trimmed();
  // Passwords are taken as typed, unlike the address and code: "abc " and "abc" do not match.
  const QString password = text(Field::newPassword);
  const QString confirm = text(Field::confirm);
  // Every field is judged at once, so all errors show together.
  using E = PasswordFormError;
  m_errors[fieldIndex(Field::email)] = resetEmailError(address);
  m_errors[fieldIndex(Field::code)] = code.isEmpty() ? std::optional<E>(E::missingCode) : std::nullopt;
  m_errors[fieldIndex(Field::newPassword)] = password.isEmpty() ? std::optional<E>(E::missingPassword) : std::nullopt;
  // With both password fields empty they are equal, so only the missing password is reported. An
  // empty password with "x" as confirmation gives both errors.
  m_errors[fieldIndex(Field::confirm)] = confirm != password ? std::optional<E>(E::mismatch) : std::nullopt;
  bool invalid = false;
  // Runs after all four results are set, so errors left from an earlier attempt have been
  // overwritten.
  for (const auto& e : m_errors) invalid = invalid || e.has_value();
  if (invalid) {
    Q_EMIT changed();
    co_return;
  }
  QPointer<ResetPasswordController> self(this);
  setBusy(true);
  OrderedJson body = OrderedJson::object();
  body["userName"] = OrderedJsonIo::fromQString(address);
  body["code"] = OrderedJsonIo::fromQString(code);
  body["newPassword"] = OrderedJsonIo::fromQString(password);
  body["confirmnewPassword"] = OrderedJsonIo::fromQString(confirm);
  const bool reset = co_await passwordRequest(QPointer<QObject>(this), QStringLiteral("/Password/ResetPassword"), std::move(body),
                                              texts().text(tx::commAuthResetSuccessful));
  // Only a successful reset leaves the screen; after a failure the typed texts stay for another
  // try.
  if (reset && self && shown() && ports().popToSignIn) ports().popToSignIn();
  if (self && shown()) setBusy(false);
}
