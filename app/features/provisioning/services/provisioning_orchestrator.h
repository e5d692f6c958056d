#pragma once

// What the discovery page talks to: one BLE service of its own.

#include "features/provisioning/services/ble_provisioning_service.h"

#include <QList>

#include <qcoro/qcorotask.h>

#include <memory>

class ProvisioningOrchestrator {
public:
  explicit ProvisioningOrchestrator(std::unique_ptr<BleScanner> scanner = nullptr) : m_ble(std::move(scanner)) {}

  QCoro::Task<bool> bleAvailable() { return m_ble.isAvailable(); }
  QCoro::Task<QList<DiscoveredDevice>> discover() { return m_ble.scan(); }

private:
  BleProvisioningService m_ble;
};
