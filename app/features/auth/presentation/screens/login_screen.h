#pragma once

// The screen of "/login": sign-in by name and password (and by biometrics
// where the platform has them), links to sign-up and password reset. In
// add-account mode the current account stays signed in and the back arrow
// returns to it. The widget only renders its controller's state.

#include <QPointer>
#include <QWidget>

#include <memory>

class HalvixButton;
class HalvixCheckbox;
class HalvixTextField;
class LoginController;
class QrLoginPanel;
class QrLoginPanelController;
class RateLimitBanner;
class QLabel;
class QToolButton;
class QVBoxLayout;
class SocialAuthButtons;

class LoginScreen final : public QWidget {
  Q_OBJECT
public:
  explicit LoginScreen(bool addAccountMode = false, QWidget* parent = nullptr);
  ~LoginScreen() override;

  LoginController* controller() const { return m_controller; }
  QrLoginPanelController* qrController() const { return m_qr; }
  // Registers the screen with the route table.
  static void registerRoute();

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void build();
  void render();
  void submit();
  void applyPasswordVisibility();
  void placeRow(QWidget* row);

  LoginController* m_controller = nullptr;
  QrLoginPanelController* m_qr = nullptr;
  QrLoginPanel* m_qrPanel = nullptr;
  QWidget* m_content = nullptr;
  QVBoxLayout* m_column = nullptr;
  QToolButton* m_back = nullptr;
  QLabel* m_title = nullptr;
  QLabel* m_subtitle = nullptr;
  QWidget* m_panelBody = nullptr;
  QVBoxLayout* m_panel = nullptr;
  HalvixTextField* m_identifier = nullptr;
  HalvixTextField* m_password = nullptr;
  QToolButton* m_eye = nullptr;
  HalvixCheckbox* m_faster = nullptr;
  std::unique_ptr<RateLimitBanner> m_rateLimit;
  HalvixButton* m_submit = nullptr;
  QLabel* m_keyringWait = nullptr;
  HalvixButton* m_biometric = nullptr;
  HalvixButton* m_passkey = nullptr;
  HalvixButton* m_signUp = nullptr;
  HalvixButton* m_forgot = nullptr;
  SocialAuthButtons* m_social = nullptr;
  // Where the keyboard was when a sign-in started: switching the form off
  // for it moves focus away, and it goes back when the form is on again.
  QPointer<QWidget> m_focusBeforeBusy;
  bool m_wasBusy = false;
};
