/*
 * Runs the password, biometric, passkey, QR and browser sign-ins of one screen behind a single
 * busy flag. The password and biometric routes end in endSignIn(), which also deals with a
 * second-factor challenge, while the passkey and QR routes share completeSignIn() and show their
 * own errors. On success these four run loginPostSteps() first and enterDashboard() second. The
 * sign-in coroutines hold a QPointer to the controller and test it after waiting, because the
 * object may be destroyed while they are suspended. m_busyEpoch and m_signInInFlight let
 * onResumed() tell a finished sign-in from an abandoned one.
 */
#include "features/auth/presentation/controller/login_controller.h"

#include "core/i18n/app_localization_scope.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "features/calls/services/call_manager.h"
#include "core/services/diagnostics/auth_telemetry.h"
#include "core/services/realtime/realtime_warmup.h"
#include "core/services/session/secure_credentials.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/auth/account_store.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/auth/sign_in_completion.h"
#include "core/shared/services/message_service.h"
#include "core/shared/services/user_service.h"
#include "core/shared/utils/json_read.h"
#include "features/auth/data/sign_in_api.h"
#include "features/auth/presentation/auth_form_rules.h"
#include "features/auth/presentation/login_failure_classification.h"
#include "features/auth/presentation/social_login_controller.h"
#include "features/auth/services/passkey_platform.h"
#include "features/auth/services/passkey_service.h"
#include "l10n/keys/comm.h"

#include <QJsonObject>
#include <QPointer>

#include <algorithm>
#include <stdexcept>

namespace {
// Each step's failure is swallowed: a completed sign-in never fails here.
QCoro::Task<> loginPostSteps(std::optional<LoginCredentials> saveCreds, bool keepPassword) {
  // Without saveCreds nothing is written to the credential store, and only the general steps below
  // run.
  if (saveCreds) {
    try {
      // The user id is read back from AuthStorage, so the session must be stored before this
      // coroutine is started.
      const auto signedIn = co_await AuthStorage::getUserId();
      const QString userId = signedIn.value_or(QString()).trimmed();
      // A password is kept only when the user asked for it; the store keeps
      // it only where a biometric check guards it.
      if (keepPassword)
        co_await SecureCredentials::saveForUser(userId, saveCreds->signInName, saveCreds->password);
      else
        co_await SecureCredentials::rememberSignInNameOnly(userId, saveCreds->signInName);
    } catch (...) {
      // A failed save is reported and then dropped: the user is signed in already and only loses
      // the convenience.
      AppErrors::reportCaught(QStringLiteral("login.save_credentials"));
    }
  }
  // Runs whether or not the credentials could be saved.
  co_await SignInCompletion::runPostLoginSteps();
}

}  // namespace

LoginController::LoginController(bool addAccountMode, LoginControllerPorts ports, QObject* parent)
    : QObject(parent), m_addAccountMode(addAccountMode), m_ports(std::move(ports)) {}

// The countdown's callback captures this, so it is cancelled before the members go away.
LoginController::~LoginController() {
  if (m_rateLimit) m_rateLimit->cancel();
}

const AppLocalizations& LoginController::texts() const { return AppLocalizations::of(parent() ? parent() : this); }

// An unset isShown port counts as shown, so the controller also works without a screen attached.
bool LoginController::shown() const { return !m_ports.isShown || m_ports.isShown(); }

// changed() is emitted only when an error is cleared; ordinary typing does not notify the view.
void LoginController::setIdentifier(const QString& text) {
  m_identifier = text;
  if (m_identifierError) {
    m_identifierError.reset();
    Q_EMIT changed();
  }
}

void LoginController::setPassword(const QString& text) {
  m_password = text;
  if (m_passwordError) {
    m_passwordError.reset();
    Q_EMIT changed();
  }
}

void LoginController::togglePasswordVisible() {
  if (m_busy) return;
  m_passwordVisible = !m_passwordVisible;
  Q_EMIT changed();
}

// Ignored while busy, so the choice cannot flip between the start of a sign-in and the moment the
// credentials are saved.
void LoginController::setSignInFaster(bool value) {
  if (m_busy) return;
  m_signInFaster = value;
  Q_EMIT changed();
}

int LoginController::rateLimitRemaining() const { return m_rateLimit ? m_rateLimit->remaining() : 0; }

