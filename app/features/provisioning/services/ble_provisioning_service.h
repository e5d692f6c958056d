#pragma once

// Finds devices that wait to be set up over Bluetooth LE, on the platform's
// scanning facility. Belongs to the discovery page that created it.

#include "platform/ble_scanner.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

struct DiscoveredDevice {
  QString key;
  QString name;
  int rssi = 0;

  bool operator==(const DiscoveredDevice&) const = default;
};

class BleProvisioningService {
public:
  // The longest a pass may run: the facility's own defaults set no limit.
  static constexpr Millis scanBound{10000};

  explicit BleProvisioningService(std::unique_ptr<BleScanner> scanner = nullptr);

  // False when the facility says no and when it cannot be asked.
  QCoro::Task<bool> isAvailable();
  // The devices of one pass, one per key (the latest result wins), by name
  // and then key. The pass's failure reaches the caller.
  QCoro::Task<QList<DiscoveredDevice>> scan();

private:
  std::shared_ptr<BleScanner> m_scanner;
};
