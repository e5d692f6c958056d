#pragma once

// The sheet where a signed-in user types the six-digit SMS code that proves
// a phone number is theirs, asks for a new code or puts the check off. The
// first code is already on its way when the sheet opens. One busy flag
// serialises Verify and Resend.

#include <QObject>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class HalvixButton;
class HalvixOtpField;
class QLabel;

class PhoneVerifySheetController : public QObject {
  Q_OBJECT
public:
  static constexpr int kCodeLength = 6;
  using RequestCode = std::function<QCoro::Task<bool>(QString phone)>;
  using ConfirmCode = std::function<QCoro::Task<bool>(QString phone, QString code)>;

  PhoneVerifySheetController(QString phone, RequestCode requestCode, ConfirmCode confirmCode,
                             std::function<void(bool)> close, QObject* parent = nullptr);

  QString phone() const { return m_phone; }
  // The code completed last.
  QString code() const { return m_code; }
  bool isBusy() const { return m_busy; }
  std::optional<QString> error() const { return m_error; }

  // Six digits typed: they become the code and are checked at once.
  QCoro::Task<> completed(QString digits);
  QCoro::Task<> verify();
  QCoro::Task<> resend();
  void later();

Q_SIGNALS:
  void changed();

private:
  QString m_phone;
  RequestCode m_requestCode;
  ConfirmCode m_confirmCode;
  std::function<void(bool)> m_close;
  QString m_code;
  bool m_busy = false;
  std::optional<QString> m_error;
};

class PhoneVerifySheet : public QWidget {
  Q_OBJECT
public:
  PhoneVerifySheet(QString phone, PhoneVerifySheetController::RequestCode requestCode,
                   PhoneVerifySheetController::ConfirmCode confirmCode, std::function<void(bool)> close,
                   QWidget* parent = nullptr);
  PhoneVerifySheetController* controller() const { return m_controller; }

private:
  void render();

  PhoneVerifySheetController* m_controller;
  HalvixOtpField* m_otp = nullptr;
  QLabel* m_error = nullptr;
  HalvixButton* m_verify = nullptr;
  HalvixButton* m_resend = nullptr;
  HalvixButton* m_later = nullptr;
};

// Opens the sheet with the verification service's two calls; true only when
// the number was verified (every other way of closing gives false).
QCoro::Task<bool> showPhoneVerifySheet(QWidget* context, QString phone);