// Going busy starts a new attempt: old field errors are dropped and the session epoch is noted for
// onResumed(). Going idle leaves the errors and the epoch as they are.
void LoginController::setBusy(bool busy) {
  if (busy) {
    m_busyEpoch = AuthStorage::epoch();
    m_identifierError.reset();
    m_passwordError.reset();
  }
  m_busy = busy;
  Q_EMIT changed();
}

QString LoginController::normalizeIdentifier(const QString& identifier) {
  const QString trimmed = identifier.trimmed();
  return trimmed.contains(QLatin1Char('@')) ? trimmed.toLower() : trimmed;
}

// Expects text that went through normalizeIdentifier(): a string of blanks is not empty and would
// pass here. Only text with an @ is checked as an email, so "ana" is accepted as a username.
std::optional<QString> LoginController::validateIdentifier(const AppLocalizations& texts, const QString& identifier) {
  if (identifier.isEmpty()) return texts.text(tx::commAuthEnterEmailOrUsername);
  if (identifier.contains(QLatin1Char('@')) && !isEmailLike(identifier)) return texts.text(tx::commAuthEnterValidEmail);
  return std::nullopt;
}

// Collects every answer in locals and writes the members in one go after the last wait. A
// controller destroyed meanwhile is not touched, and the view never sees a half-updated state.
QCoro::Task<> LoginController::initBiometric() {
  QPointer<LoginController> self(this);
  bool biometric = false;
  bool face = false;
  bool saved = false;
  std::optional<QString> name;
  try {
    // A probe that throws skips the ones after it but keeps the earlier answers. If
    // hasFaceUnlock() throws, biometric stays true while face and saved stay false and no name is
    // filled in.
    biometric = co_await SecureCredentials::isBiometricAvailable();
    if (biometric) face = co_await SecureCredentials::hasFaceUnlock();
    saved = co_await SecureCredentials::hasSavedCredentials();
    // Only the sign-in name is ever filled in; a saved password stays
    // behind the biometric prompt.
    name = co_await SecureCredentials::peekUsername();
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("login.biometric_probe"));
  }
  const bool passkey = co_await PasskeyPlatform::isAvailable();
  if (!self || !shown()) co_return;
  m_biometricAvailable = biometric;
  m_faceUnlock = face;
  m_savedCredentials = saved;
  // The faster sign-in option starts switched on exactly when credentials are already saved.
  m_signInFaster = saved;
  m_passkeyAvailable = passkey;
  // Adding an account signs in someone else: the current account's name is
  // no help there.
  if (name && !name->isEmpty() && !m_addAccountMode) {
    // The member is set directly rather than through setIdentifier(), so fieldsFilled() has to
    // tell the view to take over the new text.
    m_identifier = *name;
    Q_EMIT fieldsFilled();
  }
  Q_EMIT changed();
}

// Validates, sends the password and leaves every ending after that to endSignIn(). Both fields are
// copied first because setIdentifier() and setPassword() still work while the request runs.
QCoro::Task<> LoginController::login() {
  if (m_busy || rateLimitRemaining() > 0) co_return;
  QPointer<LoginController> self(this);
  const QString identifier = normalizeIdentifier(m_identifier);
  const QString password = m_password;
  // Both fields are checked before returning, so two empty fields show two errors at once.
  m_identifierError = validateIdentifier(texts(), identifier);
  m_passwordError = password.isEmpty() ? std::optional<QString>(texts().text(tx::commAuthEnterPassword)) : std::nullopt;
  if (m_identifierError || m_passwordError) {
    Q_EMIT changed();
    co_return;
  }
  setBusy(true);
  const LoginCredentials creds{identifier, password};
  // Decided before the first wait, so it needs no live controller later. With the option on but no
  // biometric check available it is false, and only the sign-in name is remembered.
  const bool keepPassword = m_signInFaster && m_biometricAvailable;
  std::exception_ptr failure;
  try {
    // The account being left keeps its latest tokens.
    m_signInInFlight = true;
    // Must come before the request, which replaces the active session. A failure here ends the
    // sign-in before the password is sent.
    if (m_addAccountMode) co_await AccountStore::snapshotActiveSession();
    co_await SignInApi::withPassword(identifier, password);
    // The flag covers just the snapshot and the request. When either throws, this line is skipped
    // and endSignIn() clears the flag.
    if (self) m_signInInFlight = false;
    if (self && m_ports.finishAutofill) {
      try {
        m_ports.finishAutofill();
      } catch (...) {
        // Finishing autofill is an optional platform step; signing in goes on without it.
      }
    }
    // Runs even when the controller is gone, since the sign-in itself has succeeded; only the
    // navigation after it needs the screen.
    co_await loginPostSteps(creds, keepPassword);
    if (self) co_await enterDashboard();
  } catch (...) {
    // The exception is carried out of the handler because co_await is not allowed inside a catch
    // block.
    failure = std::current_exception();
  }
  if (self) co_await endSignIn(failure, creds);
}

