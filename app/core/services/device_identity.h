#pragma once

// The stable id and the display name of this installation, sent with every
// sign-in as the device id and device name.

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class DeviceIdentity {
public:
  static constexpr const char* prefKey = "halvix_push_device_id";
  // A version-4 UUID kept in the preferences; never fails (an id kept in
  // memory only when the preferences fail).
  static QCoro::Task<QString> id();
  // The same, for callers that cannot await.
  static QString currentId();
  // "Halvix on <platform> (<host name>)".
  static QString name();
  static QString nameForHost(const std::optional<QString>& hostName);
};
