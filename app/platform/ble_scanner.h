#pragma once

// The platform's Bluetooth LE scanning facility. This build has none: the
// null facility says BLE is unsupported, so set-up runs over the device's
// own hotspot. A facility that scans ends every pass by itself within the
// bound it is given.

#include "core/runtime/clock.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

struct BleScanResult {
  QString key;   // stable per device within a pass
  QString name;  // the advertised name, may be empty
  int rssi = 0;
};

class BleScanner {
public:
  using ResultSink = std::function<void(const QList<BleScanResult>&)>;

  virtual ~BleScanner() = default;
  // May throw when the platform cannot be asked.
  virtual QCoro::Task<bool> isSupported() = 0;
  // One pass with no filters; every batch of results goes to `sink` until the
  // pass stops, which is no later than `bound`. Throws when the pass fails.
  virtual QCoro::Task<> scan(ResultSink sink, Millis bound) = 0;
};

class NullBleScanner final : public BleScanner {
public:
  QCoro::Task<bool> isSupported() override;
  QCoro::Task<> scan(ResultSink sink, Millis bound) override;
};