// Common ending of the password and biometric sign-ins, reached with a null failure on success. An
// exception thrown while handling the failure is held back until the busy flag is cleared, then
// passed on to the caller.
QCoro::Task<> LoginController::endSignIn(std::exception_ptr failure, std::optional<LoginCredentials> saveCreds) {
  QPointer<LoginController> self(this);
  m_signInInFlight = false;
  std::exception_ptr handling;
  if (failure) {
    try {
      co_await handleFailure(failure, std::move(saveCreds));
    } catch (...) {
      handling = std::current_exception();
    }
  }
  // Every ending leaves the screen usable again, also when handling failed.
  if (self && shown()) setBusy(false);
  if (handling) std::rethrow_exception(handling);
}

// Sorts the failure by type: a challenge continues the sign-in, a rate limit starts the countdown,
// and anything else becomes a message.
QCoro::Task<> LoginController::handleFailure(std::exception_ptr error, std::optional<LoginCredentials> saveCreds) {
  std::optional<TwoFactorRequiredException> challenge;
  try {
    std::rethrow_exception(error);
  } catch (const TwoFactorRequiredException& e) {
    // Copied out so that it outlives the handler; the second-factor step has to be awaited after
    // the catch block.
    challenge = e;
  } catch (const RateLimitedException& e) {
    handleRateLimited(e);
  } catch (...) {
    // Any other failure is shown as a login error.
    showLoginError(error);
  }
  if (challenge) co_await completeTwoFactorLogin(*challenge, std::move(saveCreds));
}

// The telemetry event is sent even when the screen is gone, but the countdown starts only for a
// visible one. While it runs, login() returns at once and canSubmit() is false.
void LoginController::handleRateLimited(const RateLimitedException& e) {
  AuthTelemetry::loginFailure(QStringLiteral("rate_limited"), QString(), 429);
  if (!shown()) return;
  // Created on the first rate limit and reused after that; each callback makes the view read
  // rateLimitRemaining() again.
  if (!m_rateLimit) m_rateLimit.emplace(this, [this](int) { Q_EMIT changed(); });
  m_rateLimit->start(e.retryAfterSeconds());
}

void LoginController::showLoginError(std::exception_ptr error) {
  MessageOptions options;
  // The flag is derived from the same exception as the text, so the classification decides which
  // failures are reported.
  options.report = loginFailureReportFlag(error);
  MessageService::show(loginErrorMessage(texts(), error), options);
}

// Finishes a sign-in that needs a second factor. It returns quietly when the step is cancelled or
// the screen has gone, and endSignIn() then clears the busy flag. The credentials are saved only
// after the factor was verified.
QCoro::Task<> LoginController::completeTwoFactorLogin(TwoFactorRequiredException challenge,
                                                      std::optional<LoginCredentials> saveCreds) {
  if (!shown() || !m_ports.pushTwoFactor) co_return;
  QPointer<LoginController> self(this);
  // Read before the wait, as in login(), so the choice is the one in force when the challenge
  // arrived.
  const bool keepPassword = m_signInFaster && m_biometricAvailable;
  const bool verified = co_await m_ports.pushTwoFactor(challenge);
  if (!verified || !self || !shown()) co_return;
  co_await loginPostSteps(std::move(saveCreds), keepPassword);
  if (self) co_await enterDashboard();
}

