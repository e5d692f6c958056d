#pragma once

// The screens of "/signup" and "/verify-code" ("/verify" for the
// verification link). Sign-up sends the new user's details and hands the
// new user id to the verification screen; verification sends the code and
// leads to sign-in. The widgets only render their controllers' state.

#include "features/auth/presentation/widgets/auth_form_page.h"

#include <QVariantMap>

class HalvixButton;
class HalvixPhoneField;
class HalvixTextField;
class QLabel;
class QToolButton;
class SignupController;
class SocialAuthButtons;
class VerifyCodeController;

class SignupScreen final : public AuthFormPage {
  Q_OBJECT
public:
  explicit SignupScreen(QWidget* parent = nullptr);

  SignupController* controller() const { return m_controller; }
  // Where the social sign-in buttons go.
  QWidget* socialSlot() const { return m_socialSlot; }
  // Registers both screens with the route table.
  static void registerRoutes();

protected:
  void build() override;
  void showEvent(QShowEvent* event) override;

private:
  void render();
  void applyPrefill();

  SignupController* m_controller;
  HalvixTextField* m_firstName = nullptr;
  HalvixTextField* m_lastName = nullptr;
  HalvixPhoneField* m_phone = nullptr;
  HalvixTextField* m_email = nullptr;
  HalvixTextField* m_password = nullptr;
  HalvixTextField* m_confirm = nullptr;
  QToolButton* m_passwordEye = nullptr;
  QToolButton* m_confirmEye = nullptr;
  HalvixButton* m_submit = nullptr;
  QWidget* m_socialSlot = nullptr;
  SocialAuthButtons* m_social = nullptr;
};

class VerifyCodeScreen final : public AuthFormPage {
  Q_OBJECT
public:
  explicit VerifyCodeScreen(QVariantMap arguments, QWidget* parent = nullptr);

  VerifyCodeController* controller() const { return m_controller; }

protected:
  void build() override;

private:
  void render();

  VerifyCodeController* m_controller;
  QLabel* m_timeLeft = nullptr;
  HalvixTextField* m_code = nullptr;
  HalvixButton* m_submit = nullptr;
  QLabel* m_message = nullptr;
};
