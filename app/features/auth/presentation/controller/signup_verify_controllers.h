#pragma once

// State and logic of the sign-up and code verification screens, testable
// without their widgets. Sign-up never signs anybody in and never touches
// the stored session: the new user id travels to the verification screen
// as its route argument.

#include "core/runtime/clock.h"
#include "core/runtime/value_notifier.h"
#include "features/auth/presentation/controller/auth_form_controller.h"

#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class SignupController : public AuthFormController {
  Q_OBJECT
public:
  // Starts a social sign-in for `provider`; `setBusy` follows it.
  using SocialStarter = std::function<void(const QString& provider, std::function<void(bool)> setBusy)>;

  explicit SignupController(AuthScreenPorts ports, QObject* parent = nullptr);

  QString firstName() const { return m_firstName; }
  QString lastName() const { return m_lastName; }
  QString email() const { return m_email; }
  QString password() const { return m_password; }
  QString confirmPassword() const { return m_confirm; }
  void setFirstName(const QString& text) { m_firstName = text; }
  void setLastName(const QString& text) { m_lastName = text; }
  void setEmail(const QString& text) { m_email = text; }
  void setPassword(const QString& text) { m_password = text; }
  void setConfirmPassword(const QString& text) { m_confirm = text; }
  // The phone field writes its E.164 value here.
  ValueNotifier<QString>* phone() const { return m_phone; }

  bool isPasswordShown() const { return m_showPassword; }
  bool isConfirmShown() const { return m_showConfirm; }
  void toggleShowPassword();
  void toggleShowConfirm();
  bool isPhoneValid() const { return m_phoneValid; }
  void setPhoneValid(bool valid);
  bool canSubmit() const { return !isBusy() && m_phoneValid; }

  // Fills still-empty fields from the route's arguments, at most once. True
  // when the caller should show the social "almost there" notice.
  bool applyPrefill(const QVariant& arguments);
  void setSocialStarter(SocialStarter starter) { m_social = std::move(starter); }
  void social(const QString& provider);
  QCoro::Task<> submit();

  // The name the system gives the time zone in effect now.
  static QString currentTimeZoneName();

Q_SIGNALS:
  // Fields were filled from the route's arguments.
  void fieldsFilled();

private:
  SocialStarter m_social;
  QString m_firstName;
  QString m_lastName;
  QString m_email;
  QString m_password;
  QString m_confirm;
  ValueNotifier<QString>* m_phone;
  bool m_showPassword = false;
  bool m_showConfirm = false;
  bool m_phoneValid = false;
  bool m_prefillApplied = false;
};

class VerifyCodeController : public AuthFormController {
  Q_OBJECT
public:
  static constexpr int kCountdownSeconds = 300;

  // `arguments`: "code", "token" and "userId", each optional.
  VerifyCodeController(QVariantMap arguments, AuthScreenPorts ports, QObject* parent = nullptr);

  QString code() const { return m_code; }
  void setCode(const QString& text) { m_code = text; }
  std::optional<QString> message() const { return m_message; }
  int secondsLeft() const { return m_secondsLeft; }
  // Whole minutes and the seconds left over, two digits each ("04:59").
  QString timeLeftText() const;
  // Opened with a "code": it is sent once after the first frame.
  bool submitsOnOpen() const;

  // Counts down once a second until zero, the screen has gone or the
  // controller goes (the timer goes with it).
  void startCountdown();
  QCoro::Task<> submit();

private:
  QString argument(const char* key) const;

  QVariantMap m_arguments;
  QString m_code;
  std::optional<QString> m_message;
  int m_secondsLeft = kCountdownSeconds;
  ClockTimer m_countdown;
};