// The callbacks hold a QPointer instead of this, because they may be called after the controller
// is destroyed; stillShown then answers false and replaceRoute does nothing.
QCoro::Task<> LoginController::enterDashboard() {
  QPointer<LoginController> self(this);
  SignInCompletion::EnterOptions options;
  options.stillShown = [self] { return self && self->shown(); };
  options.replaceRoute = [self](const QString& route) {
    if (self && self->m_ports.replaceRoute) self->m_ports.replaceRoute(route);
  };
  co_await SignInCompletion::enterDashboard(std::move(options));
}

QCoro::Task<> LoginController::returnToDashboard() {
  if (m_busy) co_return;
  // Adding an account left the current one: going back resumes it.
  AuthStorage::resumeStoredAccount();
  // Comes after the stored account is resumed, so that warming up starts with that account in
  // place.
  RealtimeWarmup::warm();
  try {
    CallManager::instance().initialize();
  } catch (...) {
    // A call manager that fails to start is reported but does not keep the user from the
    // dashboard.
    AppErrors::reportCaught(QStringLiteral("login.call_manager"));
  }
  if (shown() && m_ports.replaceRoute) m_ports.replaceRoute(QStringLiteral("/dashboard"));
}

// Picks whose saved credentials to ask for, from the most to the least specific: the account
// matching the typed name, the active account, then the signed-in user. If "ana" matches user
// "u7", "u7" is returned and the other two are not read. A lookup that fails or finds nothing
// falls through to the next one.
QCoro::Task<std::optional<QString>> LoginController::biometricTargetUserId() {
  QStringList ids;
  try {
    const auto accounts = co_await AccountStore::listAccounts();
    // If listing the accounts fails, ids stays empty and the typed name is still looked up.
    for (const auto& a : accounts) ids.append(a.userId);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("login.biometric_accounts"));
  }
  const QString typed = m_identifier.trimmed();
  if (!typed.isEmpty()) {
    try {
      const auto match = co_await SecureCredentials::userIdForIdentifier(typed, ids);
      if (match) co_return match;
    } catch (...) {
      AppErrors::reportCaught(QStringLiteral("login.biometric_match"));
    }
  }
  try {
    const auto active = co_await AccountStore::getActiveUserId();
    if (active && !active->isEmpty()) co_return active;
  } catch (...) {
    // getActiveUserId reports its own read failure.
  }
  try {
    const auto signedIn = co_await AuthStorage::getUserId();
    if (signedIn && !signedIn->isEmpty()) co_return signedIn;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("login.biometric_signed_in"));
  }
  co_return std::nullopt;
}

// Same course as login(), but the credentials come from the biometric store instead of the fields.
// The busy flag is set before the account lookup, so a second tap during the prompt is ignored.
QCoro::Task<> LoginController::loginWithFaceId() {
  if (m_busy) co_return;
  QPointer<LoginController> self(this);
  setBusy(true);
  const auto target = co_await biometricTargetUserId();
  if (!self) co_return;
  const auto creds = co_await SecureCredentials::getWithBiometric(texts().text(tx::commAuthUseFaceIdReason), target);
  if (!self) co_return;
  // No credentials means no sign-in was attempted, so this path frees the screen itself without
  // endSignIn().
  if (!creds) {
    MessageService::show(texts().text(tx::commAuthAuthenticationCanceled));
    if (shown()) setBusy(false);
    co_return;
  }
  std::exception_ptr failure;
  try {
    m_signInInFlight = true;
    if (m_addAccountMode) co_await AccountStore::snapshotActiveSession();
    co_await SignInApi::withPassword(creds->signInName, creds->password);
    if (self) m_signInInFlight = false;
    // The credentials came out of the store, so there is nothing to save again; the same holds for
    // the empty optional given to endSignIn() below.
    co_await loginPostSteps(std::nullopt, false);
    if (self) co_await enterDashboard();
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) co_await endSignIn(failure, std::nullopt);
}

// Settles a busy state left behind when the user returns to the app, for example from a browser
// sign-in: either the session arrived meanwhile and the sign-in is completed, or the screen is
// made usable again.
QCoro::Task<> LoginController::onResumed() {
  // A request of this screen still running answers for itself.
  if (!m_busy || m_signInInFlight) co_return;
  QPointer<LoginController> self(this);
  // Copied before the wait, since another setBusy(true) would overwrite the member.
  const quint64 startedAt = m_busyEpoch;
  const AuthSession session = co_await AuthStorage::read();
  if (!self) co_return;
  // Only a session stored since this sign-in began counts: in add-account
  // mode the current account's token is there all along.
  const bool signedInMeanwhile = !session.token.value_or(QString()).isEmpty() && AuthStorage::epoch() != startedAt;
  // Both conditions count. With a token present and the epoch at 4 before and after, nothing new
  // was stored and the screen is just freed; with the epoch moved from 4 to 5 the sign-in is
  // finished here.
  if (signedInMeanwhile && shown()) {
    co_await loginPostSteps(std::nullopt, false);
    if (self) co_await enterDashboard();
    co_return;
  }
  if (shown()) setBusy(false);
}

