#pragma once

// The discovery page's state: one scan pass at a time over its own
// orchestrator, the devices it found, the auto-fix switch and the last
// pass's error, told in the language shown when it is read.

#include "features/provisioning/services/provisioning_orchestrator.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class DiscoverDevicesController : public QObject {
  Q_OBJECT
public:
  explicit DiscoverDevicesController(std::unique_ptr<BleScanner> scanner = nullptr, QObject* parent = nullptr);

  const QList<DiscoveredDevice>& devices() const { return m_devices; }
  bool isScanning() const { return m_scanning; }
  bool canRescan() const { return !m_scanning; }
  bool autoFixEnabled() const { return m_autoFix; }
  std::optional<QString> errorText() const;

  // Reads the switch, then runs the first pass.
  QCoro::Task<> start();
  // Nothing while a pass runs.
  QCoro::Task<> scan();
  // The switch shows the value once it was stored; a failed write leaves it.
  void setAutoFix(bool enabled);

signals:
  void changed();

private:
  ProvisioningOrchestrator m_orchestrator;
  QList<DiscoveredDevice> m_devices;
  bool m_scanning = false;
  bool m_autoFix = false;
  enum class ScanError { none, bluetoothOff, failed };
  ScanError m_error = ScanError::none;
  // What the failed pass said.
  QString m_failure;
};
