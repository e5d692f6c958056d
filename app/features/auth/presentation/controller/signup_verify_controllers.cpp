/*
 * Creates an account and then verifies it with a code. SignupController checks the form, posts it
 * and passes the new user id as a route argument to "/verify-code". VerifyCodeController takes
 * that id, or the stored session's when none was passed, and goes to "/login" on success. Both use
 * the busy state and the ports of AuthFormController, and touch the screen after an await only if
 * they still exist.
 */
#include "features/auth/presentation/controller/signup_verify_controllers.h"

#include "core/i18n/app_localization_scope.h"
#include "core/i18n/message_format.h"
#include "core/runtime/clock.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_json_post.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/message_service.h"
#include "core/shared/utils/json_read.h"
#include "core/shared/utils/ordered_json.h"
#include "features/auth/data/sign_in_api.h"
#include "features/auth/presentation/auth_form_rules.h"
#include "l10n/keys/comm.h"

#include <QLocale>
#include <QPointer>
#include <QTimeZone>

#include <stdexcept>

namespace {
// A failure of the verification step itself, shown as "Exception: " and its text.
class VerifyStepError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Rethrows the stored exception to learn its type. A VerifyStepError shows its own text, for
// example "Exception: No user ID found"; everything else goes to authFailureText() with the same
// pointer.
QString verifyFailureText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const VerifyStepError& e) {
    return QStringLiteral("Exception: ") + QString::fromUtf8(e.what());
  } catch (...) {
    // Anything else is worded by the shared failure text below.
  }
  return authFailureText(error);
}
}  // namespace

// ---- Sign-up ----

SignupController::SignupController(AuthScreenPorts ports, QObject* parent)
    : AuthFormController(std::move(ports), parent), m_phone(new ValueNotifier<QString>(QString(), this)) {}

void SignupController::toggleShowPassword() {
  m_showPassword = !m_showPassword;
  Q_EMIT changed();
}

void SignupController::toggleShowConfirm() {
  m_showConfirm = !m_showConfirm;
  Q_EMIT changed();
}

void SignupController::setPhoneValid(bool valid) {
  // An unchanged value emits nothing, so repeated validation does not cause needless redraws.
  if (valid == m_phoneValid) return;
  m_phoneValid = valid;
  Q_EMIT changed();
}

// Works once, for the first map it is given; later calls return false and change nothing. The
// result tells whether the map carries "social" as "1", not whether a field was filled.
bool SignupController::applyPrefill(const QVariant& arguments) {
  if (m_prefillApplied || arguments.typeId() != QMetaType::QVariantMap) return false;
  m_prefillApplied = true;
  const QVariantMap map = arguments.toMap();
  // Fills only an empty field, so text the user has already typed is kept.
  const auto fill = [&map](QString& field, const char* key) {
    const QString value = map.value(QLatin1String(key)).toString();
    if (!value.isEmpty() && field.isEmpty()) {
      field = value;
      return true;
    }
    return false;
  };
  bool filled = fill(m_email, "email");
  // fill() stands to the left of || on purpose: the other way round, a filled email would
  // short-circuit the call and leave the names empty.
  filled = fill(m_firstName, "firstName") || filled;
  filled = fill(m_lastName, "lastName") || filled;
  if (filled) Q_EMIT fieldsFilled();
  return map.value(QStringLiteral("social")).toString() == QLatin1String("1");
}

void SignupController::social(const QString& provider) {
  if (isBusy() || !m_social) return;
  QPointer<SignupController> self(this);
  // The provider flow may report after the screen has closed, hence the guarded pointer and the
  // shown() check.
  m_social(provider, [self](bool busy) {
    if (self && self->shown()) self->setBusy(busy);
  });
}

QString SignupController::currentTimeZoneName() {
  const QTimeZone zone = QTimeZone::systemTimeZone();
  // The abbreviation depends on the moment, since a zone can have different ones in summer and
  // winter, so the current time is passed in. The zone's id steps in when there is no
  // abbreviation.
  const QString name = zone.abbreviation(Clock::instance().nowUtc());
  return name.isEmpty() ? QString::fromUtf8(zone.id()) : name;
}