void LoginController::openSocialLogin(const QString& provider) {
  if (m_busy) return;
  // Created on first use and kept for later ones; as a child of this controller it is deleted with
  // it.
  if (!m_social) m_social = new SocialLoginController(this);
  QPointer<LoginController> self(this);
  // The social controller drives the same busy flag, so a browser sign-in blocks the other routes
  // and records its starting epoch.
  m_social->open(provider, [self](bool busy) {
    if (self && self->shown()) self->setBusy(busy);
  });
}

void LoginController::openSignUp() {
  if (!m_busy && m_ports.pushRoute) m_ports.pushRoute(QStringLiteral("/signup"));
}

void LoginController::openForgotPassword() {
  if (!m_busy && m_ports.pushRoute) m_ports.pushRoute(QStringLiteral("/forgot-password"));
}

// Works in three stages: fetch the options, let the platform sign the challenge, and have the
// service check the result. The first stage reports its own problems here; the other two run
// inside completeSignIn().
QCoro::Task<> LoginController::loginWithPasskey() {
  if (m_busy) co_return;
  QPointer<LoginController> self(this);
  setBusy(true);
  const QString typed = m_identifier.trimmed();
  std::optional<QJsonObject> begin;
  try {
    std::optional<QString> userName;
    // An empty field sends no name at all rather than an empty one.
    if (!typed.isEmpty()) userName = typed;
    begin = co_await PasskeyService::authenticateBegin(userName);
  } catch (...) {
    // A passkey sign-in that could not start is shown to the user below.
  }
  if (!self) co_return;
  if (!begin) {
    MessageService::show(texts().text(tx::commAuthPasskeyCouldNotStart));
    if (shown()) setBusy(false);
    co_return;
  }
  const QString sessionId = begin->value(QLatin1String("sessionId")).toString();
  const QJsonObject options = begin->value(QLatin1String("options")).toObject();
  const QJsonValue challengeValue = options.value(QLatin1String("challenge"));
  const QString challenge = JsonRead::optString(challengeValue).value_or(QString());
  // Both values are needed to go on. The report names which one is missing and lists the option
  // keys, but never includes the values: an empty session id with a challenge gives
  // "sessionId=missing, challenge=present".
  if (sessionId.isEmpty() || challenge.isEmpty()) {
    QStringList keys = options.keys();
    std::sort(keys.begin(), keys.end());
    const auto presence = [](const QString& v) { return v.isEmpty() ? QStringLiteral("missing") : QStringLiteral("present"); };
    const std::string what = QStringLiteral("passkey authenticate/begin returned unusable options (sessionId=%1, challenge=%2, optionKeys=[%3])")
                                 .arg(presence(sessionId), presence(challenge), keys.join(QStringLiteral(", ")))
                                 .toStdString();
    reportPasskeyDefect(std::make_exception_ptr(std::logic_error(what)), PasskeyOutcome::badOptions);
    MessageOptions quiet;
    // The defect was reported just above, so the message is shown without a second report.
    quiet.report = false;
    MessageService::show(texts().text(tx::commAuthPasskeySetupProblem), quiet);
    if (shown()) setBusy(false);
    co_return;
  }
  // The captures of a coroutine lambda live in the lambda object, not in the coroutine. The
  // function object must therefore stay alive until the task has finished.
  const std::function<QCoro::Task<>()> signIn = [options, sessionId]() -> QCoro::Task<> {
    const QJsonObject assertion = co_await PasskeyPlatform::authenticate(options);
    co_await PasskeyService::authenticateComplete(assertion, sessionId);
    AuthTelemetry::loginSuccess(QStringLiteral("passkey"), QString(), QString());
  };
  auto job = completeSignIn(signIn);
  const SignInEnd end = co_await std::move(job);
  const std::exception_ptr failure = end.failure;
  if (!self) co_return;
  if (failure) handlePasskeyFailure(failure);
  if (shown()) setBusy(false);
}

