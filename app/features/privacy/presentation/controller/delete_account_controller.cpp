/*
 * Runs the account deletion in two steps, confirmation and proof of ownership, and the data export
 * beside them. The deletion calls share m_busy, so a code request and a submit can't overlap,
 * while the export has its own flag. Each coroutine sets its flag, waits on a port, then checks
 * through a QPointer that the controller is still there before it touches a member. Failures are
 * turned into message texts.
 */
#include "features/privacy/presentation/controller/delete_account_controller.h"

#include "core/shared/navigation/app_navigator.h"
#include "l10n/keys/comm.h"

#include <QPointer>

DeleteAccountController::DeleteAccountController(DeleteAccountPorts ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)) {
  // Ports left empty get the real service calls; the ones given are kept.
  if (!m_ports.requestCode) m_ports.requestCode = [] { return AccountDeletionService::requestDeletionCode(); };
  if (!m_ports.deleteAccount)
    m_ports.deleteAccount = [](std::optional<QString> password, std::optional<QString> code) {
      return AccountDeletionService::deleteAccount(std::move(password), std::move(code));
    };
  if (!m_ports.requestExport)
    m_ports.requestExport = [](ExportTargetPicker pick) { return AccountDeletionService::requestDataExport(std::move(pick)); };
  // Without a picker the answer is none, the same as when no target was chosen.
  if (!m_ports.pickExportTarget)
    m_ports.pickExportTarget = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
  if (!m_ports.onDeleted) m_ports.onDeleted = [] {
    if (AppNavigator* nav = AppNavigator::key()) nav->pushNamedAndRemoveAll(QStringLiteral("/dashboard/logout"));
  };
}

void DeleteAccountController::setConfirmation(const QString& text) {
  m_confirmation = text;
  emit changed();
}

void DeleteAccountController::setPassword(const QString& text) {
  m_password = text;
  emit changed();
}

bool DeleteAccountController::confirmTyped() const {
  // Spaces around the word and its case don't matter: " delete " passes. The word is the same in
  // every language.
  return m_confirmation.trimmed().toUpper() == QLatin1String("DELETE");
}

qint64 DeleteAccountController::resendRemainingMs() const {
  if (!m_codeSentAtMs) return 0;
  // Uses the monotonic clock, so setting the system time neither shortens nor stretches the wait.
  const qint64 left = resendCooldown.count() - (Clock::instance().monotonicMs() - *m_codeSentAtMs);
  return left > 0 ? left : 0;
}

int DeleteAccountController::resendSeconds() const {
  const qint64 left = resendRemainingMs();
  // Rounds up: 59001 ms shows 60, 1 ms shows 1, and only 0 ms shows 0.
  return int((left + 999) / 1000);
}

void DeleteAccountController::startCooldownTicker() {
  // A resend starts the 60 s anew, so the former ticker has to end first or two would run.
  m_ticker.cancel();
  m_codeSentAtMs = Clock::instance().monotonicMs();
  QPointer<DeleteAccountController> self(this);
  m_ticker = Clock::instance().startTimer(tick, true, this, [self] {
    if (!self) return;
    // The last tick still emits changed below, which lets the page enable the resend.
    if (self->resendRemainingMs() == 0) self->m_ticker.cancel();
    emit self->changed();
  });
}

QCoro::Task<> DeleteAccountController::continueToReauth() {
  QPointer<DeleteAccountController> self(this);
  if (!canContinue()) co_return;
  m_busy = true;
  m_error.reset();
  emit changed();
  std::optional<AccountDeletionCodeInfo> info;
  try {
    info = co_await m_ports.requestCode();
  } catch (...) {
    // The page stays on the confirmation with its error line.
    info.reset();
  }
  if (!self) co_return;
  m_busy = false;
  if (info) {
    m_codeInfo = info;
    m_step = Step::reauth;
    // When the password is the proof, no code was sent and there is nothing to count down.
    if (info->codeRequired) startCooldownTicker();
  } else {
    m_error = AppLocalizations::of(nullptr).text(tx::commPrivacyDeleteStartError);
  }
  emit changed();
}

QCoro::Task<> DeleteAccountController::resend() {
  QPointer<DeleteAccountController> self(this);
  if (!canResend()) co_return;
  m_busy = true;
  m_error.reset();
  emit changed();
  std::optional<AccountDeletionCodeInfo> info;
  try {
    info = co_await m_ports.requestCode();
  } catch (...) {
    // The current form and its cooldown stay; the error line tells.
    info.reset();
  }
  if (!self) co_return;
  m_busy = false;
  if (info) {
    m_codeInfo = info;
    // Only a successful request restarts the cooldown; after a failure another try is possible at
    // once.
    startCooldownTicker();
  } else {
    m_error = AppLocalizations::of(nullptr).text(tx::commPrivacyResendError);
  }
  emit changed();
}

QCoro::Task<> DeleteAccountController::codeCompleted(QString code) {
  // Kept and announced before the submit, which returns without sending when another call is busy.
  m_enteredCode = code;
  emit changed();
  const std::optional<QString> noPassword;
  const std::optional<QString> typed = code;
  co_await submit(noPassword, typed);
}

QCoro::Task<> DeleteAccountController::submit(std::optional<QString> password, std::optional<QString> code) {
  QPointer<DeleteAccountController> self(this);
  if (m_busy) co_return;
  m_busy = true;
  m_error.reset();
  emit changed();
  std::optional<QString> message;
  bool badCredential = false;
  try {
    co_await m_ports.deleteAccount(password, code);
  } catch (const DeleteAccountException& e) {
    message = e.message();
    badCredential = e.badCredential();
  } catch (...) {
    // Any other failure is the generic deletion error.
    message = AppLocalizations::of(nullptr).text(tx::commPrivacyDeleteError);
  }
  if (!self) co_return;
  if (!message) {
    // m_busy stays true on success, so nothing more can be submitted while the page is being left.
    m_ports.onDeleted();
    co_return;
  }
  m_busy = false;
  m_error = message;
  // A refused password stays in its field to be corrected; only a code is cleared, and the raised
  // number tells the page to start a new code field.
  if (badCredential && code) {
    // A rejected code goes with its field, so it cannot be sent again as is.
    ++m_generation;
    m_enteredCode.clear();
  }
  emit changed();
}

QCoro::Task<> DeleteAccountController::requestExport() {
  QPointer<DeleteAccountController> self(this);
  // One export at a time, and none after a saved one; a failed or cancelled export can be started
  // again.
  if (m_exporting || m_exportDone) co_return;
  m_exporting = true;
  m_exportMessage.reset();
  emit changed();
  std::optional<QString> path;
  std::optional<QString> failure;
  try {
    path = co_await m_ports.requestExport(m_ports.pickExportTarget);
  } catch (const DataExportException& e) {
    failure = e.message();
  } catch (...) {
    // Shown in the export card's line.
    failure = AppLocalizations::of(nullptr).text(tx::commPrivacyExportError);
  }
  if (!self) co_return;
  m_exporting = false;
  if (failure) {
    m_exportDone = false;
    m_exportMessage = failure;
  } else if (path) {
    m_exportDone = true;
    m_exportMessage = AppLocalizations::of(nullptr).text(tx::commPrivacyExportSaved, *path);
  }
  emit changed();
}