// The checks run in form order and stop at the first failure, so one notice appears at a time and
// nothing is sent before all have passed.
QCoro::Task<> SignupController::submit() {
  if (!canSubmit()) co_return;
  const AppLocalizations& t = texts();
  const QString first = m_firstName.trimmed();
  const QString last = m_lastName.trimmed();
  if (first.isEmpty()) {
    showAuthValidationNotice(t.text(tx::commAuthEnterFirstName));
    co_return;
  }
  if (last.isEmpty()) {
    showAuthValidationNotice(t.text(tx::commAuthEnterLastName));
    co_return;
  }
  // Passwords are compared and sent untrimmed, so leading and trailing spaces count, unlike in the
  // names, phone and email.
  if (m_password != m_confirm) {
    showAuthValidationNotice(t.text(tx::commAuthPasswordsDoNotMatch));
    co_return;
  }
  QPointer<SignupController> self(this);
  setBusy(true);
  const QString email = m_email.trimmed().toLower();
  OrderedJson body = OrderedJson::object();
  body["firstName"] = OrderedJsonIo::fromQString(first);
  body["lastName"] = OrderedJsonIo::fromQString(last);
  body["email"] = OrderedJsonIo::fromQString(email);
  body["phone"] = OrderedJsonIo::fromQString(m_phone->value().trimmed());
  body["userName"] = OrderedJsonIo::fromQString(email);
  body["password"] = OrderedJsonIo::fromQString(m_password);
  body["language"] = "en";
  body["timezone"] = OrderedJsonIo::fromQString(currentTimeZoneName());
  try {
    const ApiResponse answer = co_await apiPostJson(QStringLiteral("/user/add"), std::move(body), false);
    // An answer without data gives an empty id. The verification screen then falls back on the
    // stored session.
    const QString userId = answer.data ? JsonRead::string(*answer.data, u"value") : QString();
    // Nothing is stored: an account signed in meanwhile (add-account mode)
    // keeps its session, and the id goes to the verification screen.
    if (self && shown()) {
      MessageService::show(texts().text(tx::commAuthAccountCreatedVerify));
      if (ports().replaceRoute)
        ports().replaceRoute(QStringLiteral("/verify-code"), QVariantMap{{QStringLiteral("userId"), userId}});
    }
  } catch (...) {
    // The user is told why the account could not be created.
    if (self && shown())
      MessageService::show(authRequestFailureMessage(texts(), std::current_exception(), texts().text(tx::commAuthSignupFailed)));
  }
  if (self && shown()) setBusy(false);
}

// ---- Code verification ----

VerifyCodeController::VerifyCodeController(QVariantMap arguments, AuthScreenPorts ports, QObject* parent)
    : AuthFormController(std::move(ports), parent), m_arguments(std::move(arguments)) {
  // A code takes precedence over a token. Either one fills the field, but submitsOnOpen() looks at
  // the code alone, so a token waits for the user to submit.
  const QString code = argument("code");
  const QString token = argument("token");
  if (!code.isEmpty())
    m_code = code;
  else if (!token.isEmpty())
    m_code = token;
}

QString VerifyCodeController::argument(const char* key) const {
  return m_arguments.value(QLatin1String(key)).toString();
}

bool VerifyCodeController::submitsOnOpen() const { return !argument("code").isEmpty(); }

// Minutes and seconds are padded to two digits, so 125 seconds reads 02:05. A negative count is
// shown as zero.
QString VerifyCodeController::timeLeftText() const {
  const int left = qMax(0, m_secondsLeft);
  // In the reader's digits, as the rest of the page.
  return MessageFormat::localDigits(
      QLocale().name(),
      QStringLiteral("%1:%2").arg(left / 60, 2, 10, QLatin1Char('0')).arg(left % 60, 2, 10, QLatin1Char('0')));
}

void VerifyCodeController::startCountdown() {
  if (m_secondsLeft <= 0) return;
  m_countdown = Clock::instance().startTimer(Millis(1000), true, this, [this] {
    // The timer stops itself at the first tick after the screen is gone, and changes no state
    // then.
    if (!shown()) {
      m_countdown.cancel();
      return;
    }
    // The signal follows even on the last tick, so the view also gets to show 00:00.
    if (--m_secondsLeft <= 0) m_countdown.cancel();
    Q_EMIT changed();
  });
}

QCoro::Task<> VerifyCodeController::submit() {
  if (isBusy()) co_return;
  QPointer<VerifyCodeController> self(this);
  // Clears the message of the previous attempt before the busy state is announced, so an old error
  // does not stand beside a running request.
  m_message.reset();
  setBusy(true);
  try {
    QString userId = argument("userId");
    if (userId.isEmpty()) {
      // Used only when the route brought no id. An id from sign-up therefore wins over an account
      // that is already signed in on this computer.
      const AuthSession session = co_await AuthStorage::read();
      userId = session.userId.value_or(QString());
    }
    // Thrown inside the try block, so the handler below turns it into the message like any failure
    // of the request.
    if (userId.isEmpty()) throw VerifyStepError("No user ID found");
    co_await SignInApi::verifyAccount(userId, m_code.trimmed());
    if (self && shown()) {
      m_message = texts().text(tx::commAuthAccountVerified);
      Q_EMIT changed();
      if (ports().replaceRoute) ports().replaceRoute(QStringLiteral("/login"), QVariant());
    }
  } catch (...) {
    if (self) {
      m_message = verifyFailureText(std::current_exception());
      Q_EMIT changed();
    }
  }
  if (self && shown()) setBusy(false);
}
