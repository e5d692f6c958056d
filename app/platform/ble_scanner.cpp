/*
 * Reports no BLE support; the unreachable co_return makes scan's exception surface when awaited.
 */
#include "platform/ble_scanner.h"

#include <stdexcept>

QCoro::Task<bool> NullBleScanner::isSupported() {
  co_return false;
}

QCoro::Task<> NullBleScanner::scan(ResultSink, Millis) {
  throw std::runtime_error("Bluetooth LE is not supported on this platform");
  co_return;
}
