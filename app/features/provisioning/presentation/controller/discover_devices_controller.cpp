/*
 * Runs the discovery page's scans and keeps their outcome for the page to read after changed().
 * start() loads the stored switch and goes on into scan(), which asks whether Bluetooth is
 * available before it discovers.
 */
#include "features/provisioning/presentation/controller/discover_devices_controller.h"

#include "features/provisioning/services/auto_fix_settings.h"
#include "l10n/keys/ext.h"

#include <QPointer>

#include <exception>
#include <utility>

DiscoverDevicesController::DiscoverDevicesController(std::unique_ptr<BleScanner> scanner, QObject* parent)
    : QObject(parent), m_orchestrator(std::move(scanner)) {}

QCoro::Task<> DiscoverDevicesController::start() {
  m_autoFix = AutoFixSettings::isEnabled();
  emit changed();
  co_await scan();
}

QCoro::Task<> DiscoverDevicesController::scan() {
  if (m_scanning) co_return;
  // The controller may be deleted while a co_await is suspended, so after a wait no member is
  // touched until self is checked, in the catch block too.
  QPointer<DiscoverDevicesController> self(this);
  m_scanning = true;
  m_error = ScanError::none;
  m_failure.clear();
  emit changed();
  try {
    const bool available = co_await m_orchestrator.bleAvailable();
    if (!self) co_return;
    if (!available) {
      m_error = ScanError::bluetoothOff;
    } else {
      const QList<DiscoveredDevice> found = co_await m_orchestrator.discover();
      if (!self) co_return;
      // Replaced on success alone: a pass that fails keeps the earlier devices beside its error.
      m_devices = found;
    }
  } catch (const std::exception& e) {
    if (!self) co_return;
    m_error = ScanError::failed;
    m_failure = QString::fromUtf8(e.what());
  }
  m_scanning = false;
  emit changed();
}

std::optional<QString> DiscoverDevicesController::errorText() const {
  const AppLocalizations& t = AppLocalizations::of(this);
  switch (m_error) {
  case ScanError::none: return std::nullopt;
  case ScanError::bluetoothOff: return t.text(tx::extProvBtOff);
  case ScanError::failed: return t.text(tx::extProvScanFailed, m_failure);
  }
  return std::nullopt;
}

void DiscoverDevicesController::setAutoFix(bool enabled) {
  if (!AutoFixSettings::setEnabled(enabled)) {
    // Nothing was stored, but the page must still redraw its switch from m_autoFix to undo the
    // user's move.
    emit changed();
    return;
  }
  m_autoFix = enabled;
  emit changed();
}
