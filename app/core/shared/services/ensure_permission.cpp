#include "core/shared/services/ensure_permission.h"

#include "core/design_system/widgets/halvix_overlays.h"
#include "l10n/keys/comm.h"

#include <QLabel>
#include <QPointer>

#include <optional>

namespace {
bool permissionUsable(PermissionState state) {
  return state == PermissionState::granted || state == PermissionState::limited;
}

// The settings flow: explain, open the system settings, read the state once
// after the wait.
QCoro::Task<bool> permissionSettingsFlow(QPointer<QWidget> context, AppPermission permission, QString settingsMessage) {
  const bool open = co_await askPermissionDialog(context, settingsMessage);
  if (!open) co_return false;
  co_await PermissionAdapter::instance().openAppSettings();
  co_await delay(kPermissionSettingsRecheck);
  const PermissionState after = co_await PermissionAdapter::instance().status(permission);
  co_return permissionUsable(after);
}
}  // namespace

QCoro::Task<bool> askPermissionDialog(QWidget* context, QString message) {
  QPointer<QWidget> guard(context);
  if (!guard) co_return false;
  const AppLocalizations& t = AppLocalizations::of(guard);
  auto* body = new QLabel(message);
  body->setObjectName(QStringLiteral("permission-dialog-message"));
  body->setTextFormat(Qt::PlainText);
  HalvixDialogOptions options;
  options.cancelLabel = t.text(tx::commConnNotNow);
  auto dialog = HalvixDialog::show<bool>(guard, t.text(tx::commCallPermissionRequired), body, t.text(tx::commCallGiveAccess), options);
  const std::optional<bool> answer = co_await std::move(dialog);
  co_return answer.value_or(false);
}

QCoro::Task<bool> ensurePermission(QWidget* context, AppPermission permission, QString message,
                                   QString settingsMessage) {
  QPointer<QWidget> guard(context);
  PermissionAdapter& adapter = PermissionAdapter::instance();
  PermissionState state = PermissionState::denied;
  try {
    state = co_await adapter.status(permission);
  } catch (const PermissionServiceMissing&) {
    co_return true;
  }
  if (permissionUsable(state)) co_return true;
  if (state == PermissionState::permanentlyDenied || state == PermissionState::restricted) {
    const bool granted = co_await permissionSettingsFlow(guard, permission, settingsMessage);
    co_return granted;
  }
  const bool asked = co_await askPermissionDialog(guard, message);
  if (!asked) co_return false;
  try {
    state = co_await PermissionAdapter::instance().request(permission);
  } catch (const PermissionServiceMissing&) {
    co_return true;
  }
  if (permissionUsable(state)) co_return true;
  const bool granted = co_await permissionSettingsFlow(guard, permission, settingsMessage);
  co_return granted;
}
