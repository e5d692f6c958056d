/*
 * Completes a sign-in that was answered with a second-factor challenge. The user picks a method
 * and types a code, verify() exchanges both for session tokens, and the step closes with pop(true)
 * only once those are stored. A failure leaves the step open with an error or a countdown, ready
 * for another try. While m_busy is set, choosing a method, cancelling and verifying again are
 * ignored, but typing is not.
 */
#include "features/auth/presentation/controller/login_two_factor_controller.h"

#include "core/services/diagnostics/auth_telemetry.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/auth/auth_storage.h"
#include "features/auth/services/two_factor_login_service.h"
#include "l10n/keys/comm.h"

#include <QPointer>

#include <stdexcept>

LoginTwoFactorController::LoginTwoFactorController(QString challengeId, QStringList methods,
                                                   std::optional<QString> primaryMethod, LoginTwoFactorPorts ports,
                                                   QObject* parent)
    : QObject(parent), m_challengeId(std::move(challengeId)), m_methods(std::move(methods)), m_ports(std::move(ports)) {
  // The primary method wins even when it is not in the list: "email" with the methods "totp" and
  // "sms" starts on "email". The list is read through m_methods because the parameter has been
  // moved from.
  if (primaryMethod && !primaryMethod->isEmpty())
    m_method = *primaryMethod;
  else if (!m_methods.isEmpty())
    m_method = m_methods.first();
  else
    m_method = QStringLiteral("totp");
}

LoginTwoFactorController::~LoginTwoFactorController() {
  if (m_rateLimit) m_rateLimit->cancel();
}

const AppLocalizations& LoginTwoFactorController::texts() const {
  return AppLocalizations::of(parent() ? parent() : this);
}

QStringList LoginTwoFactorController::offeredMethods() const {
  return m_methods.isEmpty() ? QStringList{m_method} : m_methods;
}

void LoginTwoFactorController::chooseMethod(const QString& method) {
  if (m_busy) return;
  m_method = method;
  m_error.reset();
  Q_EMIT changed();
}

// Allowed during a running check: verify() works on its own copy of the code.
void LoginTwoFactorController::setCode(const QString& code) {
  m_code = code;
  if (m_error) {
    m_error.reset();
    Q_EMIT changed();
  }
}

void LoginTwoFactorController::cancel() {
  if (!m_busy && m_ports.pop) m_ports.pop(false);
}

// Blank input is answered locally without a request.
QCoro::Task<> LoginTwoFactorController::verify() {
  if (!canVerify()) co_return;
  const QString code = m_code.trimmed();
  if (code.isEmpty()) {
    m_error = texts().text(tx::commAuthEnterVerificationCode);
    Q_EMIT changed();
    co_return;
  }
  QPointer<LoginTwoFactorController> self(this);
  m_busy = true;
  m_error.reset();
  Q_EMIT changed();
  const QString method = m_method;
  try {
    const SessionTokens tokens = co_await TwoFactorLoginService::completeTwoFactor(m_challengeId, code, method);
    if (!self) co_return;
    // A reply without a token counts as a wrong code, and nothing is stored.
    if (tokens.token.isEmpty()) {
      m_busy = false;
      m_error = texts().text(tx::commAuthCodeDidntWork);
      Q_EMIT changed();
      co_return;
    }
    const bool saved = co_await AuthStorage::save(tokens.toSave());
    // Caught by the last handler below, so the user sees the same message as for a failed
    // connection.
    if (!saved) throw std::runtime_error("the session could not be stored");
    AuthTelemetry::loginSuccess(QStringLiteral("2fa:") + method, tokens.userId, QString());
    // m_busy stays set after success, so no second check can start before the step closes.
    if (self && shown() && m_ports.pop) m_ports.pop(true);
    co_return;
  } catch (const RateLimitedException& e) {
    if (self && shown()) {
      m_busy = false;
      // The countdown takes the place of an error text; canVerify() stays false until it reaches
      // 0.
      m_error.reset();
      if (!m_rateLimit) m_rateLimit.emplace(this, [this](int) { Q_EMIT changed(); });
      m_rateLimit->start(e.retryAfterSeconds());
      Q_EMIT changed();
    }
  } catch (const ApiException& e) {
    if (self && shown()) {
      m_busy = false;
      const QString message = e.message();
      // The server's own text is preferred. An empty one or the generic "Request failed" is
      // replaced by the translated message about an invalid or expired code.
      m_error = !message.isEmpty() && message != QLatin1String("Request failed") ? message
                                                                                          : texts().text(tx::commAuthInvalidOrExpiredCode);
      Q_EMIT changed();
    }
  } catch (...) {
    // Offline, or a session not stored (reported where it is saved): the user may try again.
    if (self && shown()) {
      m_busy = false;
      m_error = texts().text(tx::commAuthCouldNotVerifyCode);
      Q_EMIT changed();
    }
  }
}

QString LoginTwoFactorController::label(const AppLocalizations& texts, const QString& method) {
  if (method == QLatin1String("totp")) return texts.text(tx::commAuthMethodAuthenticatorApp);
  if (method == QLatin1String("email")) return texts.text(tx::commAuthMethodEmailCode);
  if (method == QLatin1String("sms")) return texts.text(tx::commAuthMethodSmsText);
  if (method == QLatin1String("recovery")) return texts.text(tx::commAuthMethodRecoveryCode);
  // An unknown method is shown under its raw name, so it can still be chosen; hint() falls back to
  // a generic text instead.
  return method;
}

QString LoginTwoFactorController::hint(const AppLocalizations& texts, const QString& method) {
  if (method == QLatin1String("totp")) return texts.text(tx::commAuthHintTotp);
  if (method == QLatin1String("email")) return texts.text(tx::commAuthHintEmail);
  if (method == QLatin1String("sms")) return texts.text(tx::commAuthHintSms);
  if (method == QLatin1String("recovery")) return texts.text(tx::commAuthHintRecovery);
  return texts.text(tx::commAuthHintGeneric);
}