// Hands a failure back as a value instead of throwing, so each caller can word its own message and
// clear the busy flag. Taking signIn by value keeps the callable and its captures alive for the
// whole run.
QCoro::Task<LoginController::SignInEnd> LoginController::completeSignIn(std::function<QCoro::Task<>()> signIn) {
  QPointer<LoginController> self(this);
  std::exception_ptr failure;
  try {
    m_signInInFlight = true;
    // The account being left keeps its latest tokens.
    if (m_addAccountMode) co_await AccountStore::snapshotActiveSession();
    auto job = signIn();
    co_await std::move(job);
    if (self) m_signInInFlight = false;
    co_await loginPostSteps(std::nullopt, false);
    if (self) co_await enterDashboard();
  } catch (...) {
    failure = std::current_exception();
  }
  // Needed for the failure path, where the reset after the request was skipped.
  if (self) m_signInInFlight = false;
  co_return SignInEnd{failure};
}

// Splits failures in two: bad options and unknown outcomes are reported as defects, while the rest
// are logged as an abandoned sign-in.
void LoginController::handlePasskeyFailure(std::exception_ptr failure) {
  const PasskeyOutcome outcome = PasskeyFailure::classify(failure);
  // No signal is sent here; the setBusy(false) that follows in loginWithPasskey() emits changed()
  // for both updates.
  if (outcome == PasskeyOutcome::unsupported && shown()) m_passkeyAvailable = false;
  if (outcome == PasskeyOutcome::badOptions || outcome == PasskeyOutcome::unknown) {
    reportPasskeyDefect(failure, outcome);
  } else {
    AuthTelemetry::emitEvent(QStringLiteral("login.abandoned"),
                             {{QStringLiteral("reason"), PasskeyOutcomes::reasonCode(outcome)},
                              {QStringLiteral("method"), QStringLiteral("passkey")}});
  }
  MessageOptions quiet;
  quiet.report = false;
  MessageService::show(passkeyOutcomeMessage(texts(), outcome), quiet);
}

QString LoginController::passkeyOutcomeMessage(const AppLocalizations& texts, PasskeyOutcome outcome) {
  return PasskeyOutcomes::message(texts, outcome);
}

// Rethrows the stored exception because that is the way to read its text from an exception_ptr.
void LoginController::reportPasskeyDefect(std::exception_ptr failure, PasskeyOutcome outcome) {
  AuthTelemetry::loginFailure(PasskeyOutcomes::reasonCode(outcome), QStringLiteral("passkey"));
  QString text;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    text = QString::fromUtf8(e.what());
  } catch (...) {
    // Not a std::exception: there is no text to read; the defect is reported below.
    text = QStringLiteral("unknown failure");
  }
  AppErrorReport report;
  report.tags.insert(QStringLiteral("passkey_outcome"), PasskeyOutcomes::name(outcome));
  AppErrors::report(text, QStringLiteral("auth.passkey"), report);
}

// Tokens without a session token are ignored. Setting busy again also renews the epoch and clears
// old field errors.
QCoro::Task<> LoginController::onQrApproved(SessionTokens tokens) {
  // An approval that was on its way when another sign-in began still counts:
  // the code is used up on the other device.
  if (!shown() || tokens.token.isEmpty()) co_return;
  QPointer<LoginController> self(this);
  setBusy(true);
  const std::function<QCoro::Task<>()> signIn = [tokens]() -> QCoro::Task<> {
    const bool saved = co_await AuthStorage::save(tokens.toSave());
    // A false result is turned into an exception so that completeSignIn() skips the post-sign-in
    // steps and the dashboard.
    if (!saved) throw ApiException(std::nullopt, QStringLiteral("Could not store the session"));
    AuthTelemetry::loginSuccess(QStringLiteral("qr"), tokens.userId, QString());
  };
  auto job = completeSignIn(signIn);
  const SignInEnd end = co_await std::move(job);
  const std::exception_ptr failure = end.failure;
  if (!self) co_return;
  if (failure) showLoginError(failure);
  if (shown()) setBusy(false);
}
