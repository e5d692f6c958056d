#pragma once

// A camera record as the camera services keep it: what the LAN camera path
// reads of it. The camera subsystem owns the full record.

#include <QString>

#include <optional>

struct CameraItem {
  QString id;
  QString type;  // "iot": the product's own camera; "ip": another network camera; "local": hosted by a device
  std::optional<QString> localIP;
  std::optional<QString> ip;
  std::optional<QString> streamType;
  std::optional<QString> certSha256;
  std::optional<QString> hostDeviceId;
  QString name;
  bool isAlive = false;

  bool isHardware() const { return type == u"iot"; }
  bool isIp() const { return type == u"ip"; }
  bool isLocal() const { return type == u"local"; }
};
