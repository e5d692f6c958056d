#pragma once

// The account deletion page's state: the typed confirmation, then proving
// it is the owner by the password or a six-digit e-mailed code (with a 60 s
// resend cooldown counted on the app clock), and, independent of both, the
// data export with its own busy flag. The service calls and the after-
// deletion routing are ports, so the flow runs without the network.

#include "core/runtime/clock.h"
#include "features/privacy/data/account_deletion_service.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

struct DeleteAccountPorts {
  std::function<QCoro::Task<AccountDeletionCodeInfo>()> requestCode;
  std::function<QCoro::Task<>(std::optional<QString> password, std::optional<QString> code)> deleteAccount;
  std::function<QCoro::Task<std::optional<QString>>(ExportTargetPicker pick)> requestExport;
  // The save dialog of the export.
  ExportTargetPicker pickExportTarget;
  // Leaves for the sign-out page with every other page gone.
  std::function<void()> onDeleted;
};

class DeleteAccountController final : public QObject {
  Q_OBJECT
public:
  static constexpr Millis resendCooldown{60000};
  static constexpr Millis tick{1000};
  static constexpr int codeLength = 6;

  enum class Step { confirm, reauth };

  explicit DeleteAccountController(DeleteAccountPorts ports = {}, QObject* parent = nullptr);

  Step step() const { return m_step; }
  bool isBusy() const { return m_busy; }
  std::optional<QString> error() const { return m_error; }
  const std::optional<AccountDeletionCodeInfo>& codeInfo() const { return m_codeInfo; }
  bool usesCode() const { return m_codeInfo && m_codeInfo->codeRequired; }
  QString confirmation() const { return m_confirmation; }
  QString password() const { return m_password; }
  QString enteredCode() const { return m_enteredCode; }
  int codeGeneration() const { return m_generation; }
  bool isExporting() const { return m_exporting; }
  std::optional<QString> exportMessage() const { return m_exportMessage; }
  bool exportDone() const { return m_exportDone; }

  void setConfirmation(const QString& text);
  void setPassword(const QString& text);
  bool confirmTyped() const;
  bool canContinue() const { return confirmTyped() && !m_busy; }
  bool canSubmitPassword() const { return !m_password.isEmpty() && !m_busy; }
  bool canSubmitCode() const { return m_enteredCode.size() == codeLength && !m_busy; }
  // Milliseconds of the cooldown left; 0 when no code was sent or it is over.
  qint64 resendRemainingMs() const;
  // The seconds the resend label shows, rounded up: 0 exactly when a resend works.
  int resendSeconds() const;
  bool canResend() const { return !m_busy && resendRemainingMs() == 0; }

  QCoro::Task<> continueToReauth();
  QCoro::Task<> resend();
  // Six digits typed: they are the code and go at once.
  QCoro::Task<> codeCompleted(QString code);
  QCoro::Task<> submit(std::optional<QString> password, std::optional<QString> code);
  QCoro::Task<> requestExport();

Q_SIGNALS:
  void changed();

private:
  void startCooldownTicker();

  DeleteAccountPorts m_ports;
  Step m_step = Step::confirm;
  QString m_confirmation;
  QString m_password;
  QString m_enteredCode;
  std::optional<AccountDeletionCodeInfo> m_codeInfo;
  bool m_busy = false;
  std::optional<QString> m_error;
  bool m_exporting = false;
  std::optional<QString> m_exportMessage;
  bool m_exportDone = false;
  int m_generation = 0;
  std::optional<qint64> m_codeSentAtMs;
  ClockTimer m_ticker;
};
