#pragma once

// The registration of a new device with the backend.

#include <QString>

#include <optional>

struct DeviceRegistrationRequest {
  QString deviceName;
  QString deviceType;
  // The earlier record of an unfinished registration this one replaces; sent
  // only when both are given.
  std::optional<QString> replacesDeviceId;
  std::optional<QString> replacesDeviceToken;
  std::optional<QString> spaceId;
  QString userId;
  QString wifiSsid;
};

// Texts of the answer; empty when the backend left one out.
struct RegisteredDevice {
  QString deviceId;
  QString deviceToken;
  QString ownerSpaceId;
  QString spaceClaim;
};
