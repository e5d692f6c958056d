#pragma once

// Deleting the account: the data export card at the top, then typing
// DELETE, then the password or the e-mailed six-digit code. A deletion that
// goes through hands over to the sign-out page.

#include <QWidget>

class DeleteAccountController;
class HalvixButton;
class HalvixOtpField;
class HalvixSpinner;
class HalvixTextField;
class QLabel;
class QVBoxLayout;
struct DeleteAccountPorts;

class DeleteAccountScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* routeName = "DeleteAccountScreen";
  explicit DeleteAccountScreen(QWidget* parent = nullptr);
  DeleteAccountScreen(DeleteAccountPorts ports, QWidget* parent);
  ~DeleteAccountScreen() override;
  static void registerRoute();

  DeleteAccountController* controller() const { return m_controller; }

private:
  void build();
  void render();
  void replaceOtpField();

  DeleteAccountController* m_controller = nullptr;
  QLabel* m_exportText = nullptr;
  HalvixButton* m_exportButton = nullptr;
  HalvixSpinner* m_exportSpinner = nullptr;
  QWidget* m_confirmStep = nullptr;
  HalvixTextField* m_confirmation = nullptr;
  HalvixButton* m_continue = nullptr;
  QWidget* m_passwordForm = nullptr;
  HalvixTextField* m_password = nullptr;
  HalvixButton* m_deleteWithPassword = nullptr;
  QWidget* m_codeForm = nullptr;
  QLabel* m_codeSentTo = nullptr;
  QVBoxLayout* m_otpSlot = nullptr;
  HalvixOtpField* m_otp = nullptr;
  int m_otpGeneration = -1;
  HalvixButton* m_resend = nullptr;
  HalvixButton* m_deleteWithCode = nullptr;
  QLabel* m_error = nullptr;
};
