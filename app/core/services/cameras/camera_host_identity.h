#pragma once

// This computer's identity as a camera host: the preferences "device_id"
// and "device_name", made on first use as "<platform>_<host>_<uuid>" and
// "<platform> - <host>". Every screen that registers this computer's cameras
// reads and creates them here.

#include <QString>

#include <qcoro/qcorotask.h>

class CameraHostIdentity {
public:
  static constexpr const char* idKey = "device_id";
  static constexpr const char* nameKey = "device_name";
  // "unknown_device_<uuid>" (not stored) when the preferences cannot be used.
  static QCoro::Task<QString> deviceId();
  // "Unknown Device" when the preferences cannot be used.
  static QCoro::Task<QString> deviceName();
};
