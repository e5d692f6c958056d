#pragma once

// State and logic of the sign-in screen, testable without its widgets: the
// password and biometric sign-ins, the failure messages, the rate-limit
// countdown and what runs after every successful sign-in.

#include "core/shared/services/auth/rate_limit_countdown.h"
#include "core/shared/services/auth/session_tokens.h"
#include "core/shared/services/auth/two_factor_required_exception.h"
#include "features/auth/services/passkey_outcome.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class AppLocalizations;
class RateLimitedException;
class SocialLoginController;

struct LoginCredentials {
  QString signInName;
  QString password;
};

// What the controller needs of its screen and the navigator.
struct LoginControllerPorts {
  // Whether the screen is still shown; nothing changes after it went.
  std::function<bool()> isShown;
  // Replaces the screen's route with `route`.
  std::function<void(const QString& route)> replaceRoute;
  // Pushes `route` over the screen.
  std::function<void(const QString& route)> pushRoute;
  // The second-factor step; true when it signed the user in.
  std::function<QCoro::Task<bool>(TwoFactorRequiredException challenge)> pushTwoFactor;
  // The platform's autofill service keeps the entered credentials.
  std::function<void()> finishAutofill;
};

class LoginController : public QObject {
  Q_OBJECT
public:
  LoginController(bool addAccountMode, LoginControllerPorts ports, QObject* parent = nullptr);
  ~LoginController() override;

  bool isAddAccountMode() const { return m_addAccountMode; }
  QString identifier() const { return m_identifier; }
  QString password() const { return m_password; }
  // Typing clears an error shown for the field.
  void setIdentifier(const QString& text);
  void setPassword(const QString& text);

  bool isBusy() const { return m_busy; }
  bool isPasswordVisible() const { return m_passwordVisible; }
  void togglePasswordVisible();
  bool isBiometricAvailable() const { return m_biometricAvailable; }
  bool hasSavedCredentials() const { return m_savedCredentials; }
  bool signInFaster() const { return m_signInFaster; }
  void setSignInFaster(bool value);
  bool isPasskeyAvailable() const { return m_passkeyAvailable; }
  bool hasFaceUnlock() const { return m_faceUnlock; }
  std::optional<QString> identifierError() const { return m_identifierError; }
  std::optional<QString> passwordError() const { return m_passwordError; }
  // Seconds left of the rate-limit countdown; 0 when none runs.
  int rateLimitRemaining() const;
  bool canSubmit() const { return !m_busy && rateLimitRemaining() == 0; }

  static QString normalizeIdentifier(const QString& identifier);
  static std::optional<QString> validateIdentifier(const AppLocalizations& texts, const QString& identifier);

  QCoro::Task<> initBiometric();
  QCoro::Task<> login();
  QCoro::Task<> loginWithFaceId();
  QCoro::Task<> loginWithPasskey();
  // The QR panel's session was approved on another device.
  QCoro::Task<> onQrApproved(SessionTokens tokens);
  static QString passkeyOutcomeMessage(const AppLocalizations& texts, PasskeyOutcome outcome);
  // Add-account mode: back to the account that stays signed in.
  QCoro::Task<> returnToDashboard();
  // The app came back to the front.
  QCoro::Task<> onResumed();
  // A browser sign-in with "google", "github" or "microsoft"; ignored while busy.
  void openSocialLogin(const QString& provider);
  void openSignUp();
  void openForgotPassword();

Q_SIGNALS:
  void changed();
  // The fields were filled from saved state.
  void fieldsFilled();

private:
  const AppLocalizations& texts() const;
  bool shown() const;
  void setBusy(bool busy);
  QCoro::Task<> endSignIn(std::exception_ptr failure, std::optional<LoginCredentials> saveCreds);
  QCoro::Task<> handleFailure(std::exception_ptr error, std::optional<LoginCredentials> saveCreds);
  void handleRateLimited(const RateLimitedException& e);
  void showLoginError(std::exception_ptr error);
  QCoro::Task<> completeTwoFactorLogin(TwoFactorRequiredException challenge, std::optional<LoginCredentials> saveCreds);
  QCoro::Task<> enterDashboard();
  QCoro::Task<std::optional<QString>> biometricTargetUserId();
  // Runs a sign-in that keeps no credentials, then the post-sign-in steps
  // and the dashboard; the failure, if any.
  struct SignInEnd {
    std::exception_ptr failure;
  };
  QCoro::Task<SignInEnd> completeSignIn(std::function<QCoro::Task<>()> signIn);
  void handlePasskeyFailure(std::exception_ptr failure);
  static void reportPasskeyDefect(std::exception_ptr failure, PasskeyOutcome outcome);

  bool m_addAccountMode;
  LoginControllerPorts m_ports;
  QString m_identifier;
  QString m_password;
  bool m_busy = false;
  bool m_passwordVisible = false;
  bool m_biometricAvailable = false;
  bool m_savedCredentials = false;
  bool m_signInFaster = false;
  bool m_passkeyAvailable = false;
  bool m_faceUnlock = true;
  std::optional<QString> m_identifierError;
  std::optional<QString> m_passwordError;
  // The session epoch when the running sign-in began.
  quint64 m_busyEpoch = 0;
  bool m_signInInFlight = false;
  std::optional<RateLimitCountdown> m_rateLimit;
  SocialLoginController* m_social = nullptr;
};
