#pragma once

// State and logic of the two password screens: asking for a reset code by
// e-mail and setting a new password with it. Neither signs anybody in or
// touches the stored session.

#include "features/auth/presentation/controller/auth_form_controller.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// What is wrong with a field; the text is looked up when shown, so a
// language change re-words it.
enum class PasswordFormError { invalidEmail, missingCode, missingPassword, mismatch };

class ForgotPasswordController : public AuthFormController {
  Q_OBJECT
public:
  explicit ForgotPasswordController(AuthScreenPorts ports, QObject* parent = nullptr);

  QString email() const { return m_email; }
  // A change clears the error shown.
  void setEmail(const QString& text);
  std::optional<QString> error() const;

  QCoro::Task<> submit();

private:
  QString m_email;
  std::optional<PasswordFormError> m_error;
};

class ResetPasswordController : public AuthFormController {
  Q_OBJECT
public:
  enum class Field { email, code, newPassword, confirm };

  explicit ResetPasswordController(AuthScreenPorts ports, QObject* parent = nullptr);

  QString text(Field field) const;
  // A change clears that field's error only.
  void setText(Field field, const QString& text);
  std::optional<QString> error(Field field) const;

  QCoro::Task<> submit();

private:
  QString m_texts[4];
  std::optional<PasswordFormError> m_errors[4];
};
