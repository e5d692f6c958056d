#pragma once

// The screens of "/forgot-password" and "/reset-password" (also under
// "/password/…"): asking for a reset code by e-mail, then setting a new
// password with it. The widgets only render their controllers' state.

#include "features/auth/presentation/widgets/auth_form_page.h"

class ForgotPasswordController;
class HalvixButton;
class HalvixTextField;
class ResetPasswordController;

class ForgotPasswordScreen final : public AuthFormPage {
  Q_OBJECT
public:
  explicit ForgotPasswordScreen(QWidget* parent = nullptr);

  ForgotPasswordController* controller() const { return m_controller; }
  // Registers both screens with the route table.
  static void registerRoutes();

protected:
  void build() override;

private:
  void render();

  ForgotPasswordController* m_controller;
  HalvixTextField* m_email = nullptr;
  HalvixButton* m_submit = nullptr;
};

class ResetPasswordScreen final : public AuthFormPage {
  Q_OBJECT
public:
  explicit ResetPasswordScreen(QWidget* parent = nullptr);

  ResetPasswordController* controller() const { return m_controller; }

protected:
  void build() override;

private:
  void render();

  ResetPasswordController* m_controller;
  HalvixTextField* m_fields[4] = {};
  HalvixButton* m_submit = nullptr;
};
